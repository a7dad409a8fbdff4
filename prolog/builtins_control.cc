/*
 * Lets a running program end its run, cut, switch tracing, and read the date, the user and the
 * option switches. The quit and trace builtins only set shared flags and return, leaving the
 * effect to the code that reads them. The others decode arguments one at a time and check each
 * before using it.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/toplevel.h"
#include "runtime/stamp_time.h"

namespace velquor::prolog {

// Trace modes print nothing beyond their start line; the driver switches them off after a run.
int trace_flg = 0;
// Set to stdout and back to null together with trace_flg.
std::FILE* trace_fp = nullptr;
int tracet_flg = 0;
// Meaningful only while tracet_flg is 1; blt_notracet leaves the old value in place.
std::uint32_t goal_glbal_base_at_tracet = 0;

int blt_quit() {
  TRANS_quit = 1;
  return 0;
}

int blt_break() {
  TRANS_quit = 1;
  TRANS_break = 1;
  return 0;
}

int blt_cut() {
  goal_arg_link();
  if (!arg_is_int()) arg_mismatch("cut");
  nest_cut(goal_arg);
  return 0;
}

int blt_trace() {
  // A second trace fails and does not repeat the start line.
  if (trace_flg) return 1;
  trace_flg = 1;
  trace_fp = stdout;
  std::fputs("****TRACE MODE START***\n", stdout);
  return 0;
}

int blt_notrace() {
  trace_flg = 0;
  trace_fp = nullptr;
  return 0;
}

int blt_tracet() {
  tracet_flg = 1;
  goal_glbal_base_at_tracet = goal_glbal_base;
  return 0;
}

int blt_notracet() {
  tracet_flg = 0;
  return 0;
}

int blt_time() {
  // Files stamped with this date are reproducible under SOURCE_DATE_EPOCH.
  const std::time_t now = runtime::stamp_time();
  std::tm local{};
  localtime_r(&now, &local);
  const char* user = std::getenv("LOGNAME");
  if (user == nullptr) user = "nanasi";

  goal_arg_link();
  if (!arg_is_unbound()) arg_mismatch("time");
  // Each result is bound before the next argument is decoded, so a variable passed twice is
  // already an integer the second time and the goal fails. tm_year counts from 1900 and tm_mon
  // from 0.
  bind_int(static_cast<std::uint32_t>(local.tm_year + 1900));
  goal_arg_next();
  if (!arg_is_unbound()) return 1;
  bind_int(static_cast<std::uint32_t>(local.tm_mon + 1));
  goal_arg_next();
  if (!arg_is_unbound()) return 1;
  bind_int(static_cast<std::uint32_t>(local.tm_mday));
  goal_arg_next();
  if (!arg_is_unbound()) return 1;
  bind_atom(atom_value(user, 0));
  return 0;
}

int blt_switch_set() {
  goal_arg_link();
  if (!arg_is_atom()) arg_mismatch("switch_set");
  // Kept because decoding the next argument overwrites goal_arg.
  const std::uint32_t name = goal_arg;
  goal_arg_next();
  if (!arg_is_atom()) arg_mismatch("switch_set");
  const std::string kind = atom_name(goal_arg);
  goal_arg_next();
  // Only the 13 slots of the option vector exist.
  if (!arg_is_int() || goal_arg >= static_cast<std::uint32_t>(kOptionSwitches))
    arg_mismatch("switch_set");
  const OptionSwitch& slot = c_p_matrix[goal_arg];
  if (kind == "atom") {
    // An empty slot leaves the atom's global value as it was, and the goal still succeeds.
    if (slot.kind != OptionSwitch::kNone)
      atom_global_set(name, make_word(kTagAtom, atom_value(slot.text.c_str(), 0)), 0);
  } else if (kind == "int") {
    if (slot.kind != OptionSwitch::kNone)
      atom_global_set(name, make_word(kTagInt, slot.number), 0);
  } else {
    arg_mismatch("switch_set");
  }
  return 0;
}

}  // namespace velquor::prolog
