// Shell commands joined to kairo2 by a pipe: "|command" input levels and output streams.
#pragma once

#include <sys/types.h>

#include <string>

#include "runtime/child_process.h"

namespace velquor::kernel {

// A child running the user's command line through the shell (see runtime::shell_line): one
// that cannot start its shell prints X11 on the claim stream and ends with 200. Flushes the
// speak and claim streams, whose descriptors the child may share.
runtime::ChildLaunch shell_child_launch(const std::string& command);

// Runs `command` through /bin/sh -c (an empty command runs $SHELL, else sh, without
// arguments) with standard input `input_fd` and returns the read end of a pipe from its
// standard output, or -1 after an X11 message. The child is registered with ux_cat.
int uxcmd0(pid_t* child, const char* command, int input_fd);
// The same with standard output `output_fd`, returning the write end of a pipe into its
// standard input.
int uxcmd1(pid_t* child, const char* command, int output_fd);

}  // namespace velquor::kernel
