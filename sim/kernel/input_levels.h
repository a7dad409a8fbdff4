// The stack of input levels: the rc file, standard input, scripts, eval strings and pipes
// from shell commands. Only the innermost script file is open at any time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sim/kernel/input_stream.h"
#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// Input levels and if blocks nest by recursion of the command loop; past this depth a new
// level or block is refused (a script that runs itself would otherwise exhaust the stack).
// Every loop counts, also one that replaces its level (listenx, evalx): the replaced level's
// loop is still on the stack below it.
inline constexpr int kMaxNesting = 1000;
// True when one more command loop would pass kMaxNesting.
bool nesting_full();

// Counts one running command loop for as long as it lives.
class NestedLoop {
 public:
  NestedLoop();
  ~NestedLoop();
  NestedLoop(const NestedLoop&) = delete;
  NestedLoop& operator=(const NestedLoop&) = delete;
};
// Prints the refusal of a level or block past kMaxNesting and returns its status.
int32_t nesting_overflow(const char* what);

// Reads the rc file and standard input as input levels; returns the last status.
int32_t listen_init(int argc, char** argv);

// Argument n of the current level (0 is the script name or the eval string), null past
// the end; the number of argument nodes, the name included.
const char* get_arg(int n);
int get_argc();

// Reads the next command of the current level into `out` (empty for an empty command).
// Returns 0, or the status of the message about input that could not be read (a directory
// given as standard input), where the level's input ends.
int32_t read_command(Tokens& out);
// True when the current level reads a string or a stream that is not a terminal (where an
// error at the abort severity ends the level).
bool level_aborts();
// At the end of a stream level: forgets the end of file, so a terminal can be read again.
void clear_level_eof();

// Finds the script named `name` (script path, data directory) and runs it with the tokens
// from `first` on as its arguments, as a new level or in place of the current one.
int32_t listen_script(const Tokens& t, size_t first, bool replace);

// Runs `text` as an eval level on top of the current one (scheduled commands, tests); the
// last status afterwards.
int32_t eval_string(const std::string& text);

// Commands.
int cmd_listen(Tokens& t);  // listen, listenx
int cmd_eval(Tokens& t);    // eval, evalx
int cmd_shift(Tokens& t);

// Searches `name` in the directories of the variable `var` (":"-separated, an empty element
// meaning "."), or, when the variable is not set, in the working directory. Empty when
// nothing readable is found.
std::string path_get(const char* var, const std::string& name);

// Opens a file, or for "|command" a pipe from that command reading the current input (the
// child, registered with ux_cat, is stored in `child`, else -1). Null on failure.
std::unique_ptr<InStream> in_open(const std::string& path, pid_t* child);
// After a "|command" child read the current input: it goes on where the child stopped.
void resume_after_child();
// Around a child that shares kairo2's standard input: the child starts reading at the next
// unread command, and kairo2 goes on after whatever the child read (seekable input only).
void standard_input_to_child();
void standard_input_from_child();

// Drops every level (tests, and the end of the run).
void listen_reset();

}  // namespace velquor::kernel
