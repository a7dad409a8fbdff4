// The fatal-error exit that every part of lorin uses.
#pragma once

namespace velquor::lorin {

// "[Error!!] %s\n" on standard error, then the end of the program with status 1.
[[noreturn]] void report_error(const char* message);

// Ends the program with status 1 after a fatal message has been printed. In an interactive
// session (commands typed at a terminal) the running command is abandoned instead: the
// network is emptied and the prompt returns.
[[noreturn]] void end_program();

// Thrown by end_program in an interactive session; caught by the command loop only.
struct CommandAbandoned {};

// While set, reaching the CPU-time limit in the checks of the long computations throws
// LimitReached instead of ending the program: the caller holds a whole network and keeps it.
extern bool limit_throws;
struct LimitReached {};

// Set while the top command loop reads commands from a terminal.
extern bool interactive_session;

}  // namespace velquor::lorin
