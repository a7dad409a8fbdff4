/*
 * Keeps a list of tagged one-bit expressions and works out whether any of them is true. Commands
 * add, switch, remove and show monitors, while mon_check evaluates those that are on and combines
 * their results. The combined result is cached in Monitor_stat, so code that changes a monitor or
 * the values it reads must reset that to -1. Evaluation leaves each result inside its expression
 * tree, where the listing functions read it afterwards, so they depend on an evaluation having
 * come first.
 */
#include "sim/kernel/monitors.h"

#include <algorithm>
#include <cstdio>

#include "sim/kernel/commands.h"
#include "sim/kernel/expr_host.h"
#include "sim/kernel/messages.h"
#include "sim/model/activation.h"
#include "sim/model/facility.h"

namespace velquor::kernel {

// -1 means the monitors must be evaluated again; otherwise it holds a MonitorStatus as a number,
// so those values must not be negative.
int32_t Monitor_stat = -1;
MonitorStatus Mon_stat = MonitorStatus::False;

namespace {

MonitorList List;
int (*Refresh)() = nullptr;

// Each access also publishes the list through Environment.monitors, so the list should be reached
// through this function and not through List.
std::list<Monitor>& monitors() {
  Environment.monitors = &List;
  return List.monitors;
}

// With no hook set there is nothing to refresh and the status is 0.
int refresh() { return Refresh != nullptr ? Refresh() : 0; }

// A terminal that a later install linked is read through its link record, as when the
// expression is read after the install; its own value is no longer kept up to date.
void follow_links(model::EXPR_NODE* n) {
  if (n == nullptr) return;
  if (n->facility != nullptr) {
    const model::FACILITY* f = n->facility;
    // Facilities outside the terminal family keep their pointer.
    if (model::code_is_terminal_family(f->type)) n->facility = model::ablt_target(f);
  }
  for (auto& o : n->operands) follow_links(o.get());
}

// The last result of a monitor; a pseudo bit or no result counts as unknown.
MonitorStatus result_of(const Monitor& m) {
  const model::VALUE* v = m.expression != nullptr ? m.expression->value : nullptr;
  if (v == nullptr || v->width < 1) return MonitorStatus::Unknown;
  // Bit 0 carries the value and bit 16 marks it as not a plain 0 or 1. So 0x00000001 is true, 0 is
  // false, and 0x00010000 and 0x00010001 are both unknown. Higher bits of the word are masked off.
  const uint32_t w = v->words()[0] & 0x00010001u;
  if (w == 1u) return MonitorStatus::True;
  if (w == 0u) return MonitorStatus::False;
  return MonitorStatus::Unknown;
}

const char* result_text(MonitorStatus s) {
  switch (s) {
    case MonitorStatus::True: return "true\n";
    case MonitorStatus::False: return "false\n";
    case MonitorStatus::Unknown: break;
  }
  return "unknown\n";
}

std::list<Monitor>::iterator find_tag(const std::string& tag) {
  auto& list = monitors();
  return std::find_if(list.begin(), list.end(), [&](const Monitor& m) { return m.tag == tag; });
}

}  // namespace

void set_monitor_refresh_hook(int (*refresh_if_inconsistent)()) { Refresh = refresh_if_inconsistent; }

void mon_changed() { Monitor_stat = -1; }

// Called after each install. The cached result is dropped as well, since the expressions may now
// read other records.
void mon_relink() {
  for (Monitor& m : monitors()) follow_links(m.expression.get());
  Monitor_stat = -1;
}

void monitors_clear() {
  monitors().clear();
  Monitor_stat = -1;
  Mon_stat = MonitorStatus::False;
}

int mon_check() {
  // The refresh comes before the cache test, so its status is returned even when the cached result
  // stands, and a reset it causes is noticed.
  int status = refresh();
  if (Monitor_stat >= 0) return status;
  // True outranks unknown, and unknown outranks false: false, unknown, true gives true, and a
  // later unknown does not change that. With no monitor on, the result is false. The loop does not
  // stop at the first true one, so every active expression holds a fresh result for mon_error.
  Monitor_stat = static_cast<int32_t>(MonitorStatus::False);
  for (Monitor& m : monitors()) {
    if (!m.on) continue;
    status = std::max(status, model::expr_eval(shell_expr_host(), m.expression.get()));
    const MonitorStatus r = result_of(m);
    if (r == MonitorStatus::True)
      Monitor_stat = static_cast<int32_t>(MonitorStatus::True);
    else if (r == MonitorStatus::Unknown && Monitor_stat != static_cast<int32_t>(MonitorStatus::True))
      Monitor_stat = static_cast<int32_t>(MonitorStatus::Unknown);
  }
  Mon_stat = static_cast<MonitorStatus>(Monitor_stat);
  return status;
}

// Continues a message already begun with the tags of the active monitors whose result is v.
// Nothing is evaluated here, so mon_check must have run.
void mon_error(MonitorStatus v) {
  error_print_cont("\t");
  for (const Monitor& m : monitors())
    if (m.on && result_of(m) == v) error_print_cont(" %s", m.tag.c_str());
  error_print_cont("\n");
}

int cmd_monitor(Tokens& t) {
  if (t.size() < 2) {
    std::fputs(Environment.monitor_switch != 0 ? "monitor on ;\n" : "monitor off ;\n", speaking);
    return 0;
  }
  if (t[1] == "on" || t[1] == "off") {
    Environment.monitor_switch = t[1] == "on" ? 1 : 0;
    return 0;
  }
  if (t[1] != "do") return error_print("U00", 200, "Usage: %s [on|off|do]\n", Command.c_str());
  // Forces a new evaluation even if nothing was reported as changed.
  Monitor_stat = -1;
  const int status = mon_check();
  for (const Monitor& m : monitors()) {
    if (m.on)
      std::fprintf(speaking, "%s\t%s", m.tag.c_str(), result_text(result_of(m)));
    else
      std::fprintf(speaking, "%s\toff\n", m.tag.c_str());
  }
  return status;
}

int cmd_mon_add(Tokens& t) {
  if (t.size() == 1) {
    for (const Monitor& m : monitors()) {
      std::fprintf(speaking, "%s ", Command.c_str());
      put_string(speaking, m.tag);
      model::expr_print(shell_expr_host(), m.expression.get(), speaking);
      std::fputs(" ;\n", speaking);
    }
    return 0;
  }
  if (t.size() < 3) return error_print("U00", 200, "Usage: %s <tag> <expression>\n", Command.c_str());
  // Resetting before the parse is harmless if the command then fails: it costs one more
  // evaluation.
  Monitor_stat = -1;
  size_t pos = 2;
  // The parser says what is wrong (an unknown functor, a bad bit string); U05 follows.
  model::ExprTree tree = model::expr_read(shell_expr_host(), t, pos);
  // Words left over are an error too: if the parser stops at word 3 of 4, pos is 3 and the size is
  // 4.
  if (tree == nullptr || pos != t.size()) return error_print("U05", 200, "Illegal expression.\n");
  if (tree->kind != model::kExprValue || tree->width != 1)
    return error_print("U06", 200, "Monitor expression is not a predicate.\n");
  auto existing = find_tag(t[1]);
  if (existing != monitors().end()) {
    const int status = error_print("D01", 200, "'%s' is already defined.\n", t[1].c_str());
    // At the default severity a duplicate tag is refused. If an override lowers it below 200, the
    // new expression replaces the old one, and the monitor keeps its tag, on/off state and place
    // in the list.
    if (status >= 200) return status;
    existing->expression = std::move(tree);
    return 0;
  }
  // A new monitor starts switched on and goes to the front, so listings show the newest first.
  monitors().push_front(Monitor{true, t[1], std::move(tree)});
  return 0;
}

// Serves mon_on and mon_off, told apart by the command word. Without tags it lists the monitors in
// that state as commands that would set it again.
int cmd_mon_on(Tokens& t) {
  const bool on = t[0] == "mon_on";
  if (t.size() < 2) {
    for (const Monitor& m : monitors()) {
      if (m.on != on) continue;
      std::fprintf(speaking, "%s ", Command.c_str());
      put_string(speaking, m.tag);
      std::fputs(" ;\n", speaking);
    }
    return 0;
  }
  Monitor_stat = -1;
  int status = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    auto m = find_tag(t[i]);
    if (m == monitors().end()) {
      status = error_print("D00", 100, "'%s' is not cataloged.\n", t[i].c_str());
      if (status > 200) break;
    } else {
      m->on = on;
      // A found tag clears the status of an earlier unknown one, so the last tag handled decides
      // what is returned.
      status = 0;
    }
  }
  return status;
}

