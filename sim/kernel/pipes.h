// Shell commands joined to kairo2 by a pipe: "|command" input levels and output streams.
#pragma once

#include <sys/types.h>

#include <string>

namespace velquor::kernel {

// Header text of the X11 line a child prints when its program cannot be started, made before
// the child exists under the user's overrides and message severity; empty when the line is
// suppressed.
std::string x11_header();

// Runs `command` through /bin/sh -c (an empty command runs $SHELL, else sh, without
// arguments) with standard input `input_fd` and returns the read end of a pipe from its
// standard output, or -1 after an X11 message. The child is registered with ux_cat.
int uxcmd0(pid_t* child, const char* command, int input_fd);
// The same with standard output `output_fd`, returning the write end of a pipe into its
// standard input.
int uxcmd1(pid_t* child, const char* command, int output_fd);

}  // namespace velquor::kernel
