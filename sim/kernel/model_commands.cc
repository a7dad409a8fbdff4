// Loading, saving and installing designs.
#include "sim/kernel/model_commands.h"

#include "runtime/replacing_file.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "prolog/design_record.h"
#include "sim/kernel/commands.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/monitors.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/report_commands.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/kernel/vornread_command.h"
#include "sim/model/attributes.h"
#include "sim/model/classes.h"
#include "sim/model/design.h"
#include "sim/model/install.h"
#include "sim/model/model_file.h"
#include "sim/model/names.h"

namespace velquor::kernel {

namespace {

using model::FACILITY;

// The report's order of the install counters.
constexpr int kFacilityOrder[18] = {0, 1, 3, 5, 4, 6, 7, 8, 9, 10, 13, 11, 12, 14, 15, 16, 2, 17};
// Position in the report on the left, index into model::Resources as the value: operations[2]
// comes from Resources[24]. The two tables together use each index from 0 to 42 once, so a new
// counter needs a place here and a matching loop bound below.
constexpr int kOperationOrder[25] = {18, 19, 24, 25, 23, 27, 26, 28, 22, 21, 29, 30, 31,
                                     32, 33, 34, 35, 37, 36, 39, 40, 38, 41, 20, 42};

}  // namespace

InstallResources installed_resources() {
  InstallResources r;
  for (int i = 0; i < 18; ++i)
    r.facilities[i] = static_cast<int32_t>(model::Resources[kFacilityOrder[i]]);
  for (int i = 0; i < 25; ++i)
    r.operations[i] = static_cast<int32_t>(model::Resources[kOperationOrder[i]]);
  return r;
}

namespace {

// Reads the shell's variables on each call, so a change of Environment.position, such as the one
// install_auto makes, affects the next path lookup.
model::PathRoots shell_roots() {
  return {TOP_module, Environment.position, Environment.mark};
}

// Runs as the model's install observer. Monitors are relinked after every install, because the new
// instance may have linked terminals that their expressions read.
void installed(FACILITY* instance) {
  sim_installed(instance);
  mon_relink();
  // Only a new top module resets the position, the mark and the time; installing a submodule
  // leaves the user where they were.
  if (instance != TOP_module) return;
  Environment.position = instance;
  Environment.mark = instance;
  Environment.time = 0;
}

// The flags in moved say which shell records must follow the terminal to its link. Both tests can
// hold at once, so they are separate ifs; held and kept share one relink.
void linked(FACILITY* terminal, FACILITY* link, std::uint16_t moved) {
  if (moved & model::kFlagRequested) req_relink(terminal, link);
  if (moved & (model::kFlagHeld | model::kFlagKept)) hold_relink(terminal, link);
}

// Prints an instance before the submodules below it, so the lines read in order name each parent
// ahead of its children. A submodule with nothing installed gets a line starting with '#' and ends
// that branch.
void list_install(FACILITY* m) {
  const FACILITY* cls = m->class_of;
  std::fprintf(speaking, "%s %s\t%s ;\n", Command.c_str(),
               cls != nullptr && cls->name != nullptr ? cls->name : "",
               model::print_vorn(model::model_view(), m).c_str());
  std::vector<FACILITY*> subs;
  for (model::RecordNode* n = m->invocables; n != nullptr; n = n->next)
    if (n->record->type == model::kCodeSubmodule) subs.push_back(n->record);
  for (FACILITY* s : subs) {
    if (s->instance != nullptr) {
      list_install(s->instance);
    } else {
      const FACILITY* sc = model::vorn_get_class(s);
      std::fprintf(speaking, "#%s %s\t%s ;\n", Command.c_str(),
                   sc != nullptr && sc->name != nullptr ? sc->name : "",
                   model::print_vorn(model::model_view(), s).c_str());
    }
  }
}

// Null counts as no instance, so callers can pass Environment.position unchecked.
bool is_instance(const FACILITY* f) { return f != nullptr && model::code_is_class(f->type); }

// The submodule checks of install: the target, or null after the message.
FACILITY* submodule_target(const std::string& path, int* status) {
  // With no top module no path can name a submodule, so the lookup is skipped and the same message
  // is given as for an unknown path.
  if (TOP_module == nullptr) {
    *status = error_print("I01", 200, "'%s' is unknown submodule.\n", path.c_str());
    return nullptr;
  }
  FACILITY* f = model::vorn_get(path, nullptr);
  if (f == nullptr) {
    *status = error_print("I01", 200, "'%s' is unknown submodule.\n", path.c_str());
  } else if (is_instance(f)) {
    *status = error_print("I12", 200, "'%s' has been already installed.\n", path.c_str());
  } else if (f->type != model::kCodeSubmodule) {
    *status = error_print("I02", 200, "'%s' is not a submodule.\n", path.c_str());
  } else if (f->instance != nullptr) {
    *status = error_print("I12", 200, "'%s' has been already installed.\n", path.c_str());
  } else {
    // *status is left unwritten on success; callers may read it only after a null return.
    return f;
  }
  return nullptr;
}

// Shared by install and autoinstall. The class is checked before the path, so when both are wrong
// only the class is reported. copy may be null, as cmd_install passes it. For "/" the target stays
// null, which is how install_class is asked for the top module.
int install(const std::string& class_name, const std::string& path, FACILITY** copy) {
  FACILITY* cls = model::find_class(class_name);
  if (cls == nullptr) return error_print("D00", 200, "'%s' is unknown class.\n", class_name.c_str());
  FACILITY* target = nullptr;
  if (path == "/") {
    if (TOP_module != nullptr)
      return error_print("I12", 200, "'%s' has been already installed.\n", "/");
  } else {
    int status = 0;
    target = submodule_target(path, &status);
    if (target == nullptr) return status;
  }
  return model::install_class(cls, target, copy);
}

// Installs every declared submodule below an instance, and below each new instance.
int install_auto(FACILITY* m) {
  // The submodules are passed to install by bare name, so the position must be the instance that
  // holds them while the loop runs. It is put back before returning, also after each recursive
  // call.
  FACILITY* saved = Environment.position;
  Environment.position = m;
  int highest = 0;
  const FACILITY* cls = m->class_of;
  // The submodules are gathered first, so the loop below walks its own list while installs change
  // the design.
  std::vector<FACILITY*> subs;
  for (FACILITY* s = m->members; s != nullptr; s = s->next)
    if (s->type == model::kCodeSubmodule) subs.push_back(s);
  (void)cls;
  for (FACILITY* s : subs) {
    const FACILITY* sc = model::vorn_get_class(s);
    // The class found by lookup is preferred, with the record's own class_of as fallback. A
    // submodule with no named class is passed over without a message.
    if (sc == nullptr && s->class_of != nullptr) sc = s->class_of;
    if (sc == nullptr || sc->name == nullptr) continue;
    FACILITY* copy = nullptr;
    const int st = install(sc->name, s->name != nullptr ? s->name : "", &copy);
    // A failure does not stop the siblings; the worst status wins. Results of 0, 200 and 100
    // return 200.
    highest = std::max(highest, st);
    // Both tests are needed: a severity override can bring a failed install below 200, and then
    // only the null copy shows that there is nothing to descend into.
    if (st < 200 && copy != nullptr) highest = std::max(highest, install_auto(copy));
  }
  Environment.position = saved;
  return highest;
}

}  // namespace

int cmd_install(Tokens& t) {
  if (t.size() < 2) {
    if (TOP_module != nullptr) list_install(TOP_module);
    return 0;
  }
  if (t.size() < 3) return error_print("U00", 200, "Usage: %s <class> <instance>\n", Command.c_str());
  return install(t[1], t[2], nullptr);
}

// Without an argument it fills in everything below the current position. With one, the argument's
// meaning depends on the state: a class name while there is no top module, otherwise the path of a
// submodule whose class is looked up from its record.
int cmd_autoinstall(Tokens& t) {
  if (t.size() < 2) {
    if (TOP_module == nullptr || Environment.position == nullptr)
      return error_print("I00", 200, "No Current position.\n");
    if (!is_instance(Environment.position))
      return error_print("I11", 200, "Current position is not a module.\n");
    return install_auto(Environment.position);
  }
  FACILITY* copy = nullptr;
  int status;
  if (TOP_module == nullptr) {
    status = install(t[1], "/", &copy);
  } else {
    // status is set here only if sub is null; otherwise the install below sets it.
    FACILITY* sub = submodule_target(t[1], &status);
    if (sub == nullptr) return status;
    const FACILITY* sc = model::vorn_get_class(sub);
    if (sc == nullptr) sc = sub->class_of;
    if (sc == nullptr || sc->name == nullptr)
      return error_print("D00", 200, "'%s' is unknown class.\n", t[1].c_str());
    status = install(sc->name, t[1], &copy);
  }
  // As in install_auto, a null copy also ends the work when the message's severity was lowered.
  if (status >= 200 || copy == nullptr) return status;
  return std::max(status, install_auto(copy));
}

int cmd_vornsave(Tokens& t) {
  if (t.size() < 3)
    return error_print("U00", 200, "Usage: %s <module-class> <file>'\n", Command.c_str());
  const std::string& file = t.back();
  int status = 0;
  std::vector<FACILITY*> classes;
  // The last word is the file and the words between are classes: "vornsave a b f" saves a and b to
  // f. A refused class is skipped and the rest are still saved; status keeps the latest message's
  // severity.
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    FACILITY* c = model::find_class(t[i]);
    if (c == nullptr) {
      status = error_print("D00", 200, "'%s' is unknown class.\n", t[i].c_str());
    } else if (const char* name = model::model_name_too_long(c)) {
      status = error_print("D02", 200, "'%s' is too long a name to save.\n", name);
    } else {
      classes.push_back(c);
    }
  }
  // Nothing to save: the file is not created.
  if (classes.empty()) return status;
  // Written beside the target and renamed over it when whole: a failed write leaves the file
  // that was there.
  runtime::ReplacingFile target(file);
  std::FILE* out = target.get();
  if (out == nullptr) return error_print("X01", 200, "Failed to open file '%s'.\n", file.c_str());
  // One class name selects release R1_1, several select the program's own. The words typed are
  // counted, so a refused name counts too.
  bool ok = model::model_write_header(
      out, t.size() == 3 ? model::ModelRelease::R1_1 : program_identity().model_release);
  // The write stands left of &&, so it runs for each class even after a failure, and ok stays
  // false once it is false.
  for (FACILITY* c : classes) ok = model::model_write_class(out, c) && ok;
  // commit is reached only if the header and all classes were written.
  if (!ok || !target.commit())
    return error_print("X02", 200, "Failed to write file '%s'.\n", file.c_str());
  // Can be non-zero although the file was written, when some of the names were refused.
  return status;
}

