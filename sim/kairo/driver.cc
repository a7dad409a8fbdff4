// The simulation driver: forward and its step order, the settling of a step, the error
// report, the loop-analysis messages, the request prompt and the user's forced values.
#include "sim/kairo/driver.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>

#include "sim/kairo/commands.h"
#include "sim/kairo/values.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/model/activation.h"
#include "sim/model/dialect.h"
#include "sim/model/install.h"
#include "sim/model/value_ops.h"
#include "sim/model/value_print.h"

namespace velquor::kairo {

namespace {

using kernel::Sim;

// Steps the simulated design through time and applies the values the user forces. In forward,
// settle brings the state up to date, the kernel handles the step's events, time advances, and
// then schedules and reports run at the new time. Sim.inconsistent ties the parts together: the
// end of a step and an installation set it, and settle clears it after evaluating and reporting
// errors. The variables here are shared by the whole file, so one run is active at a time; a
// forward issued inside a run only moves Sim_stop.
int Running = 0;
// Kept outside forward so that a nested call, made by a scheduled script for example, can move the
// end of the run in progress.
std::int32_t Sim_stop = 0;
// Raised by error_report and cleared when forward starts; forward acts on it only while
// StopByError is on.
int needToStop = 0;
// The signal handler may only store a flag of this type; forward polls it once per step, so an
// interrupt takes effect after the step is complete.
volatile sig_atomic_t Interrupted = 0;
// The loop analysis of the current settling: started, and given up.
bool Loop_started = false;
bool Loop_failed = false;

void on_interrupt(int) { Interrupted = 1; }

// The zeroed sa_flags leave SA_RESTART off, so a blocking system call can be cut short by the
// signal. Passing SIG_DFL gives both signals their default action back.
void catch_interrupts(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
}

// Called by the kernel through the host table during sim_main. The start notice is a warning and
// depends on Environment.warn; the failure is an error and is printed regardless. Both leave the
// block open, and settle prints the closing line.
void loop_report(bool failed, const std::vector<FACILITY*>& terminals) {
  auto kind = [](const FACILITY* t) {
    // The mask keeps the top six bits: 0x8412 becomes 0x8400 and is labelled an instruct terminal,
    // while 0x8012 becomes 0x8000 and is labelled data.
    return (t->type & 0xFC00) == 0x8400 ? "\t(INSTRUCT TERMINAL) " : "\t(DATA TERMINAL)     ";
  };
  if (!failed) {
    Loop_started = true;
    if (!Environment.warn) return;
    std::fprintf(claiming, "Errors :(forward) on %d\n", Environment.time);
    std::fputs("  (W)Looping analysis of following terminals is started.\n", claiming);
    for (const FACILITY* t : terminals) std::fprintf(claiming, "%s%s\n", kind(t), print_vorn(t).c_str());
    return;
  }
  Loop_failed = true;
  std::fputs("  (E)Looping analysis is failed.\n\tValues of following terminals cannot be determined.\n",
             claiming);
  for (const FACILITY* t : terminals) {
    const std::string bits = t->value != nullptr ? model::print_bits_binary(t->value) : "";
    std::fprintf(claiming, "%s%s = %s \n", kind(t), print_vorn(t).c_str(), bits.c_str());
  }
}

// Returns 0 without asking unless both standard input and standard error are terminals. Otherwise
// it repeats the prompt until a word converts, and returns 1. End of input also returns 1,
// possibly with a null value. A value that is accepted is passed on without being freed here.
int request_value(FACILITY* t, VALUE** value) {
  if (!isatty(0) || !isatty(2)) return 0;
  // An unnamed terminal is shown under the name of its first linked terminal, if it has one.
  const FACILITY* named = t->name != nullptr || t->link_terms[0] == nullptr ? t : t->link_terms[0];
  for (;;) {
    std::fprintf(stderr, "Request for '%s' on %d : ", print_vorn(named).c_str(), Environment.time);
    std::fflush(stderr);
    int c;
    do c = std::getchar(); while (c == ' ' || c == '\t' || c == '\n');
    std::string word;
    // Takes one word and the character that ends it; for "12 5" the 5 stays in the input for the
    // next read.
    while (c != EOF && c != ' ' && c != '\t' && c != '\n') {
      word += static_cast<char>(c);
      c = std::getchar();
    }
    VALUE* v = word.empty() ? nullptr : get_bits(word);
    if (v != nullptr && model::value_has_pseudo(v)) {
      model::value_free(v);
      v = nullptr;
    }
    if (v == nullptr) std::fputs("Error :(forward)Illegal requested value.\n", stderr);
    if (c == EOF) {
      // Without this the end-of-file mark would stick to stdin and affect later reads.
      std::clearerr(stdin);
      *value = v;
      return 1;
    }
    if (v != nullptr) {
      *value = v;
      return 1;
    }
  }
}

FACILITY* alias_target(FACILITY* f) { return model::code_is_terminal_family(f->type) ? model::ablt_target(f) : f; }

// Grades a record as 0 for nothing to report, 1 for a warning and 2 for an error. Write errors are
// graded by the flags on the target facility, not by the record, so they drop to 0 once
// report_write_error has cleared those flags.
int error_level(const model::ErrorRecord& e) {
  switch (e.kind) {
    case kernel::kErrUndriven: return 1;
    case kernel::kErrCondition:
    case kernel::kErrAddress: return 2;
    case kernel::kErrConflict:
    case kernel::kErrLocked: {
      const FACILITY* t = alias_target(e.facility);
      // Tested before the conflict flag, as in report_write_error: a locked facility with several
      // writers counts as a warning.
      if (t->flags & kernel::kFHeldWrite) return 1;
      if (t->flags & kernel::kFConflict) return 2;
      return 0;
    }
    default: return 0;
  }
}

void print_writes(FACILITY* t, const std::vector<model::WriteRecord>& writes,
                  const char* indent) {
  for (const auto& w : writes) {
    std::fprintf(claiming, "%s%s", indent, (w.status & kernel::kRejected) ? "REJECTED " : "ACCEPTED ");
    const std::string owner = w.source != nullptr ? print_vorn(w.source->owner) : "";
    std::fprintf(claiming, "%s on %s\n", kernel::write_text(t, w).c_str(), owner.c_str());
  }
}

// Prints one report per facility even when several records name it, because the flags tested at
// the top are cleared at the end. With warnings off, a locked facility returns early and keeps its
// flags.
void report_write_error(const model::ErrorRecord& e) {
  FACILITY* t = alias_target(e.facility);
  const bool locked = (t->flags & kernel::kFHeldWrite) != 0;
  const bool multiple = (t->flags & kernel::kFConflict) != 0;
  if (locked) {
    if (!Environment.warn) return;
    std::fprintf(claiming, "  (W)Write attempts to %s is ignored because of write lock.\n",
                 print_vorn(e.facility).c_str());
    if (multiple) std::fputs("     Multiple write attempts are also occurred.\n", claiming);
  } else if (multiple) {
    std::fprintf(claiming, "  (E)Multiple write attempts are occurred on %s.\n", print_vorn(e.facility).c_str());
  } else {
    return;  // reported already in this report
  }
  model::SimRecord& rec = kernel::sim_record(t);
  if (model::code_is_memory(t->type)) {
    // A locked memory lists each recorded address, while an unlocked one lists only those in
    // conflict.
    for (std::size_t i = 0; i < rec.naddresses; ++i) {
      const auto& a = rec.addresses[i];
      if (a.kind == kernel::kErrConflict)
        std::fprintf(claiming, locked ? "     At address %x (Multiple write attempts)\n" : "     At address %x\n", a.address);
      else if (locked)
        std::fprintf(claiming, "     At address %x\n", a.address);
      else
        continue;
      print_writes(t, a.writes, "       ");
    }
  } else {
    print_writes(t, rec.writes, "     ");
  }
  t->flags &= static_cast<std::uint16_t>(~(kernel::kFHeldWrite | kernel::kFConflict));
}

void error_report_real(FACILITY* module) {
  model::SimRecord& rec = kernel::sim_record(module);
  if (rec.errors.empty()) return;
  std::fprintf(claiming, "Error :(forward) on %d in %s\n", Environment.time, print_vorn(module).c_str());
  // Walks the records from last to first.
  for (auto it = rec.errors.rbegin(); it != rec.errors.rend(); ++it) {
    const auto& e = *it;
    switch (e.kind) {
      case kernel::kErrUndriven:
        if (Environment.warn)
          std::fprintf(claiming, "  (W)Referred terminal %s is not driven.\n", print_vorn(e.facility).c_str());
        break;
      case kernel::kErrCondition:
        std::fprintf(claiming, "  (E)Unknown condition at %s\n     Conditioned behavior is ignored.\n",
                     print_vorn(e.facility).c_str());
        break;
      case kernel::kErrAddress: {
        const model::OPERATION* op = e.source;
        // The second operand of the write is its address; a missing operand or value prints as
        // empty text.
        const model::OPERATION* a = op != nullptr && op->nops > 1 ? op->ops[1].operation : nullptr;
        const std::string bits = a != nullptr && a->value != nullptr ? model::print_bits_binary(a->value) : "";
        std::fprintf(claiming, "  (E)Illegal memory address %s for %s on %s\n     Write attemp is ignored.\n",
                     bits.c_str(), print_vorn(e.facility).c_str(),
                     op != nullptr ? print_vorn(op->owner).c_str() : "");
        break;
      }
      case kernel::kErrConflict:
      case kernel::kErrLocked: report_write_error(e); break;
      default: break;
    }
  }
  std::fputs("End of Errors\n", claiming);
}

// Reports this module first and then the instances in its submodules. An undriven terminal alone
// gives level 1: with warnings on it is printed and sets needToStop, and with warnings off it does
// neither.
void error_report(FACILITY* module) {
  int level = 0;
  for (const auto& e : kernel::sim_record(module).errors) level = std::max(level, error_level(e));
  if (level == 2 || (level == 1 && Environment.warn)) {
    needToStop = 1;
    error_report_real(module);
  }
  for (model::RecordNode* n = module->invocables; n != nullptr; n = n->next)
    if (n->record->type == model::kCodeSubmodule && n->record->instance != nullptr)
      error_report(n->record->instance);
}

void settle() {
  kernel::flush_event(TOP_module);
  // Must come before sim_main, which can call loop_report and set these flags.
  Loop_started = Loop_failed = false;
  kernel::sim_main(TOP_module);
  // Closes only a block that loop_report really printed: a failure, or a start notice with
  // warnings on.
  if (Loop_failed || (Loop_started && Environment.warn)) std::fputs("End of Errors\n", claiming);
  error_report(TOP_module);
  // Cleared last, so a mark made while settling does not cause another pass.
  Sim.inconsistent = 0;
}

// A stop time after `from`: "+n" relative, "n" absolute; false when it is no time.
bool parse_time(const std::string& text, bool* relative, std::int64_t* n) {
  *relative = !text.empty() && text[0] == '+';
  const std::uint32_t* v = get_int(*relative ? text.substr(1) : text);
  // Times are held as signed 32-bit numbers, so anything above 2147483647 is refused rather than
  // wrapped.
  if (v == nullptr || *v > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return false;
  *n = *v;
  return true;
}

// With a relative stop time of 1000, a start at 200 gives 1200. The sum is made in 64 bits and
// capped at 2147483647, so a late start cannot overflow.
std::int32_t default_stop(std::int32_t from) {
  const std::int64_t d = Environment.stop_relative ? std::int64_t{from} + Environment.stop_time
                                                   : Environment.stop_time;
  return static_cast<std::int32_t>(std::min<std::int64_t>(d, std::numeric_limits<std::int32_t>::max()));
}

// Puts f at the front unless it is already listed, so a single remove_from is enough to take it
// out again.
void push_once(std::vector<FACILITY*>& list, FACILITY* f) {
  if (std::find(list.begin(), list.end(), f) == list.end()) list.insert(list.begin(), f);
}

void remove_from(std::vector<FACILITY*>& list, FACILITY* f) {
  auto it = std::find(list.begin(), list.end(), f);
  if (it != list.end()) list.erase(it);
}

}  // namespace

void driver_init() {
  kernel::SimHost host;
  // The kernel's time is unsigned, so a negative time is passed as 0 instead of a huge number.
  host.time = [] { return static_cast<std::uint32_t>(Environment.time < 0 ? 0 : Environment.time); };
  // Reads claiming at each call, so kernel output follows a redirection made after start-up.
  host.speak = [] { return claiming; };
  host.request = request_value;
  host.request_on = [] { return Environment.request != 0; };
  host.loop_report = loop_report;
  kernel::sim_set_host(host);
}

void mark_inconsistent() { Sim.inconsistent = 1; }

void settle_if_needed() {
  // Does nothing without a top module, which settle needs.
  if (TOP_module != nullptr && Sim.inconsistent) settle();
}

void installed(FACILITY* instance) {
  kernel::sim_installed(instance);
  Sim.inconsistent = 1;
}

// Stores the pointer only. Neither this nor vorn_set marks the state inconsistent;
// mark_inconsistent does that.
void vorn_set_state(FACILITY* f, FACILITY* state) { f->state = state; }

// Works on its own copy, resized to the facility's width, and frees that copy on each way out.
// Terminals are forced through the kernel's lists, while other facilities are simply overwritten.
void vorn_set(FACILITY* f, const VALUE* value) {
  VALUE* sized = model::value_resized_copy(value, f->width);
  // Types 0x8000 to 0x87FF are terminals: 0x8412 masks to 0x8000 and goes on below, 0x8812 masks
  // to 0x8800 and is handled here.
  if ((f->type & 0xF800) != 0x8000) {
    // The merge comes before the unknown test, so a task is judged on the merged value.
    if (f->value != nullptr) model::value_merge(sized, f->value);
    if (model::code_is_task(f->type)) {
      if (model::value_unknown(sized).found) {
        std::fprintf(claiming, "Error :(set) Task '%s' cannot be set to unknown.\n", print_vorn(f).c_str());
      } else {
        FACILITY* stage = f->parent;
        const bool one = (sized->words()[0] & 1) != 0;
        // Task values point to shared constants, so they are compared and replaced as pointers,
        // never written through. The stage's flags count changes only on a real transition:
        // setting 1 twice adds 1 once.
        if (one && f->value == model::VALUE_zero) {
          f->value = model::VALUE_one;
          if (stage != nullptr) stage->flags = static_cast<std::uint16_t>(stage->flags + 1);
        } else if (!one && f->value == model::VALUE_one) {
          f->value = model::VALUE_zero;
          if (stage != nullptr) stage->flags = static_cast<std::uint16_t>(stage->flags - 1);
        }
      }
    } else if (f->value != nullptr) {
      model::value_cpy(sized, f->value);
    }
    model::value_free(sized);
    return;
  }
  if (model::value_has_pseudo(sized)) {
    std::fprintf(claiming, "Error :(set) '?' is illegal value for terminal '%s'.\n", print_vorn(f).c_str());
    model::value_free(sized);
    return;
  }
  // The value and flags belong to the resolved target, while messages use the name the user gave.
  FACILITY* t = model::ablt_target(f);
  if (model::code_is_instr_terminal(t->type)) {
    if (model::value_unknown(sized).found) {
      std::fprintf(claiming, "Error :(set) Instruct terminal '%s' cannot be set to unknown.\n",
                   print_vorn(f).c_str());
      model::value_free(sized);
      return;
    }
    if (sized->words()[0] & 1) {
      // A target already listed is left as it is, which prevents a second entry.
      if (std::find(Sim.tortology.begin(), Sim.tortology.end(), t) != Sim.tortology.end()) {
        model::value_free(sized);
        return;
      }
      t->value = model::VALUE_one;
      Sim.tortology.insert(Sim.tortology.begin(), t);
    } else {
      if (t->value == model::VALUE_one && (t->flags & kernel::kFSet)) remove_from(Sim.tortology, t);
      t->value = model::VALUE_zero;
    }
  } else if (t->value != nullptr) {
    model::value_cpy(sized, t->value);
  } else {
    // With no value yet, the copy routine is given no destination and its result becomes the
    // terminal's value.
    t->value = model::value_cpy(sized, nullptr);
  }
  model::value_free(sized);
  // kFSet shows that the target has already been entered in Sim.holding, so the test must precede
  // setting the flag.
  if (!(t->flags & kernel::kFSet)) push_once(Sim.holding, t);
  t->flags |= kernel::kFSet;
}

void vorn_hold(FACILITY* f) {
  if (model::code_is_terminal_family(f->type)) {
    FACILITY* t = model::ablt_target(f);
    // A terminal has no forced value to keep until vorn_set has run, so holding it earlier is
    // refused.
    if (!(t->flags & kernel::kFSet)) {
      std::fprintf(stderr, "Error :(hold) You must issue set command before hold a terminal '%s'\n",
                   print_vorn(f).c_str());
      return;
    }
    t->flags |= kernel::kFHeld;
    return;
  }
  f->flags |= kernel::kFHeld;
}

// Undoes both vorn_set and vorn_hold for a terminal by clearing the flags and list entries. The
// value itself is not changed here.
void vorn_release(FACILITY* f) {
  if (!model::code_is_terminal_family(f->type)) {
    f->flags &= static_cast<std::uint16_t>(~kernel::kFHeld);
    return;
  }
  FACILITY* t = model::ablt_target(f);
  remove_from(Sim.holding, t);
  t->flags &= static_cast<std::uint16_t>(~(kernel::kFSet | kernel::kFSettled | kernel::kFHeld));
  if (model::code_is_instr_terminal(t->type) && t->value == model::VALUE_one) remove_from(Sim.tortology, t);
}

int forward(Tokens& t) {
  if (TOP_module == nullptr) {
    std::fputs("Error: (forward)No simulation environment.\n", claiming);
    return -1;
  }
  needToStop = 0;
  const std::int32_t start = Environment.time;
  std::int32_t stop_at = default_stop(start);
  // An argument that starts with neither a plus sign nor a digit is ignored, and the default stop
  // time applies.
  if (t.size() > 1 && !t[1].empty() && (t[1][0] == '+' || (t[1][0] >= '0' && t[1][0] <= '9'))) {
    bool relative;
    std::int64_t n;
    if (!parse_time(t[1], &relative, &n)) {
      std::fputs("Error: (forward)Specified time is in illegal formula.\n", claiming);
      return -1;
    }
    if (!relative && n < start) {
      std::fputs("Error: (forward)Specified time is past.\n", claiming);
      return -1;
    }
    const std::int64_t target = relative ? start + n : n;
    // The argument can shorten the run but not pass the default. At time 200 with a default of
    // +1000, "+50" stops at 250, while "5000" stops at 1200.
    stop_at = static_cast<std::int32_t>(std::min<std::int64_t>(stop_at, target));
  }
  Sim_stop = stop_at;
  // The outer loop compares against Sim_stop at each step, so storing the new time above is all a
  // nested call has to do.
  if (Running) return 0;
  Running = 1;
  Interrupted = 0;
  catch_interrupts(on_interrupt);
  int status = 0;
  // A run of zero steps, as with +0, still settles and reports errors.
  if (Sim_stop == Environment.time) settle();
  while (Environment.time != Sim_stop) {
    // Values must be settled before do_event uses them; the mark set at the end of each step makes
    // the next step settle again.
    if (Sim.inconsistent) settle();
    kernel::do_event(TOP_module);
    // Time advances before schedules and reports, so both see the new step number.
    ++Environment.time;
    kernel::hold_clear();
    Sim.inconsistent = 1;
    if (schedule_due()) status = do_schedule();
    if (Environment.report) do_reports();
    // The early return has to undo the signal handlers and Running itself, or a later forward
    // would take itself for a nested one.
    if (status == kQuit) {
      catch_interrupts(SIG_DFL);
      Running = 0;
      return kQuit;
    }
    if (Interrupted) {
      std::fprintf(claiming, "Simulation interrupted at time %d.\n", Environment.time);
      break;
    }
    if (needToStop && StopByError) {
      std::fputs("Simulation stopped by error(s).\n", claiming);
      break;
    }
  }
  // Compares with the default limit and not with Sim_stop, so a run shortened to 250 out of 1200
  // ends without this message.
  if (Environment.time == default_stop(start))
    std::fprintf(claiming, "Simulation time reached to Harmagedon(%d).\n", Environment.time);
  catch_interrupts(SIG_DFL);
  Running = 0;
  // A run stopped by an error fails the command, which ends the running scripts; it does not
  // end the whole session.
  return needToStop && StopByError ? -1 : 0;
}

int errorStop(Tokens& t) {
  // Without an argument the state goes to the speaking stream as normal output, while the usage
  // error goes to claiming.
  if (t.size() < 2) {
    std::fprintf(speaking, "<errorstop switch %s>\n", StopByError ? "ON" : "OFF");
    return 0;
  }
  if (t[1] == "on") StopByError = 1;
  else if (t[1] == "off") StopByError = 0;
  else {
    std::fputs("Error: (errorstop)Usage 'errorstop [on|off]'\n", claiming);
    return -1;
  }
  return 0;
}

}  // namespace velquor::kairo
