// Child processes: a program started from an argument vector, optionally joined to us by a
// pipe on its standard input and/or output, and waited for by its pid.
//
// Every descriptor we open carries close-on-exec, and the child gets exactly three standard
// descriptors: a pipe end or file of ours never stays open in a child (a reader waiting for a
// pipe's end of file would otherwise wait for ever). SIGCHLD is never ignored here; each
// child is collected by its own pid.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velquor::runtime {

// Standard descriptor settings of a child, besides an open descriptor of ours.
inline constexpr int kChildInherit = -1;  // the child shares our own descriptor
inline constexpr int kChildPipe = -2;     // a new pipe between us and the child

struct ChildLaunch {
  // argv[0] is the program: a path when it holds a "/", else a name looked up on PATH.
  std::vector<std::string> argv;
  int stdin_fd = kChildInherit;
  int stdout_fd = kChildInherit;
  int stderr_fd = kChildInherit;
  // When the program cannot be started, the child writes this text followed by the error
  // number and a newline on `failure_fd` (nothing when the text is empty), and ends with
  // `failure_status`. The text is made before the child exists: the child may only use
  // async-signal-safe calls.
  std::string failure_prefix;
  int failure_fd = 2;
  int failure_status = 127;
};

struct Child {
  pid_t pid = -1;       // -1 when no child was made (errno-style code in `error`)
  int to_child = -1;    // our end of the pipe into its standard input (kChildPipe)
  int from_child = -1;  // our end of the pipe from its standard output (kChildPipe)
  int error = 0;        // why no child was made
  int exec_error = 0;   // the child exists but could not start the program (it has ended)
};

// Starts the child. SIGINT, SIGQUIT and SIGPIPE get their default action in it and no signal
// is blocked there. Our stdio buffers are not flushed: callers flush what the child's output
// must follow.
Child start_child(const ChildLaunch& launch);

// The argument vector that runs a user's own command line: "/bin/sh -c line"; an empty line
// starts the interactive shell named by SHELL (else sh) without arguments. Only for command
// lines the user typed: a program we start by name gets an argument vector of its own.
std::vector<std::string> shell_line(const std::string& line);

// Waits for the child and returns its wait status; -1 when there is no such child.
int wait_child(pid_t pid);

// Runs the user's own command line through "/bin/sh -c" in the foreground and waits for it;
// an empty line runs nothing and returns 0. While it runs we ignore SIGINT and SIGQUIT, so
// that a key meant for the command does not end the session. Returns the wait status, or -1
// when the shell could not be started. Flushes our standard output and error first.
int run_shell_command(const std::string& line);

// Shows a file page by page: through the pager `more` (the file on its standard input) when
// our standard output is a terminal, else, or when the pager cannot be started, by copying it
// to standard output. A file that cannot be opened shows nothing.
void page_file(const std::string& path);

// `text` quoted for a shell line: in single quotes, a quote written as '\''. Names from a
// design pass through it before they join a user's command line.
std::string shell_quote(const std::string& text);

}  // namespace velquor::runtime
