// Entry of kairo2: banner, signal handlers, command tables, the rc file and standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace velquor::kernel {

// Runs the shell and ends the process with its last status.
[[noreturn]] void startup(int argc, char** argv);
// Prints the good-bye text on a terminal and exits with `status` (255 when larger).
[[noreturn]] void farewel(int32_t status);

// Installs the shell's signal handlers (fatal signals, SIGINT/SIGQUIT at the prompt, SIGUSR1
// for exhausted memory).
void install_signal_handlers();

// Prints X99 with the allocator's figures and exits with 255.
[[noreturn]] void lack_of_memory();

}  // namespace velquor::kernel
