// The commands on module classes and the installed design: vornread, vornload, vornsave,
// rename, lmc, install, autoinstall, move, marker, lc, lcn, rxfer, wxfer and task.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "prolog/design_record.h"
#include "prolog/driver.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/toplevel.h"
#include "sim/kairo/commands.h"
#include "sim/kairo/driver.h"
#include "sim/kairo/program.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/model/attributes.h"
#include "sim/model/classes.h"
#include "sim/model/design.h"
#include "sim/model/dialect.h"
#include "sim/model/install.h"
#include "sim/model/model_file.h"
#include "sim/model/operations.h"
#include "sim/model/names.h"
#include "sim/model/value_ops.h"
#include "sim/model/value_print.h"

namespace velquor::kairo {

namespace {

// Signal handler that vornread installs around a translation. It does nothing but set the flag,
// which vornread clears before each run.
void stop_translation(int) { prolog::TRANS_quit = 1; }

// model_init registers this as a function, not as a fixed set of values, so each call picks up the
// top module, position and marker as they are at that moment.
model::PathRoots shell_roots() { return {TOP_module, Environment.position, Environment.marker}; }

// Link observer registered by model_init. The flags in `moved` decide what is passed on, and the
// two tests are independent: a link with both a requested and a held or kept flag makes both
// calls.
void linked(FACILITY* terminal, FACILITY* link, std::uint16_t moved) {
  if (moved & model::kFlagRequested) request_relink(terminal, link);
  if (moved & (model::kFlagHeld | model::kFlagKept)) kernel::hold_relink(terminal, link);
}

// Reports a terminal that could not be linked; model_init puts it in the dialect. A reason other
// than NoSocket or Width is reported as a type mismatch.
int link_failure(model::LinkFailure why, const FACILITY* t) {
  const char* what = why == model::LinkFailure::NoSocket ? "no socket"
                     : why == model::LinkFailure::Width  ? "unmatched bit size"
                                                         : "unmatched type";
  std::fprintf(claiming, "Error :(install) %s %s. Linkage failed.\n", print_vorn(t).c_str(), what);
  return -1;
}

bool is_module_or_circuit(const FACILITY* f) { return model::code_is_module_or_circuit(f->type); }

// Prints the message and returns -1, so a caller can report and leave in one statement. The format
// may hold one %s for the name; a format without it ignores the extra argument.
int install_error(const char* format, const std::string& name = std::string()) {
  std::fprintf(claiming, format, name.c_str());
  return -1;
}

// Checks a submodule path for installation; the submodule, or null after the message.
FACILITY* install_target(const std::string& path) {
  FACILITY* f = lookup(path);
  // The comma operator prints the message, discards the -1 and returns null.
  if (f == nullptr) return install_error("Error :(install)'%s' is unknown.\n", path), nullptr;
  // Tested before the general type check so that an occupied place gets its own message. The path
  // may lead to the installed module or circuit itself, or to a submodule that already holds an
  // instance.
  if (is_module_or_circuit(f) || (f->type == model::kCodeSubmodule && f->instance != nullptr))
    return install_error("Error :(install)'%s' has already been installed.\n", path), nullptr;
  if (f->type != model::kCodeSubmodule)
    return install_error("Error :(install)'%s' is illegal position to install.\n", path), nullptr;
  return f;
}

// Installs cls at a path, where "/" means the top and is accepted only while there is no top
// module; other paths need one. The instance is handed back through `instance`, if that is not
// null, even when the result is -1, so callers must test the pointer and the status separately.
int install_class_at(FACILITY* cls, const std::string& where, FACILITY** instance) {
  FACILITY* target = nullptr;
  if (where == "/") {
    if (TOP_module != nullptr) return install_error("Error :(install)Top module has already been installed.\n");
  } else {
    if (TOP_module == nullptr) return install_error("Error :(install)Top module has not been installed yet.\n");
    target = install_target(where);
    if (target == nullptr) return -1;
  }
  FACILITY* inst = nullptr;
  // A terminal that could not be linked leaves the instance installed with the terminals
  // linked so far, and fails the command.
  const int status = model::install_class(cls, target, &inst);
  // A null target means the top was installed. Position and marker then move to it and the time
  // restarts at 0, since they have no earlier design to refer to.
  if (target == nullptr) {
    Environment.position = Environment.marker = TOP_module;
    Environment.time = 0;
  }
  // Done whatever the status, because a failed link can still leave a new instance in the design.
  mark_inconsistent();
  if (instance != nullptr) *instance = inst;
  return status != 0 ? -1 : 0;
}

// Fills the submodules of m, and then those of each new instance, depth first. The position is
// moved to m because install_class_at looks up the bare member name as a path relative to it; it
// is put back at the end, so each recursive call leaves the caller's position intact.
void install_auto(FACILITY* m) {
  FACILITY* saved = Environment.position;
  Environment.position = m;
  FACILITY* cls = m->class_of;
  // The walk follows the members of the class, not of the instance, and takes only the submodules
  // that are not flagged as classes themselves.
  for (FACILITY* c = cls != nullptr ? cls->members : nullptr; c != nullptr; c = c->next) {
    if (c->type != model::kCodeSubmodule || (c->flags & model::kFlagIsClass)) continue;
    FACILITY* sub_class = c->class_of;
    const char* class_name = sub_class != nullptr ? sub_class->name : nullptr;
    // The class is looked up again by name among the loaded ones. If it is absent, only this
    // submodule is skipped and its siblings are still installed.
    FACILITY* loaded = class_name != nullptr ? model::find_class(class_name) : nullptr;
    if (loaded == nullptr) {
      std::fprintf(claiming, "Error :(install)class '%s' is not loaded.\n", class_name != nullptr ? class_name : "");
      continue;
    }
    FACILITY* inst = nullptr;
    install_class_at(loaded, c->name, &inst);
    // The status is not consulted: an instance with unlinked terminals is still descended into.
    if (inst != nullptr) install_auto(inst);
  }
  Environment.position = saved;
}

// Facilities are listed by name, other records by sequence number, in the same 32-column field so
// that the types line up.
void list_line(const FACILITY* f, const char* indent) {
  if (model::code_is_facility(f->type))
    std::fprintf(speaking, "%s%-32s(%-16s)\n", indent, f->name != nullptr ? f->name : "", model::print_type(f->type));
  else
    std::fprintf(speaking, "%s%-32d(%-16s)\n", indent, f->seq_num, model::print_type(f->type));
}

void statement_line(const FACILITY* s) {
  std::fprintf(speaking, "  %-32d(%-16s)", s->seq_num, model::print_type(s->type));
  if (s->type == model::kCodeSimple && s->code != nullptr)
    std::fprintf(speaking, " : %s\n", model::print_type(s->code->code));
  else
    std::fputs("\n", speaking);
}

// Prints the record, then its members and its two statement lists, each chosen by a test on the
// type code. list_names uses the same three tests, so a change to one belongs in both.
void list_record(const FACILITY* f) {
  list_line(f, "");
  const std::uint16_t c = f->type;
  // Members are skipped when the top two bits are 10 and bit 5 is set, as in 0x8020.
  if ((c & 0xC020) != 0x8020)
    for (const FACILITY* m = f->members; m != nullptr; m = m->next) list_line(m, "  ");
  // Needs bits 1 and 2 both set under top bits 10: 0x8006 passes, 0x8004 does not.
  if ((c & 0xC006) == 0x8006)
    for (const FACILITY* s = f->stmts1; s != nullptr; s = s->next) statement_line(s);
  if (model::code_groups(c) <= 1)
    for (const FACILITY* s = f->stmts2; s != nullptr; s = s->next) statement_line(s);
}

void list_names(const FACILITY* f, const std::string& prefix) {
  const std::uint16_t c = f->type;
  auto name = [&](const FACILITY* m) { std::fprintf(speaking, "%s%s\n", prefix.c_str(), m->name != nullptr ? m->name : ""); };
  auto number = [&](const FACILITY* s) { std::fprintf(speaking, "%s%d\n", prefix.c_str(), s->seq_num); };
  if ((c & 0xC020) != 0x8020)
    for (const FACILITY* m = f->members; m != nullptr; m = m->next) name(m);
  if ((c & 0xC006) == 0x8006)
    for (const FACILITY* s = f->stmts1; s != nullptr; s = s->next) number(s);
  if (model::code_groups(c) <= 1)
    for (const FACILITY* s = f->stmts2; s != nullptr; s = s->next) number(s);
}

// Shared body of lc and lcn; cmd only serves the messages. Without arguments it lists the current
// position. An unknown path is reported and the remaining ones are still listed.
int listing(Tokens& t, const char* cmd, bool names_only) {
  if (t.size() < 2) {
    if (Environment.position == nullptr) return 0;
    if (names_only) list_names(Environment.position, "");
    else list_record(Environment.position);
    return 0;
  }
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (i > 1) std::fputs("\n", speaking);
    FACILITY* f = lookup(t[i]);
    if (f == nullptr) {
      std::fprintf(claiming, "Error :(%s)'%s' is unknown.\n", cmd, t[i].c_str());
      continue;
    }
    // The prefix makes each line a path that extends the argument: member x of argument a prints
    // as a/x.
    if (names_only) list_names(f, t[i] + "/");
    else list_record(f);
  }
  return 0;
}

// Shared body of rxfer and wxfer, which differ in the list they follow, xfer_r or xfer_w. Only the
// first argument is used.
int transfers(Tokens& t, const char* cmd, bool writes) {
  if (t.size() < 2) {
    std::fprintf(claiming, "Error :(%s)Usage: xferr <facility>.\n", cmd);
    return 0;
  }
  FACILITY* f = lookup(t[1]);
  if (f == nullptr) {
    std::fprintf(claiming, "Error :(%s)'%s' is unknown.\n", cmd, t[1].c_str());
    return 0;
  }
  if ((f->type & 0xE010) != 0x8010) {
    std::fprintf(claiming, "Error :(%s)'%s' is non-read/write facility.\n", cmd, t[1].c_str());
    return 0;
  }
  // A facility without a name is replaced by the first terminal it is linked to, and the lists of
  // that one are printed.
  if (f->name == nullptr && f->link_terms[0] != nullptr) f = f->link_terms[0];
  auto print_list = [&](const FACILITY* g) {
    // Each line names the owner of the transferring operation, not the operation itself.
    for (const model::OperationNode* n = writes ? g->xfer_w : g->xfer_r; n != nullptr; n = n->next)
      std::fprintf(speaking, "%s\n", print_vorn(n->operation->owner).c_str());
  };
  print_list(f);
  // For a linked external terminal the transfers are kept on two records, so the list of its pair
  // is printed too.
  if ((f->flags & model::kFlagLinked) && model::code_external(f->type) && f->pair != nullptr) print_list(f->pair);
  return 0;
}

// Prints a line for each stage that has one of its low four flag bits set: path, current state in
// parentheses, then the tasks whose value is VALUE_one. Installed submodules are entered
// recursively where they occur among the members.
void list_tasks(const FACILITY* m) {
  for (const FACILITY* f = m->members; f != nullptr; f = f->next) {
    if (f->type == model::kCodeStage) {
      if ((f->flags & 0x000F) == 0) continue;
      std::fprintf(speaking, "%s\t(", print_vorn(f).c_str());
      if (f->state != nullptr) {
        const FACILITY* s = f->state;
        // A state that belongs to a segment is written as segment.state, any other by its name
        // alone.
        if (s->parent != nullptr && s->parent->type == model::kCodeSegment)
          std::fprintf(speaking, "%s.", s->parent->name);
        std::fputs(s->name != nullptr ? s->name : "", speaking);
      }
      std::fputs(")\t:", speaking);
      for (const FACILITY* k = f->members; k != nullptr; k = k->next)
        if (model::code_is_task(k->type) && k->value == model::VALUE_one) std::fprintf(speaking, "\t%s", k->name);
      std::fputs("\n", speaking);
    } else if (f->type == model::kCodeSubmodule && f->instance != nullptr) {
      list_tasks(f->instance);
    }
  }
}

// Shows or moves the node passed by reference, so one body serves both the position and the
// marker. An unknown path leaves the node unchanged. Any record that lookup finds is accepted;
// auto_install makes its own check that the position is a module or circuit.
int position_command(Tokens& t, FACILITY*& node, const char* cmd) {
  if (t.size() < 2) {
    std::fprintf(speaking, "%s\n", node == nullptr ? "Chaos" : print_vorn(node).c_str());
    return 0;
  }
  FACILITY* f = lookup(t[1]);
  if (f == nullptr) {
    std::fprintf(claiming, "Error: (%s)'%s' is unknown node.\n", cmd, t[1].c_str());
    return -1;
  }
  node = f;
  return 0;
}

}  // namespace

