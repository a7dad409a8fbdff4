// The simulation commands of the shell: fwd, and the forcing commands set, hold, release,
// memset and memclr.
#include "sim/kernel/sim_commands.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>

#include "sim/kernel/commands.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/model_commands.h"
#include "sim/kernel/monitors.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/report_commands.h"
#include "sim/kernel/schedules.h"
#include "sim/kernel/settings.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/status_files.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/model/classes.h"
#include "sim/model/design.h"
#include "sim/model/literals.h"
#include "sim/model/memory.h"
#include "sim/model/value_ops.h"
#include "sim/model/value_print.h"

namespace velquor::kernel {

namespace {

constexpr std::uint32_t kTimeMax = std::numeric_limits<std::uint32_t>::max();

// Saturates instead of wrapping. The test subtracts from the maximum, so it cannot overflow
// itself: 10 below the maximum, adding 20 gives the maximum.
std::uint32_t time_plus(std::uint32_t now, std::uint32_t n) {
  return n > kTimeMax - now ? kTimeMax : now + n;
}

// Only sets a flag; cmd_fwd tests it between steps, so a step that has begun is finished.
void interrupt(int) { Sim_interrupt = 1; }

// The design as expressions see it: values and states of this step, brought up to date first,
// and what the step will commit.
class KernelView final : public model::ModelView {
 public:
  void refresh() override { sim_refresh_if_needed(); }
  model::ExprValue next(const FACILITY* f) override {
    refresh();
    model::ExprValue r;
    if (model::code_is_state_kind(f->type)) {
      r.record = pending_state(f);
      return r;
    }
    // A task's next value follows from its flags: generate gives one, terminate gives zero,
    // neither leaves the present value. Generate is tested first and wins when both are set.
    if (model::code_is_task(f->type)) {
      r.value = (f->flags & kFGenerate) ? model::VALUE_one
                : (f->flags & kFTerminate) ? model::VALUE_zero
                                           : f->value;
      return r;
    }
    // pending_value may answer with the local scratch, which ends with this call, so the result
    // carries its own copy. With nothing pending, the copy is of the present value.
    VALUE scratch;
    const VALUE* v = pending_value(f, scratch);
    if (v == nullptr) v = f->value;
    if (v != nullptr) {
      r.owned = model::value_cpy(v, nullptr);
      r.value = r.owned;
    }
    return r;
  }
  // What counts as a write depends on the kind: a generate or terminate flag for a task, the
  // written flag of the ablt_target facility for a terminal, never for a state, and a pending
  // write for the rest.
  bool writing(const FACILITY* f) override {
    refresh();
    if (model::code_is_task(f->type)) return (f->flags & (kFGenerate | kFTerminate)) != 0;
    if (model::code_is_terminal_family(f->type)) return (model::ablt_target(f)->flags & kFWritten) != 0;
    if (f->type == model::kCodeState) return false;
    return write_pending(f);
  }
  // A segment's state is held by its parent, so that is where the state is read. With no state at
  // all, a stage counts as staying and a segment does not. A state whose parent is a segment makes
  // that segment stay, but not the stage around it.
  bool staying(const FACILITY* f, bool after_step) override {
    if (after_step) refresh();
    const FACILITY* stage = f->type == model::kCodeSegment ? f->parent : f;
    const FACILITY* s = after_step ? pending_state(stage) : stage->state;
    if (f->type == model::kCodeSegment) return s != nullptr && s->parent == f;
    return s == nullptr || s->parent == stage;
  }
  bool starting(const FACILITY* f) override { return task_flag(f, kFGenerate); }
  bool ending(const FACILITY* f) override { return task_flag(f, kFTerminate); }
  // Starts from the count in the low four flag bits, adds the tasks about to start and takes off
  // the running ones about to end. A count of 2 with one of each stays 2. Held tasks are left out,
  // and a negative result becomes 0.
  std::uint32_t ntasks(const FACILITY* f) override {
    refresh();
    int n = f->flags & 0x000F;
    for (const FACILITY* m = f->members; m != nullptr; m = m->next) {
      if (!model::code_is_task(m->type) || (m->flags & kFHeld)) continue;
      if ((m->flags & kFGenerate) && m->value != model::VALUE_one) ++n;
      if ((m->flags & kFTerminate) && m->value == model::VALUE_one) --n;
    }
    return static_cast<std::uint32_t>(n < 0 ? 0 : n);
  }
  VALUE* mem_next(const FACILITY* f, std::uint32_t address) override {
    refresh();
    // The pending word may lie in the local scratch, so a copy is returned. Without a pending word
    // the base class answers.
    VALUE scratch;
    if (const VALUE* v = pending_word(f, address, scratch))
      return model::value_cpy(v, nullptr);
    return ModelView::mem_next(f, address);
  }
  bool mwriting(const FACILITY* f, const VALUE* pattern) override {
    refresh();
    return address_pending(f, pattern);
  }