int cmd_mon_rm(Tokens& t) {
  Monitor_stat = -1;
  int status = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    auto m = find_tag(t[i]);
    if (m == monitors().end()) {
      status = error_print("D00", 1, "'%s' is not cataloged.\n", t[i].c_str());
    } else {
      // Erasing the entry also destroys the expression it owns.
      monitors().erase(m);
      status = 0;
    }
  }
  return status;
}

int cmd_mon_stat(Tokens& t) {
  if (t.size() < 2) {
    const int status = mon_check();
    std::fputs(result_text(Mon_stat), speaking);
    return status;
  }
  auto m = find_tag(t[1]);
  if (m == monitors().end()) return error_print("D00", 100, "'%s' is not cataloged.\n", t[1].c_str());
  // A monitor that is off is reported as such without being evaluated.
  if (!m->on) {
    std::fputs("off\n", speaking);
    return 0;
  }
  // A named monitor is evaluated on every request, after the refresh, without consulting
  // Monitor_stat.
  int status = refresh();
  status = std::max(status, model::expr_eval(shell_expr_host(), m->expression.get()));
  Mon_stat = result_of(*m);
  std::fputs(result_text(Mon_stat), speaking);
  return status;
}

void monitors_init() {
  set_command_handler("monitor", cmd_monitor);
  set_command_handler("mon_add", cmd_mon_add);
  set_command_handler("mon_on", cmd_mon_on);
  set_command_handler("mon_off", cmd_mon_on);
  set_command_handler("mon_rmv", cmd_mon_rm);
  set_command_handler("mon_stat", cmd_mon_stat);
}

}  // namespace velquor::kernel