// Gives an empty string for null, so callers can print a path without testing first.
std::string print_vorn(const FACILITY* f) {
  if (f == nullptr) return "";
  return model::print_vorn2(model::model_view(), f);
}

FACILITY* lookup(const std::string& path) { return model::vorn_get(path, nullptr); }

// Connects the model library and the translator to this shell by registering callbacks and
// settings. The path roots and the top slot belong to the shell, so this has to run before
// commands look up paths or install classes.
void model_init() {
  model::value_init();
  model::attr_init();
  model::ModelDialect d;
  d.terminal_defaults = false;
  d.blank_type_names = true;
  d.link_failure = link_failure;
  model::set_model_dialect(d);
  model::set_equality_rule(model::EqualityRule::KnownOnes);
  model::set_top_slot(&TOP_module);
  model::set_path_roots(shell_roots);
  model::set_install_observer(installed);
  model::set_link_observer(linked);
  prolog::set_fac_exp_hook(model::fac_exp);
  // Starts from a copy of the default policy, so only the one label changes.
  prolog::InitMemPolicy policy = prolog::kDefaultInitMemPolicy;
  policy.labels[prolog::kModelN] = "(vornread) Memory M Size";
  prolog::set_init_mem_policy(policy);
}

// Translates a source file and adds the resulting classes to the loaded ones. The file is t[1] and
// options are taken from t[2] to t[4]; an argument that is no known option is passed over without
// a message.
int vornread(Tokens& t) {
  if (t.size() > 5) std::fputs("Warning: (vornread)excess arguments are ignored.\n", claiming);
  if (t.size() < 2) {
    std::fputs("Error: (vornread)VORN filename is missing.\n", claiming);
    return -1;
  }
  const char* mode = "severe";
  int model = -1;
  const std::size_t last = std::min<std::size_t>(t.size(), 5);
  for (std::size_t i = 2; i < last; ++i) {
    if (t[i] == "-exp") {
      mode = "loose";
    } else if (t[i] == "-mem") {
      // Compared with `last`, not the token count: with six tokens and -mem at index 4, the name
      // at index 5 is beyond the limit and counts as missing.
      if (i + 1 >= last) {
        std::fputs("Warning: (vornread)`-mem' specified without model name.\n", claiming);
        continue;
      }
      const int m = prolog::memory_model_by_name(t[i + 1].c_str());
      if (m < 0) std::fprintf(claiming, "Warning: (vornread)I don't know memory model `%s', default is used.\n",
                              t[i + 1].c_str());
      else model = m;
    }
  }
  // Still -1 when no usable -mem was given, including the case of an unknown model name.
  if (model < 0) model = prolog::kModelN;
  prolog::clear_option_switches();
  if (prolog::init_mem(model, 2) != 0) {
    std::fputs("Error: (vornread)Cannot allocate the storage for VORN reader.\n", claiming);
    return -1;
  }
  // Cleared before the handlers go in; otherwise a flag set during an earlier translation would
  // still be standing.
  prolog::TRANS_quit = 0;
  struct sigaction stop {}, old_int {}, old_quit {};
  stop.sa_handler = stop_translation;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, &old_int);
  sigaction(SIGQUIT, &stop, &old_quit);
  // The list of loaded classes is set aside and emptied, so that whatever it holds after the call
  // came from this translation.
  model::RecordNode* before = model::VORN_objects;
  model::VORN_objects = nullptr;
  prolog::___image_file_path = kernel::image_file_path;
  // Writes out the shell's buffered text before the translator produces its own output.
  std::fflush(speaking);
  std::fflush(claiming);
  int result;
  {
    // The object lives only in this block, which limits its effect to the trans call.
    const prolog::FatalStopReturns survive;
    result = prolog::trans("sim", t[1].c_str(), mode, model, nullptr);
  }
  std::fflush(stdout);
  // The translator's classes, newest first, go after the old ones in the order they were made.
  std::vector<FACILITY*> made;
  // Inserting at the front reverses the list: C, B, A becomes A, B, C.
  for (model::RecordNode* n = model::VORN_objects; n != nullptr; n = n->next) made.insert(made.begin(), n->record);
  // The old list must be back before append_class runs, so the new classes join it. After a failed
  // translation it comes back without additions.
  model::VORN_objects = before;
  if (result == 0)
    for (FACILITY* c : made) model::append_class(c);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGINT, &dfl, nullptr);
  sigaction(SIGQUIT, &dfl, nullptr);
  prolog::release_mem();
  return 0;
}

