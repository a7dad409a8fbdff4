// The read-evaluate loop of one input level, the control statuses and the if command.
#pragma once

#include <cstdint>

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// Control statuses of the loop (ordinary statuses are message severities, 0 to 300).
inline constexpr int32_t kStatusReplaced = 310;  // the level was replaced and already removed
inline constexpr int32_t kStatusLeave = 311;
inline constexpr int32_t kStatusElse = 312;
inline constexpr int32_t kStatusEndif = 313;
inline constexpr int32_t kStatusEnd = 314;
inline constexpr int32_t kStatusAbort = 315;

// Reads and runs the commands of the current level; with `run` 0 it reads and skips them,
// interpreting only if, else and endif.
int32_t do_cmd(int run);

// The if command (the loop calls it with its run flag).
int32_t cmd_if(Tokens& t, int run);
// Registered handlers of else and endif: they do nothing; the loop knows them by address.
int cmd_else(Tokens& t);
int cmd_endif(Tokens& t);
int cmd_if_handler(Tokens& t);
int cmd_leave(Tokens& t);

}  // namespace velquor::kernel
