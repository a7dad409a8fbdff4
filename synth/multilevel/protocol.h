// The multi_level builtin: the commands through which the synthesis program builds a network,
// has it optimized and reads it back (calling protocol in synth_builtins.h).
#pragma once

#include <string>

namespace velquor::multilevel {

int blt_multi_level();

// The running program's name, for the messages that name it.
const std::string& program_name();
void set_program_name(const std::string& name);

// Refuses the call: a line saying why on standard error (when `why` is not empty), the crash
// line on standard output and the engine's abort of the run.
[[noreturn]] void multi_level_crash(const char* why);

}  // namespace velquor::multilevel