// Loads one class from a translated file and appends it to the loaded classes. The file is closed
// before the result is examined, so no later return has to do it.
int vornload(Tokens& t) {
  if (t.size() < 2) {
    std::fputs("Error :(vornload) Usage 'vornload <module>'.\n", claiming);
    return -1;
  }
  std::FILE* in = std::fopen(t[1].c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(claiming, "Error :(vornload) I failed to open file '%s'.\n", t[1].c_str());
    return -1;
  }
  FACILITY* cls = nullptr;
  std::uint32_t bad = 0;
  const model::SingleLoad r = model::model_load_one(in, model::ModelRelease::R1_1, false, &cls, &bad,
                                                          model::kKairoModelNameLimit);
  std::fclose(in);
  if (r == model::SingleLoad::NotModelFile) {
    std::fprintf(claiming, "Error :(vornload) '%s' is not a translated vorn file.\n", t[1].c_str());
    return -1;
  }
  if (r == model::SingleLoad::Damaged) {
    // An attribute this release does not hold would leave the reader out of step: the file
    // is refused.
    if (bad != 0) std::fprintf(claiming, "Error :(vornload) '%u' is unknown attribute\n", bad);
    std::fprintf(claiming, "Error :(vornload) load failure in file '%s'.\n", t[1].c_str());
    return -1;
  }
  // The message is built in parts. With StopByError set a second class of the same name is
  // refused; otherwise the line ends in ", but succeeding" and the class is appended.
  if (model::find_class(cls->name != nullptr ? cls->name : "") != nullptr) {
    std::fprintf(claiming, "Error :module '%s' has already been loaded", cls->name);
    if (StopByError) {
      std::fputs(".\n", claiming);
      std::fprintf(claiming, "Error :(vornload) load failure in file '%s'.\n", t[1].c_str());
      return -1;
    }
    std::fputs(", but succeeding.\n", claiming);
  }
  model::append_class(cls);
  return 0;
}

