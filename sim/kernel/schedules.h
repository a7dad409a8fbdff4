// Schedules: command strings catalogued under a tag for a simulation time, given absolutely,
// relative to the current time, or drawn from a random generator. fwd runs the entries of each
// new time right after the time advances; the time command drops the entries it skips.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

struct ScheduleEntry {
  std::string tag;
  Tokens words;  // the command string and its arguments; may be empty
};

// Time slots in ascending time order; the entries of a slot in insertion order. A slot
// exists only while it holds an entry.
struct ScheduleList {
  std::map<uint32_t, std::vector<ScheduleEntry>> slots;
};

// For fwd, right after the time advance: drops the slots before the current time, then runs
// the entries of the current time in order (each as eval runs a string with arguments) and
// takes them off. Returns the highest status of the entries run, 0 when none ran.
int do_schedule();
// True while do_schedule runs an entry: a fwd started from a scheduled command returns at once.
bool schedule_running();
// Drops every slot whose time is below `t`; a negative `t` drops all. The time command calls
// it after changing the time.
void sch_clr(int64_t t);

int cmd_schedule(Tokens& t);
int cmd_sch_add(Tokens& t);
int cmd_sch_rmv(Tokens& t);
int cmd_sch_mv(Tokens& t);

// Puts the handlers of schedule, sch_add, sch_rmv and sch_mv in place.
void schedules_init();

}  // namespace velquor::kernel
