// Turns the characters of the current input into the token list of one command: quoting,
// escapes, comments, ";" separators, line continuation, "$" substitution and prompts.
#pragma once

#include <string>

#include "sim/kernel/input_stream.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// Reads the next command from a stream, prompting on a terminal; `out` is left empty for an
// empty command (empty line, comment).
void get_cmd(InStream& in, Tokens& out);
// The same over an eval string from position `pos` (advanced), without prompts.
void get_cmd_string(const std::string& text, size_t& pos, Tokens& out);

// Writes a prompt on the input's own descriptor when it is a terminal.
void put_prompt(const InStream& in, const char* text);
// The command prompt for the current if nesting.
std::string command_prompt();

}  // namespace velquor::kernel