int vornsave(Tokens& t) {
  if (t.size() < 3) {
    std::fputs("Error :(vornsave) Usage 'vornsave <module> <file>'\n", claiming);
    return -1;
  }
  FACILITY* cls = model::find_class(t[1]);
  if (cls == nullptr) {
    std::fprintf(claiming, "Error :(vornsave) '%s' is unknown module class.\n", t[1].c_str());
    return -1;
  }
  // Checked before the file is opened, because "wb+" empties an existing file at once.
  if (const char* name = model::model_name_too_long(cls, model::kKairoModelNameLimit)) {
    std::fprintf(claiming, "Error :(vornsave) '%s' is too long a name to save.\n", name);
    return -1;
  }
  std::FILE* out = std::fopen(t[2].c_str(), "wb+");
  if (out == nullptr) {
    std::fprintf(claiming, "Error :(vornsave) I failed to open file '%s'.\n", t[2].c_str());
    return -1;
  }
  // A failed header write skips the class.
  bool ok = model::model_write_header(out, model::ModelRelease::R1_1) && model::model_write_class(out, cls, false);
  // fclose comes first in the expression, so the file is closed even after a failed write. Its
  // result counts because buffered data may only fail to reach the disk at that point.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    // Removes the incomplete file so that it cannot be taken for a saved class.
    std::remove(t[2].c_str());
    std::fprintf(claiming, "Error :(vornsave) I failed to write file '%s'.\n", t[2].c_str());
    return -1;
  }
  return 0;
}

