/*
 * Turns one command word into the work it stands for: reading or writing a network, optimizing it,
 * listing its functions, or changing a setting. run_command looks the word up in a static table
 * and calls its action, which reads its arguments from the shell's source, ends the line and then
 * acts on the global state GL. Helpers such as read_form, write_form and optimize hold the steps
 * that several commands share. GL.func_state ties the commands together: 0 means that no functions
 * are computed, 1 that forward() has run, 2 that the CSPFs are there as well. A step that changes
 * the network sets it back to 0, and the listings recompute what they need.
 */
#include "logic/lorin/commands.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "logic/lorin/cleanup.h"
#include "logic/lorin/cost.h"
#include "logic/lorin/cspf.h"
#include "logic/lorin/decompose.h"
#include "logic/lorin/delay.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/factor.h"
#include "logic/lorin/files.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/lif.h"
#include "logic/lorin/listing.h"
#include "logic/lorin/network.h"
#include "logic/lorin/techmap.h"
#include "logic/lorin/transduce.h"
#include "runtime/child_process.h"
#include "runtime/replacing_file.h"

#include <unistd.h>

namespace velquor::lorin {
namespace {

// Lies far below ordinary levels, so unveil_expert and verbose still answer when the level is
// negative. Without it, `unveil_expert -1` would hide the very command that raises the level
// again.
constexpr int kAnyLevel = -1000000;

// One row of the table. The action runs only when the shell's level is at least `level`; it gets
// the word back so that refusals can name the command.
struct Command {
  const char* word;
  int level;
  std::function<CommandResult(Shell&, const char* word)> action;
};

// Reads the next argument on the current line. Callers take an empty result as an absent argument,
// so it has to be called before end_line().
std::string read_word(Shell& sh) {
  std::string w;
  get_token_in_line(sh.src, w);
  return w;
}

void end_line(Shell& sh) { skip_lf(sh.src.in); }

// The common end of read_form, unmap and resynthesis, run once the new network stands in GL.
void finish_read() {
  cleanup();
  min_givenf();
  if (GL.verbose) report_delay();
}

using Reader = void (*)(std::FILE*, const std::string&, bool);

// Replaces the current network by the one in the named file. `missing` is a printf format with one
// %s for the name. `before` runs between initialize() and the reader, `after` between the reader
// and the common finish; either may be null. The reader leaves the stream open, as it is closed
// here.
CommandResult read_form(Shell& sh, const char* missing, Reader reader,
                        const std::function<void()>& before, const std::function<void()>& after) {
  const std::string name = read_word(sh);
  end_line(sh);
  std::FILE* in = std::fopen(name.c_str(), "r");
  if (in == nullptr) {
    // stdout is buffered and stderr is not: flushing first keeps the message behind the output
    // that came before it.
    std::fflush(stdout);
    std::fprintf(stderr, missing, name.c_str());
    return CommandResult::kDone;
  }
  if (GL.verbose) std::printf("###### read %s ######\n", name.c_str());
  // Comes only after the file has opened, so a mistyped name leaves the current network as it was.
  initialize();
  if (before) before();
  reader(in, name, true);
  std::fclose(in);
  if (after) after();
  finish_read();
  return CommandResult::kDone;
}

// A failed write ends nothing, but the run's status then reports it.
void write_failed(const char* form, const std::string& name) {
  std::fflush(stdout);
  std::fprintf(stderr, form, name.c_str());
  GL.write_failed = 1;
}

// Runs `writer` with GL.out pointing at the named file, or at stdout when no name is given. With
// mapped_only, a network that is not mapped is refused before any file is touched.
CommandResult write_form(Shell& sh, const char* word, bool mapped_only,
                         const std::function<void()>& writer) {
  const std::string name = read_word(sh);
  end_line(sh);
  // A refused write leaves an existing file of that name alone.
  if (mapped_only && !GL.mapped) {
    std::fflush(stdout);
    std::fprintf(stderr, "[%s Ignored!!]  Network should be mapped.\n", word);
    return CommandResult::kDone;
  }
  if (name.empty()) {
    GL.out = stdout;
    writer();
    std::fflush(stdout);
    return CommandResult::kDone;
  }
  // The file replaces its old version only once it is whole; a file that cannot be made gets
  // nothing written anywhere else in its place.
  runtime::ReplacingFile file(name);
  if (file.get() == nullptr) {
    write_failed("[Error!!]  Can't open file (%s).\n", name);
    return CommandResult::kDone;
  }
  GL.out = file.get();
  writer();
  // Set back before `file` is committed or destroyed, so that GL.out does not go on pointing at a
  // stream that belongs to this local object.
  GL.out = stdout;
  if (!file.commit()) {
    write_failed("[Error!!]  Can't write file (%s).\n", name);
    return CommandResult::kDone;
  }
  if (GL.verbose) std::printf("###### %s written ######\n", name.c_str());
  return CommandResult::kDone;
}

// Computes the gate functions unless they are current. State 2 passes as well, since forward()
// runs before cal_cspf() wherever that state is set.
bool ensure_functions() {
  if (GL.func_state == 0) {
    forward();
    GL.func_state = 1;
  }
  return true;
}

// Runs a listing over current functions. A missing argument becomes -1; text that is not a number
// becomes 0 through atoi.
CommandResult listing_form(Shell& sh, const std::function<void(int)>& list) {
  const std::string arg = read_word(sh);
  end_line(sh);
  const int number = arg.empty() ? -1 : std::atoi(arg.c_str());
  ensure_functions();
  list(number);
  return CommandResult::kDone;
}

// Refuses a command that needs permissible functions while a constant gate exists.
bool refused_for_constant(const char* word) {
  if (!GL.const_gate) return false;
  std::fflush(stdout);
  std::fprintf(stderr, "[%s Ignored!!]  Constant gate exists.\n", word);
  return true;
}

CommandResult cspf_listing(Shell& sh, const char* word, Form form) {
  const std::string arg = read_word(sh);
  end_line(sh);
  // CSPFs that are already there are listed as they stand, and the constant-gate check is skipped
  // with the computation. From state 0 or 1 both passes run, forward() first.
  if (GL.func_state != 2) {
    if (refused_for_constant(word)) return CommandResult::kDone;
    forward();
    cal_cspf();
    GL.func_state = 2;
  }
  print_spf(arg.empty() ? -1 : std::atoi(arg.c_str()), form);
  return CommandResult::kDone;
}

// The synthesis that in_pla and resynthesis run on freshly read functions.
void decompose_outputs() {
  // The order matters: functions and variables are sorted before the decomposition starts, and the
  // first loop pairs every output before the second one builds any of them.
  sort_func();
  sort_var();
  start_decomposition();
  for (OutRec* r : GL.o) pairing_func(r);
  if (GL.trace > 2) report_cost("pairing", "1");
  for (OutRec* r : GL.o) {
    if (GL.trace > 2 && r->spf)
      std::printf("#fON is %d, fOF is %d\n", static_cast<int>(r->spf->on.size()),
                  static_cast<int>(r->spf->off.size()));
    decom_network(r);
  }
  if (GL.trace > 2) report_cost("decomp", "1");
  if (decomposition_cut_short()) {
    // The rest of the network was built in direct form; the limit is spent, so the commands
    // that follow (a write) may still save it.
    std::printf("#### Time Over !! (%d sec) ####\n", GL.time_limit);
    GL.no_limit = 1;
  }
}

// A temporary file that no other user can reach, open for writing and reading back; null after
// the message when it cannot be made.
std::FILE* private_temp(const char* stem, std::string& name) {
  // An empty TMPDIR counts as unset. With neither set and the stem "resyn", the template is
  // /tmp/lorin-resyn.XXXXXX.
  const char* dir = std::getenv("TMPDIR");
  name = std::string(dir && *dir ? dir : "/tmp") + "/lorin-" + stem + ".XXXXXX";
  // mkstemp overwrites the X characters inside `name`, so the caller gets the real file name back
  // for its messages and for removing the file. It creates the file exclusively, with access for
  // its owner alone.
  const int fd = mkstemp(name.data());
  std::FILE* tmp = fd < 0 ? nullptr : fdopen(fd, "w+");
  if (tmp == nullptr) {
    // fdopen has failed here, so no stream owns the descriptor yet: it must be closed, and the
    // file removed, by hand.
    if (fd >= 0) {
      close(fd);
      std::remove(name.c_str());
    }
    std::fflush(stdout);
    std::fprintf(stderr, "[Error!!]  Can't open file (%s).\n", name.c_str());
  }
  return tmp;
}

// The optimization form: banner, refusals, the steps, then the cost line and report.
CommandResult optimize(const char* word, const char* banner, const char* label, bool checks_mapped,
                       const std::function<void()>& steps) {
  // The banner comes first, so that a refusal appears beneath it. The caller has already read the
  // arguments and ended the line, as this function sees no Shell.
  if (GL.verbose) std::printf("%s", banner);
  std::fflush(stdout);
  if (checks_mapped && GL.mapped) {
    std::fprintf(stderr, "[%s Ignored!!]  Mapped network.\n", word);
    return CommandResult::kDone;
  }
  if (GL.const_gate) {
    std::fprintf(stderr, "[%s Ignored!!]  Constant gate exists.\n", word);
    return CommandResult::kDone;
  }
  steps();
  if (GL.trace) report_cost(label, "1");
  // The steps have changed the network, so functions computed earlier no longer describe it; the
  // next listing runs forward() again.
  GL.func_state = 0;
  if (GL.verbose) report_delay();
  return CommandResult::kDone;
}

// The network goes out through a private temporary file in the form that keeps it (NLIF for a
// mapped network) and is read back as a fresh, unmapped network.
CommandResult unmap(Shell& sh) {
  end_line(sh);
  if (GL.verbose) std::printf("###### unmap ######\n");
  // Remembered now because initialize() comes before the reader is chosen, and writer and reader
  // must agree on the form.
  const bool mapped = GL.mapped != 0;
  if (GL.o.empty()) {
    // Nothing was read: there is no network to write and read back.
    GL.mapped = 0;
    if (GL.verbose) report_delay();
    return CommandResult::kDone;
  }
  std::string name;
  std::FILE* tmp = private_temp(mapped ? "unmap-nlif" : "unmap-blif", name);
  if (tmp == nullptr) return CommandResult::kDone;
  // A copy, because the name has to outlast initialize() and the reader; it is put back once they
  // are done.
  std::string module = GL.module;
  // The same three steps as the `constant` command, run before the network is written.
  clean_network();
  forward();
  constant_gate();
  GL.out = tmp;
  if (mapped) outlif2(module, "n");
  else outblif(module);
  GL.out = stdout;
  // Checked before rewind(), which clears the stream's error flag and would hide a failed write.
  // The flush brings out errors, such as a full disk, that buffered output has not met yet.
  const bool written = std::fflush(tmp) == 0 && !std::ferror(tmp);
  std::rewind(tmp);
  // initialize() has not run yet, so after a failed write the network is still in memory.
  if (!written) {
    std::fclose(tmp);
    std::remove(name.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, mapped ? "[Error!!]  No nlif file (%s).\n" : "[Error!!]  No blif file (%s).\n",
                 name.c_str());
    if (GL.verbose) report_delay();
    return CommandResult::kDone;
  }
  initialize();
  if (mapped) inmlif(tmp, name, false);
  else inblif(tmp, name, false);
  std::fclose(tmp);
  std::remove(name.c_str());
  GL.module = module;
  finish_read();
  return CommandResult::kDone;
}

// Builds the network anew from its given functions: they are written as a PLA, read into an
// initialized state and synthesized with the same steps as in_pla. The present gates are discarded
// on the way.
CommandResult resynthesis(Shell& sh) {
  end_line(sh);
  if (GL.verbose) std::printf("###### resynthesis ######\n");
  // The given functions go through a private temporary PLA, never a file in the working
  // directory.
  std::string name;
  std::FILE* tmp = private_temp("resyn", name);
  if (tmp == nullptr) return CommandResult::kDone;
  const std::string module = GL.module;
  GL.out = tmp;
  out_pla(module);
  GL.out = stdout;
  // Between writing and reading one stream a repositioning is required; this also flushes what is
  // still buffered.
  std::rewind(tmp);
  initialize();
  infunc(tmp, name, false);
  std::fclose(tmp);
  std::remove(name.c_str());
  // Put back after the reader, so the design keeps its name and does not depend on the temporary
  // file.
  GL.module = module;
  decompose_outputs();
  finish_read();
  return CommandResult::kDone;
}

// For commands without arguments: whatever is left on the line is dropped before `f` runs.
CommandResult no_args(Shell& sh, const std::function<void()>& f) {
  end_line(sh);
  f();
  return CommandResult::kDone;
}

// Built on the first call and kept for the run. Level 0 marks the ordinary commands, level 2 the
// expert ones. Both lookups scan from the top and stop at the first match, so a repeated word
// would never reach its second row.
const std::vector<Command>& table() {
  static const std::vector<Command> commands = {
      {"version", 0, [](Shell& sh, const char*) { return no_args(sh, [] { print_version_banner(true); }); }},
      {"author", 0, [](Shell& sh, const char*) { return no_args(sh, print_credits); }},
      {"bye", 0,
       [](Shell& sh, const char*) {
         end_line(sh);
         std::printf("#### quit ####\n");
         return CommandResult::kBye;
       }},
      {"help", 0,
       [](Shell& sh, const char*) {
         const std::string w = read_word(sh);
         end_line(sh);
         help_command(w, sh.level);
         return CommandResult::kDone;
       }},
      {"echo", 0,
       [](Shell& sh, const char*) {
         std::string text;
         get_line(sh.src, text);
         end_line(sh);
         // The first character of the rest of the line, the blank after the word, is dropped: " a
         // b" prints "a b". An empty rest is tested first, since skipping a character would step
         // past its end.
         std::printf("%s\n", text.empty() ? "" : text.c_str() + 1);
         return CommandResult::kDone;
       }},
      {"initialize", 2, [](Shell& sh, const char*) { return no_args(sh, initialize); }},
      {"name", 0,
       [](Shell& sh, const char*) {
         const std::string w = read_word(sh);
         end_line(sh);
         if (!w.empty()) GL.module = w;
         return CommandResult::kDone;
       }},
      {"in_pla", 0,
       [](Shell& sh, const char*) {
         return read_form(sh, "[Error!!]  No pla file (%s).\n", infunc, nullptr, decompose_outputs);
       }},
      {"in_pla1", 2,
       [](Shell& sh, const char*) {
         // Unlike in_pla, this factors each output with fact_network instead of decomposing it.
         // The flag is set in `before`, that is after initialize() and ahead of the reader.
         return read_form(
             sh, "[Error!!]  No pla file (%s).\n", infunc, [] { GL.in_pla1 = 1; },
             [] {
               sort_func();
               sort_var();
               for (OutRec* r : GL.o) {
                 interrupt_chk();
                 fact_network(r);
               }
               new_prefact();
               if (GL.trace) report_cost("#prefact1 ", "1");
             });
       }},
      {"in_sylon", 2,
       [](Shell& sh, const char*) {
         return read_form(sh, "[Error!!]  No sylon file (%s).\n", inmlif, nullptr, nullptr);
       }},
      {"in_nlif", 0,
       [](Shell& sh, const char*) {
         return read_form(sh, "[Error!!]  No sylon file (%s).\n", inmlif, nullptr, nullptr);
       }},
      {"in_blif", 0,
       [](Shell& sh, const char*) {
         return read_form(sh, "[Error!!]  No blif file (%s).\n", inblif, nullptr, nullptr);
       }},
      {"in_xlif", 2,
       [](Shell& sh, const char*) {
         return read_form(sh, "[Error!!]  No xlif file (%s).\n", Xinput, nullptr, nullptr);
       }},
      {"out_sylon", 2,
       [](Shell& sh, const char* w) { return write_form(sh, w, true, [] { outlif2(GL.module, "m"); }); }},
      {"out_nlif", 0,
       [](Shell& sh, const char* w) { return write_form(sh, w, true, [] { outlif2(GL.module, "n"); }); }},
      {"out_nld", 0,
       [](Shell& sh, const char* w) {
         return write_form(sh, w, false, [] { GL.mapped ? outnld_mapped(GL.module) : outnld(GL.module); });
       }},
      {"out_blif", 0,
       [](Shell& sh, const char* w) { return write_form(sh, w, true, [] { outlif1(GL.module, "b"); }); }},
      {"out_blifs", 0,
       [](Shell& sh, const char* w) {
         return write_form(sh, w, false, [] { outblif(GL.module); });
       }},
      {"out_lif", 2,
       [](Shell& sh, const char* w) { return write_form(sh, w, true, [] { outlif1(GL.module, "l"); }); }},
      {"out_lif1", 2,
       [](Shell& sh, const char* w) { return write_form(sh, w, true, [] { outlif2(GL.module, "l"); }); }},
      {"out_llif", 2,
       [](Shell& sh, const char* w) { return write_form(sh, w, false, [] { Loutput(80); }); }},
      {"out_xlif", 2,
       [](Shell& sh, const char* w) { return write_form(sh, w, false, [] { Xoutput("1"); }); }},
      {"out_pla", 0,
       [](Shell& sh, const char* w) { return write_form(sh, w, false, [] { out_pla(GL.module); }); }},
      {"prefact", 0,
       [](Shell& sh, const char*) {
         end_line(sh);
         if (GL.verbose) std::printf("###### prefact ######\n");
         std::fflush(stdout);
         if (GL.mapped) {
           std::fprintf(stderr, "[prefact Ignored!!]  Mapped network.\n");
           return CommandResult::kDone;
         }
         if (GL.const_gate) {
           std::fprintf(stderr, "[prefact Ignored!!]  Constant gate exists.\n");
           return CommandResult::kDone;
         }
         // With no active gates there is nothing to factor, so only the report is given.
         if (GL.nactive == 0) {
           if (GL.verbose) report_delay();
           return CommandResult::kDone;
         }
         new_prefact();
         cleanup();
         if (GL.trace) report_cost("#prefact  ", "1");
         GL.func_state = 0;
         if (GL.verbose) report_delay();
         return CommandResult::kDone;
       }},
      {"gm", 0, [](Shell& sh, const char*) { return transduction_command(sh, {"gm", "#gm       ", true, true, gate_merge}); }},
      {"sgs", 0, [](Shell& sh, const char*) { return transduction_command(sh, {"sgs", "#sgs      ", true, false, [] { proc_SGS(1, 0); }}); }},
      {"sgsm", 0, [](Shell& sh, const char*) { return transduction_command(sh, {"sgsm", "#sgsm     ", false, false, [] { proc_SGS(0, 1); }}); }},
      {"condisa", 0, [](Shell& sh, const char*) { return transduction_command(sh, {"condisa", "#condisa  ", true, false, [] { con_discon(0); }}); }},
      {"condis", 0, [](Shell& sh, const char*) { return transduction_command(sh, {"condis", "#condis   ", true, false, [] { con_discon(1); }}); }},
      {"cpb", 0,
       [](Shell& sh, const char* w) {
         const std::string arg = read_word(sh);
         end_line(sh);
         // Mode 1 is the default. The mode is stored before optimize() checks for refusals, so it
         // changes even when the command is then ignored.
         GL.cpb_mode = arg.empty() ? 1 : std::atoi(arg.c_str());
         char banner[64];
         // The longest int takes 11 characters, which makes 30 in all and a terminating null: well
         // within 64.
         std::snprintf(banner, sizeof banner, "###### cpb %d ######\n", GL.cpb_mode);
         return optimize(w, banner, "#cpb      ", true, [] { time_gaterp(GL.cpb_mode); });
       }},
      {"map", 0,
       [](Shell& sh, const char* w) {
         end_line(sh);
         // `mapped` is set as the last step, so a refused map leaves it alone. From then on map,
         // cpb and prefact refuse the network, while the writers that need a mapped one accept it.
         return optimize(w, "###### map ######\n", "#map      ", true, [] {
           newlastfact();
           group_gate();
           GL.mapped = 1;
         });
       }},
      {"pruning", 0,
       [](Shell& sh, const char* w) {
         end_line(sh);
         if (GL.verbose) std::printf("###### pruning ######\n");
         std::fflush(stdout);
         if (refused_for_constant(w)) return CommandResult::kDone;
         // A network without outputs skips the transduction and goes straight to the report.
         if (!GL.o.empty()) {
           run_transduction(mspf_pruning);
           cleanup();
           if (GL.trace) report_cost("#pruning  ", "1");
         }
         GL.func_state = 0;
         if (GL.verbose) report_delay();
         return CommandResult::kDone;
       }},
      {"constant", 0,
       [](Shell& sh, const char*) {
         end_line(sh);
         if (GL.verbose) std::printf("###### constant ######\n");
         // Here a constant gate is no reason to refuse, unlike in optimize(), because such gates
         // are what this command deals with.
         clean_network();
         forward();
         constant_gate();
         if (GL.trace) report_cost("#constant ", "1");
         GL.func_state = 0;
         if (GL.verbose) report_delay();
         return CommandResult::kDone;
       }},
      {"resynthesis", 0, [](Shell& sh, const char*) { return resynthesis(sh); }},
      {"unmap", 0, [](Shell& sh, const char*) { return unmap(sh); }},
      {"set_quick", 2,
       [](Shell& sh, const char*) {
         const std::string w = read_word(sh);
         end_line(sh);
         // Only the exact word OFF switches it off; "off", any other word or no word at all
         // switches it on. set_mis works the same way.
         GL.quick = w == "OFF" ? 0 : 1;
         return CommandResult::kDone;
       }},
      {"set_mis", 2,
       [](Shell& sh, const char*) {
         const std::string w = read_word(sh);
         end_line(sh);
         GL.mis = w == "OFF" ? 0 : 1;
         return CommandResult::kDone;
       }},
      {"set_trace", 2,
       [](Shell& sh, const char*) {
         // Without a number atoi gives 0, which turns tracing off.
         const int n = std::atoi(read_word(sh).c_str());
         end_line(sh);
         std::fflush(stdout);
         std::fprintf(stderr, "Trace Level %d to %d\n", GL.trace, n);
         GL.trace = n;
         return CommandResult::kDone;
       }},
      {"unveil_expert", kAnyLevel,
       [](Shell& sh, const char*) {
         // Sets the level rather than raising it: 2 opens the expert commands, a missing number
         // means 0, and a negative value hides the ordinary commands and the shell lines too.
         const int n = std::atoi(read_word(sh).c_str());
         end_line(sh);
         std::fflush(stdout);
         std::fprintf(stderr, "Supervisor Level %d to %d\n", sh.level, n);
         sh.level = n;
         return CommandResult::kDone;
       }},
      {"verbose", kAnyLevel,
       [](Shell& sh, const char*) {
         const std::string w = read_word(sh);
         end_line(sh);
         // Takes lower case only. Any other word, or none, changes nothing and shows the present
         // setting.
         if (w == "on") GL.verbose = 1;
         else if (w == "off") GL.verbose = 0;
         else {
           std::fflush(stdout);
           std::fprintf(stderr, GL.verbose ? "verbose on\n" : "verbose off\n");
         }
         return CommandResult::kDone;
       }},
      {"renum_id", 2, [](Shell& sh, const char*) { return no_args(sh, renum_id); }},
      {"print_cost", 0,
       [](Shell& sh, const char*) {
         return no_args(sh, [] {
           if (GL.trace) report_cost("#delay    ", "11");
           report_delay();
         });
       }},
      {"print_cost1", 2, [](Shell& sh, const char*) { return no_args(sh, [] { report_cost("#cost ", "1"); }); }},
      {"print_cost2", 2, [](Shell& sh, const char*) { return no_args(sh, [] { report_cost("#cost ", "11"); }); }},
      {"print_level", 0,
       [](Shell& sh, const char*) {
         return no_args(sh, [] {
           clean_network();
           sumgraf();
         });
       }},
      {"cal_func", 2,
       [](Shell& sh, const char*) {
         return no_args(sh, [] {
           // Recomputes whatever the state says, unlike ensure_functions(). Coming from state 2 it
           // drops to 1, so a later CSPF listing computes its sets afresh.
           forward();
           GL.func_state = 1;
         });
       }},
      {"cal_cspf", 2,
       [](Shell& sh, const char* w) {
         end_line(sh);
         if (refused_for_constant(w)) return CommandResult::kDone;
         forward();
         cal_cspf();
         GL.func_state = 2;
         return CommandResult::kDone;
       }},
      {"cal_mspf", 2,
       [](Shell& sh, const char* w) {
         end_line(sh);
         if (refused_for_constant(w)) return CommandResult::kDone;
         cal_mspf();
         // Not 2, because the sets now held are not CSPFs: print_cspf must compute its own, while
         // print_func can go on with the functions as they are.
         GL.func_state = 1;
         return CommandResult::kDone;
       }},
      {"print_func", 0, [](Shell& sh, const char*) { return listing_form(sh, [](int n) { print_func(n, Form::kLiteral); }); }},
      {"print_func_cube", 0, [](Shell& sh, const char*) { return listing_form(sh, [](int n) { print_func(n, Form::kCube); }); }},
      {"print_func_data", 2, [](Shell& sh, const char*) { return listing_form(sh, [](int n) { print_func(n, Form::kData); }); }},
      {"print_cspf", 0, [](Shell& sh, const char* w) { return cspf_listing(sh, w, Form::kLiteral); }},
      {"print_cspf_cube", 0, [](Shell& sh, const char* w) { return cspf_listing(sh, w, Form::kCube); }},
      {"print_cspf_data", 2, [](Shell& sh, const char* w) { return cspf_listing(sh, w, Form::kData); }},
      {"print_outf", 0, [](Shell& sh, const char*) { return listing_form(sh, [](int n) { print_outf(n, Form::kLiteral); }); }},
      {"print_outf_cube", 0, [](Shell& sh, const char*) { return listing_form(sh, [](int n) { print_outf(n, Form::kCube); }); }},
      {"print_givenf", 0,
       [](Shell& sh, const char*) {
         // The argument stays a word here instead of becoming a number, and no functions are
         // computed first.
         const std::string w = read_word(sh);
         end_line(sh);
         print_givenf(w, Form::kLiteral);
         return CommandResult::kDone;
       }},
      {"print_givenf_cube", 0,
       [](Shell& sh, const char*) {
         const std::string w = read_word(sh);
         end_line(sh);
         print_givenf(w, Form::kCube);
         return CommandResult::kDone;
       }},
      {"print_givenf_data", 2,
       [](Shell& sh, const char*) {
         const std::string w = read_word(sh);
         end_line(sh);
         print_givenf(w, Form::kData);
         return CommandResult::kDone;
       }},
      {"print_gate", 0,
       [](Shell& sh, const char*) {
         const std::string w = read_word(sh);
         end_line(sh);
         print_gates(w.empty() ? -1 : std::atoi(w.c_str()));
         return CommandResult::kDone;
       }},
      {"print_names", 0, [](Shell& sh, const char*) { return no_args(sh, [] { print_names(1); }); }},
      {"print_names_order", 2, [](Shell& sh, const char*) { return no_args(sh, [] { print_names(2); }); }},
      {"print_args", 0,
       [](Shell& sh, const char*) {
         end_line(sh);
         // $0 is the module name, not a script argument; the arguments count from $1, which is
         // args[0].
         std::printf("    $0  %s\n", GL.module.c_str());
         for (size_t i = 0; i < sh.src.args->size(); ++i)
           std::printf("    $%d  %s\n", static_cast<int>(i + 1), (*sh.src.args)[i].c_str());
         return CommandResult::kDone;
       }},
  };
  return commands;
}

}  // namespace

// Uses the same comparison as run_command, so the two agree on what is hidden. For "cal_func",
// level 0 gives 2 and level 2 gives -1; an unknown word gives -1 too.
int hidden_command_level(const std::string& word, int level) {
  for (const Command& c : table())
    if (word == c.word) return c.level > level ? c.level : -1;
  return -1;
}

// Handles shell lines first, then the table. An empty word is harmless to test, as word[0] is then
// the null character, and it matches no row.
CommandResult run_command(Shell& sh, const std::string& word) {
  if (word[0] == '!') {
    if (sh.level < 0) return CommandResult::kNotCommand;
    // `word` already holds the start of the shell line, including the '!', which substr(1) takes
    // off before the line is run.
    std::string line = word;
    get_line(sh.src, line, true);
    end_line(sh);
    // The child writes to the same output by itself, so text still buffered here would otherwise
    // appear after the child's.
    std::fflush(stdout);
    // The user's own shell line is the job of this command.
    runtime::run_shell_command(line.substr(1));
    return CommandResult::kDone;
  }
  for (const Command& c : table()) {
    if (word != c.word) continue;
    // A hidden command looks like an unknown word to the caller, and its arguments stay unread, so
    // the word can still be tried as a script name.
    if (c.level > sh.level) return CommandResult::kNotCommand;
    return c.action(sh, c.word);
  }
  return CommandResult::kNotCommand;
}

}  // namespace velquor::lorin