 private:
  // For anything other than a task, one flagged task among the direct members is enough; deeper
  // levels are not searched.
  bool task_flag(const FACILITY* f, std::uint16_t flag) {
    refresh();
    if (model::code_is_task(f->type)) return (f->flags & flag) != 0;
    for (const FACILITY* m = f->members; m != nullptr; m = m->next)
      if (model::code_is_task(m->type) && (m->flags & flag)) return true;
    return false;
  }
};

class KernelHooks final : public ShellHooks {
 public:
  model::DesignView* design_view() override { return &view_; }
  void schedule_clear() override { sch_clr(Environment.time); }
  MonitorStatus monitor_status() override { return Mon_stat; }
  InstallResources install_resources() override { return installed_resources(); }

 private:
  // Part of the hooks object, so the pointer that design_view hands out is good for as long as the
  // hooks are.
  KernelView view_;
};

bool is_stage_kind(std::uint16_t c) { return c == model::kCodeStage || c == model::kCodeSegment; }

FACILITY* lookup(const std::string& name) { return model::vorn_get(name, nullptr); }

int set_state(FACILITY* f, const std::string& word) {
  FACILITY* g = f->type == model::kCodeSegment ? f->parent : f;
  FACILITY* named = word.empty() ? nullptr : lookup(word);
  // An empty word clears the state, and so does the stage's own name when the stage has no initial
  // state.
  if (word.empty() || (named == g && g->init_state == nullptr)) {
    vorn_set(f, nullptr, nullptr);
    Sim.inconsistent = 1;
    return 0;
  }
  if (named == nullptr || named->type != model::kCodeState) {
    // A state is also found by its name inside the stage.
    named = model::member_named(g, word);
    // Segments are searched only when the stage has no member of that name, and the first match in
    // member order is taken. A member that is not a state therefore hides a state of the same name
    // inside a segment.
    if (named == nullptr) {
      for (FACILITY* m = g->members; m != nullptr && named == nullptr; m = m->next)
        if (m->type == model::kCodeSegment) named = model::member_named(m, word);
    }
    if (named == nullptr || named->type != model::kCodeState)
      return error_print("I01", 200, "'%s' is unknown state.\n", word.c_str());
  }
  // The first lookup is not limited to this stage, so a state belonging to another stage can get
  // this far and is refused here.
  if (model::vorn_get_stage(named) != g)
    return error_print("I04", 200, "'%s' is illegal state for '%s'.\n", word.c_str(), vorn_name(f));
  vorn_set(f, nullptr, named);
  Sim.inconsistent = 1;
  return 0;
}

void print_set() {
  for (FACILITY* f : Sim.holding) {
    const std::string bits = f->value != nullptr ? model::print_bits_binary(f->value) : "";
    std::fprintf(speaking, "%s %s %%B%s ;\n", Command.c_str(), vorn_name(f), bits.c_str());
  }
}

// Sim.holding can also contain facilities without the held flag. Those are filtered out here,
// while print_set lists the whole of it.
void print_hold() {
  for (FACILITY* f : Sim.holding)
    if (f->flags & kFHeld) std::fprintf(speaking, "%s %s ;\n", Command.c_str(), vorn_name(f));
  for (FACILITY* f : Sim.holding_r) std::fprintf(speaking, "%s %s ;\n", Command.c_str(), vorn_name(f));
}

// The memory named by a command's first argument, or null after the message.
FACILITY* memory_arg(const std::string& name, int* status) {
  // A null return always comes with *status set from the message; on success *status is left
  // alone.
  FACILITY* m = lookup(name);
  if (m == nullptr) {
    *status = error_print("I01", 200, "'%s' is unknown facility.\n", name.c_str());
  } else if (!model::code_is_memory(m->type)) {
    *status = error_print("I02", 200, "'%s' is illegal facility for %s.\n", name.c_str(), Command.c_str());
    m = nullptr;
  }
  return m;
}

bool read_int(const std::string& word, std::uint32_t* out) {
  const std::uint32_t* v = model::get_int(word.c_str());
  if (v == nullptr) return false;
  *out = *v;
  return true;
}

// The monitors after a step: 2 when some monitor is true, 1 when none is true but some are
// unknown, else 0. Their evaluation's own status is raised into `status`.
int monitors_after_step(int* status) {
  *status = std::max(*status, mon_check());
  // MonitorStatus numbers False 0, Unknown 1 and True 2, so the cast yields the codes that cmd_fwd
  // tests. It is read after mon_check has run.
  return static_cast<int>(Mon_stat);
}

// The refresh the monitors ask for: a refreshed design is checked again.
int refresh_for_monitors() {
  if (!Sim.inconsistent) return 0;
  mon_changed();
  return sim_refresh();
}

// A loaded status file or a changed force leaves the design to be refreshed before use.
void mark_inconsistent() { Sim.inconsistent = 1; }

}  // namespace

// Steps the design until the target time, the stop time, an interrupt, a true monitor or a status
// at break level. `now` refers to Environment.time itself, so each advance is seen at once by the
// reports, schedules and monitors. The stop time limits the run even when the argument names a
// later target.
int cmd_fwd(Tokens& t) {
  if (TOP_module == nullptr) return error_print("I00", 200, "No simulation environment.\n");
  std::uint32_t& now = Environment.time;
  const auto stop = static_cast<std::uint32_t>(Environment.stop_time);
  // A relative stop is measured from the start of this run: at time 50 with a stop of 1000, the
  // limit is 1050, and "fwd +20" has the target 70.
  const std::uint32_t harmagedon = Environment.stop_relative ? time_plus(now, stop) : stop;
  std::uint32_t target = harmagedon;
  if (t.size() >= 2) {
    const TimeArg a = get_time(t);
    if (!a.ok)
      return error_print("U00", 200, "Usage: %s [ [+]<time-integer> | [+] <time-expression> ].\n",
                         Command.c_str());
    if (a.sign > 0) {
      target = time_plus(now, a.value);
    } else {
      if (a.value < now)
        return error_print("U02", 200, "Specified time(%d) is past.\n", static_cast<int>(a.value));
      target = a.value;
    }
  }
  // With no time to cover, the design is only brought up to date; no step, schedule or monitor
  // check runs.
  if (target == now) return sim_refresh();
  // Sim.running is set for the whole loop, so a fwd issued from inside a step, as by a scheduled
  // command, returns here without moving the time.
  if (Sim.running) return 0;

  Sim.running = 1;
  // Cleared so that a signal from before this run does not end it at the first step.
  Sim_interrupt = 0;
  struct sigaction sa {}, old_int {}, old_quit {};
  sa.sa_handler = interrupt;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets a system call cut short by the signal resume, so output is not lost to it. The
  // previous handlers are saved here and put back after the loop.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &old_int);
  sigaction(SIGQUIT, &sa, &old_quit);

  // Read once, so a scheduled command that changes the break severity affects the next fwd and not
  // this one.
  const int brk = Environment.break_severity;
  int status = 0;
  bool monitor_stop = false;
  // Skips the loop when an absolute stop time has already been reached or passed.
  if (now < harmagedon) {
    while (now < target) {
      if (Sim_interrupt) break;
      // Changes made since the last refresh must be worked out before the reports print and
      // do_event commits them. The break test follows, so a failing refresh ends the run without
      // advancing the time.
      if (Sim.inconsistent) status = std::max(status, sim_refresh());
      if (status >= brk) break;
      if (Environment.report_switch) report_lines_print();
      do_event(Sim.top);
      Sim.inconsistent = 1;
      // The time moves after do_event and before do_schedule, which runs the entries of the
      // current time. Advancing later would run the entries of the old time instead.
      now = now + 1;
      hold_clear();
      status = std::max(status, do_schedule());
      if (Environment.monitor_switch) {
        const int m = monitors_after_step(&status);
        if (m == 2) {
          monitor_stop = true;
        } else if (m == 1) {
          // An unknown monitor does not leave the loop here. Its status is raised into `status`
          // and meets the break test in the next round.
          status = std::max(status, error_print("E21", 200, "Following monitor conditions are unknown.\n"));
          mon_error(MonitorStatus::Unknown);
        }
      }
      if (monitor_stop || now >= harmagedon) break;
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  Sim.running = 0;

  // More than one stop message can apply: a plain fwd has the stop time as its target, so reaching
  // it prints both F90 and F92. A monitor stop returns before the messages that come after it.
  if (now == target) status = std::min(status, error_print("F90", 0, "Simulation Stopped.\n"));
  if (monitor_stop) {
    status = std::min(status, error_print("F91", 1, "Stopped by the following monitor condition(s).\n"));
    mon_error(MonitorStatus::True);
    return status;
  }
  if (now == harmagedon) status = std::min(status, error_print("F92", 200, "Stopped by Harmagedon.\n"));
  if (Sim_interrupt) status = std::min(status, error_print("X10", 200, "Stopped by interruption.\n"));
  if (status >= brk) status = std::min(status, error_print("F93", 200, "Stopped by break level error.\n"));
  return status;
}

int cmd_set(Tokens& t) {
  if (t.size() < 2) {
    print_set();
    return 0;
  }
  FACILITY* f = lookup(t[1]);
  if (f == nullptr) return error_print("I01", 200, "'%s' is unknown facility.\n", t[1].c_str());
  const std::uint16_t c = f->type;
  // States and memories are refused here; a stage or its segment passes and is given a state by
  // name instead of a bit value.
  if ((c & 0xF000) != 0x8000 || c == model::kCodeState || model::code_is_memory(c))
    return error_print("I02", 200, "'%s' is illegal facility for %s.\n", t[1].c_str(), Command.c_str());
  if (t.size() < 3) return error_print("U00", 200, "Usage: %s <facility> <value>.\n", Command.c_str());
  if (is_stage_kind(c)) return set_state(f, t[2]);
  VALUE* v = model::get_bits_printed(t[2].c_str());
  if (v == nullptr) return error_print("I04", 200, "'%s' is illegal value.\n", t[2].c_str());
  vorn_set(f, v);
  // The parsed value belongs to this handler and is freed once vorn_set has used it.
  model::value_free(v);
  Sim.inconsistent = 1;
  return 0;
}

int cmd_hold(Tokens& t) {
  if (t.size() < 2) {
    print_hold();
    return 0;
  }
  int status = 0;
  // The loop goes on up to status 199 and stops from 200. If the second of three names gives 200,
  // the first stays held and the third is not tried.
  for (std::size_t i = 1; i < t.size() && status <= 199; ++i) {
    FACILITY* f = lookup(t[i]);
    int s;
    if (f == nullptr) s = error_print("I01", 200, "'%s' is unknown facility.\n", t[i].c_str());
    else if ((f->type & 0xF000) != 0x8000)
      s = error_print("I02", 200, "'%s' is illegal facility for %s.\n", t[i].c_str(), Command.c_str());
    else s = vorn_hold(f);
    status = std::max(status, s);
  }
  return status;
}

int cmd_release(Tokens& t) {
  int status = 0;
  for (std::size_t i = 1; i < t.size() && status <= 199; ++i) {
    FACILITY* f = lookup(t[i]);
    int s = f == nullptr ? error_print("I01", 200, "'%s' is unknown facility.\n", t[i].c_str()) : vorn_release(f);
    Sim.inconsistent = 1;
    status = std::max(status, s);
  }
  return 0;
}

int cmd_memset(Tokens& t) {
  if (t.size() < 3) return error_print("U00", 200, "Usage: %s <memory> <start> {<value>}*.\n", Command.c_str());
  int status = 0;
  FACILITY* m = memory_arg(t[1], &status);
  if (m == nullptr) return status;
  std::uint32_t start;
  if (!read_int(t[2], &start)) return error_print("U03", 200, "'%s' is illegal address specification.\n", t[2].c_str());
  const std::uint64_t n = t.size() - 3;
  if (n == 0) return 0;
  // The whole range is checked before anything is written. With length 256, start 254 and three
  // values, 257 is above 256 and nothing changes. The 64-bit sum cannot wrap for a large start.
  if (start >= m->length || start + n > m->length)
    return error_print("I03", 200, "Address exception from %d to %d.\n", static_cast<int>(start),
                       static_cast<int>(start + n - 1));
  model::mem_allocate(m, start, static_cast<std::uint32_t>(start + n - 1));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::string& word = t[3 + i];
    VALUE* v = model::get_bits_printed(word.c_str());
    // An illegal value leaves its own word untouched while the later values still go to their own
    // addresses. The status returned is that of the last such message.
    if (v == nullptr) {
      status = error_print("I04", 200, "'%s' is illegal value.\n", word.c_str());
      continue;
    }
    VALUE w;
    // Takes bits width-1 down to 0, so the word stored matches the memory's width whatever the
    // length of the value typed.
    model::vorn_pickup(v, m->width - 1, 0, &w);
    model::value_free(v);
    model::mem_update(m, static_cast<std::uint32_t>(start + i), &w);
    Sim.inconsistent = 1;
  }
  return status;
}

int cmd_memclr(Tokens& t) {
  if (t.size() < 5) {
    // With too few words, a wrong memory name is reported in preference to the usage message.
    if (t.size() >= 2) {
      int status = 0;
      if (memory_arg(t[1], &status) == nullptr) return status;
    }
    return error_print("U00", 200, "Usage: %s <memory> <start> <end> <value>.\n", Command.c_str());
  }
  int status = 0;
  FACILITY* m = memory_arg(t[1], &status);
  if (m == nullptr) return status;
  std::uint32_t start;
  if (!read_int(t[2], &start)) return error_print("U03", 200, "'%s' is illegal address specification.\n", t[2].c_str());
  std::string e = t[3];
  int sign = 0;
  // A signed end is a distance from the start: start 100 with "+15" covers 100 to 115, and "-10"
  // gives 90, swapped below into 90 to 100.
  if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
    sign = e[0] == '+' ? 1 : -1;
    e.erase(0, 1);
  }
  std::uint32_t n;
  if (!read_int(e, &n)) return error_print("U03", 200, "'%s' is illegal address specification.\n", t[3].c_str());
  // Signed 64-bit arithmetic keeps an end below zero visible: start 5 with "-8" gives -3, which
  // the swap moves into `from` and the range check refuses.
  std::int64_t end = sign == 0 ? n : static_cast<std::int64_t>(start) + sign * static_cast<std::int64_t>(n);
  std::int64_t from = start;
  if (from > end) std::swap(from, end);
  if (from < 0 || from >= m->length || end >= m->length)
    return error_print("I03", 200, "Address exception from %d to %d.\n", static_cast<int>(from), static_cast<int>(end));
  VALUE* v = model::get_bits_printed(t[4].c_str());
  if (v == nullptr) return error_print("I04", 200, "'%s' is illegal value.\n", t[4].c_str());
  VALUE w;
  model::vorn_pickup(v, m->width - 1, 0, &w);
  model::value_free(v);
  model::mem_clear(m, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(end), &w);
  Sim.inconsistent = 1;
  return 0;
}

// Connects the simulator to the shell and registers the handlers. The host callbacks read the
// globals on every call, so later changes of the time, the trace switch or the speak stream are
// picked up.
void sim_commands_init() {
  SimHost host;
  host.time = [] { return Environment.time; };
  host.trace = [] { return static_cast<int>(Trace); };
  host.trace_switch = &Trace;
  host.speak = [] { return speaking; };
  host.request_on = [] { return Environment.request_switch != 0; };
  host.request = request_value;
  sim_set_host(host);
  // Static because set_shell_hooks keeps only the pointer, and the hooks are used long after this
  // function returns.
  static KernelHooks hooks;
  set_shell_hooks(&hooks);
  set_monitor_refresh_hook(refresh_for_monitors);
  set_status_loaded_hook(mark_inconsistent);
  set_command_handler("fwd", cmd_fwd);
  set_command_handler("set", cmd_set);
  set_command_handler("hold", cmd_hold);
  set_command_handler("release", cmd_release);
  set_command_handler("memset", cmd_memset);
  set_command_handler("memclr", cmd_memclr);
  report_commands_init();
}

}  // namespace velquor::kernel