int cmd_rename(Tokens& t) {
  if (t.size() < 3) {
    std::fputs("Error :(rename) 'Usage rename <oldname> <newname>'.\n", claiming);
    return -1;
  }
  FACILITY* cls = model::find_class(t[1]);
  if (cls == nullptr) {
    std::fprintf(claiming, "Error :(rename) '%s' is unknown module class.\n", t[1].c_str());
    return -1;
  }
  model::fac_set_name(cls, t[2]);
  return 0;
}

int lmc(Tokens&) {
  for (model::RecordNode* n = model::VORN_objects; n != nullptr; n = n->next)
    std::fprintf(speaking, "%-32s(%-16s)\n", n->record->name != nullptr ? n->record->name : "",
                 model::print_type(n->record->type));
  return 0;
}

int install(Tokens& t) {
  if (t.size() < 2) return install_error("Error :(install)Usage: install <class> <submod>\n");
  FACILITY* cls = model::find_class(t[1]);
  // Comes before the test for the second argument, so an unknown class is reported even when the
  // submodule is missing too.
  if (cls == nullptr) return install_error("Error :(install)'%s' is unknown module class.\n", t[1]);
  if (t.size() < 3) return install_error("Error :(install)Usage: install <class> <submod>\n");
  return install_class_at(cls, t[2], nullptr);
}