int cmd_vornload(Tokens& t) {
  if (t.size() < 2) return error_print("U00", 200, "Usage: %s <module-class>'\n", Command.c_str());
  std::FILE* in = std::fopen(t[1].c_str(), "rb");
  if (in == nullptr) return error_print("X01", 200, "Failed to open file '%s'.\n", t[1].c_str());
  // Every release up to the program's own is read.
  std::vector<model::ModelRelease> accepted{model::ModelRelease::R1_1};
  // Keeps R1_1 from being listed twice when it is also the program's release.
  if (program_identity().model_release != model::ModelRelease::R1_1)
    accepted.push_back(program_identity().model_release);
  const int status = model::model_load(in, t[1].c_str(), accepted);
  // The stream is closed here whatever the load returned.
  std::fclose(in);
  return status;
}

void model_commands_init() {
  model::value_init();
  model::attr_init();
  // The model gets the address of the shell's variable, so both work on one TOP_module;
  // installed() relies on this to recognise a new top.
  model::set_top_slot(&TOP_module);
  model::set_path_roots(shell_roots);
  model::set_install_observer(installed);
  model::set_link_observer(linked);
  // The translator run by vornread builds its designs here.
  prolog::set_fac_exp_hook(model::fac_exp);
  set_command_handler("install", cmd_install);
  set_command_handler("autoinstall", cmd_autoinstall);
  set_command_handler("vornread", cmd_vornread);
  set_command_handler("vornsave", cmd_vornsave);
  set_command_handler("vornload", cmd_vornload);
  set_command_handler("lmc", cmd_lmc);
  set_command_handler("li", cmd_li);
  set_command_handler("lc", cmd_lc);
  set_command_handler("lcn", cmd_lcn);
  set_command_handler("tree", cmd_tree);
  set_command_handler("lot", cmd_lot);
  set_command_handler("describe", cmd_describe);
  // Both transfer words share one handler.
  set_command_handler("rxfer", cmd_xfer);
  set_command_handler("wxfer", cmd_xfer);
  set_command_handler("rename", cmd_rename);
}

}  // namespace velquor::kernel
