// lorin's command table.
#pragma once

#include <string>

#include "logic/lorin/shell.h"

namespace velquor::lorin {

struct Shell {
  Source src;
  int level;  // supervisor level of the loop; unveil_expert changes it
};

enum class CommandResult { kDone, kBye, kNotCommand };

// Runs the command `word` when the loop's level allows it; kNotCommand for a script name.
CommandResult run_command(Shell& shell, const std::string& word);

// The supervisor level that a command word needs when `level` hides it (an expert command at
// level 0), else -1.
int hidden_command_level(const std::string& word, int level);

void print_version_banner(bool full);
void print_credits();

}  // namespace velquor::lorin