// Works in three ways. Without an argument it fills the submodules below the current position.
// With an argument and no top module, the argument names the class to install as top. Otherwise it
// is the path of a submodule, whose declaration supplies the class.
int auto_install(Tokens& t) {
  if (t.size() < 2) {
    if (TOP_module == nullptr) return install_error("Error :(install)Top module has not been installed yet.\n");
    if (Environment.position == nullptr || !is_module_or_circuit(Environment.position))
      return install_error("Error :(install)Current position is illegal for auto-installation.\n");
    install_auto(Environment.position);
    return 0;
  }
  FACILITY* inst = nullptr;
  if (TOP_module == nullptr) {
    FACILITY* cls = model::find_class(t[1]);
    if (cls == nullptr) return install_error("Error :(install)'%s' is unknown module class.\n", t[1]);
    const int status = install_class_at(cls, "/", &inst);
    if (inst != nullptr) install_auto(inst);
    return status;
  }
  FACILITY* target = install_target(t[1]);
  if (target == nullptr) return -1;
  const char* class_name = target->class_of != nullptr ? target->class_of->name : nullptr;
  FACILITY* cls = class_name != nullptr ? model::find_class(class_name) : nullptr;
  if (cls == nullptr) {
    std::fprintf(claiming, "Error :(install)class '%s' is not loaded.\n", class_name != nullptr ? class_name : "");
    return -1;
  }
  const int status = install_class_at(cls, t[1], &inst);
  // Goes on below the new instance even if some terminals failed to link. The status returned
  // covers this instance only, not those install_auto adds.
  if (inst != nullptr) install_auto(inst);
  return status;
}

int module(Tokens& t) { return position_command(t, Environment.position, "module"); }
int alt_mod(Tokens& t) { return position_command(t, Environment.marker, "alt_mod"); }
int lc(Tokens& t) { return listing(t, "lc", false); }
int lcn(Tokens& t) { return listing(t, "lcn", true); }
int xfer_r(Tokens& t) { return transfers(t, "rxfer", false); }
int xfer_w(Tokens& t) { return transfers(t, "wxfer", true); }

int get_tasks(Tokens&) {
  if (TOP_module != nullptr) list_tasks(TOP_module);
  return 0;
}

}  // namespace velquor::kairo
