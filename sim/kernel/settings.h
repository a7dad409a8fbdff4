// Commands over the shell's settings: severities, verbose, status, time and stop, position
// and mark, sleep and the per-message severity overrides.
#pragma once

#include <cstdint>
#include <string>

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// A severity word: E 200, F 300, I 1, W 100 (first letter, either case), else an integer
// literal; -1 for anything else.
int32_t get_severity(const std::string& word);

// A time argument (the words after the command word): "-" n, "-n", "+" n, "+n" or n.
struct TimeArg {
  bool ok = false;
  int sign = 0;  // -1, +1, or 0 for a plain value
  uint32_t value = 0;
};
TimeArg get_time(const Tokens& t);

int cmd_severity(Tokens& t);  // break, message, abort
int cmd_verbose(Tokens& t);
int cmd_status(Tokens& t);
int cmd_time(Tokens& t);
int cmd_stop(Tokens& t);
int cmd_move(Tokens& t);  // move, marker
int cmd_sleep(Tokens& t);
int cmd_setsvrt(Tokens& t);
int cmd_getsvrt(Tokens& t);

}  // namespace velquor::kernel
