// Monitors: named one-bit conditions over the design that fwd checks after every step. When an
// enabled monitor is true the run stops and the true ones are listed; when none is true but
// some are unknown, a warning lists those and the run goes on. The last check's result is the
// MONSTAT variable.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "sim/kernel/shell_state.h"
#include "sim/kernel/tokens.h"
#include "sim/model/expr.h"

namespace velquor::kernel {

struct Monitor {
  bool on = true;
  std::string tag;
  model::ExprTree expression;  // its root holds the last result
};

// Newest first.
struct MonitorList {
  std::list<Monitor> monitors;
};

// The result of the last check: -1 not checked since the last refresh or change of the
// monitors, else a MonitorStatus.
extern int32_t Monitor_stat;
// The value of MONSTAT: updated by every check and by mon_stat.
extern MonitorStatus Mon_stat;

// For fwd, after a step: evaluates every enabled monitor unless nothing changed since the last
// check, and sets Monitor_stat and Mon_stat. Returns the highest status of the refresh and of
// the evaluations.
int mon_check();
// As a continuation of the message just printed: a tab, the tag of every enabled monitor whose
// result is `v` (True or Unknown; a monitor without a result counts as unknown), a newline.
void mon_error(MonitorStatus v);
// The design's state changed (a step, a refresh, a set): the next mon_check evaluates again.
void mon_changed();
// After an install into a submodule: expressions over the terminals it linked read the link
// records from now on.
void mon_relink();

// The simulator's refresh of an inconsistent design, run before monitors are evaluated; it
// returns a status. Null (the default) when there is nothing to refresh.
void set_monitor_refresh_hook(int (*refresh_if_inconsistent)());

int cmd_monitor(Tokens& t);
int cmd_mon_add(Tokens& t);
int cmd_mon_on(Tokens& t);  // mon_on, mon_off
int cmd_mon_rm(Tokens& t);  // mon_rmv
int cmd_mon_stat(Tokens& t);

// Drops every monitor (start-up, tests).
void monitors_clear();
// Puts the handlers of the monitor commands in place.
void monitors_init();

}  // namespace velquor::kernel
