// vectora's command shell: start-up, the command loop with its control words (if, then, else,
// eval, listen, leave, quit), the logical expressions of `if`, clock requests, the echo and
// the prompt, over the command table of commands.cc.
#pragma once

#include <string>
#include <vector>

#include "test/vectora/session.h"

namespace velquor::vectora {

// Runs vectora on a session: start-up, the first argument as a command line, then the console
// until its end. Returns the exit status.
int run_vectora(Session& s, int argc, char** argv);

// Registers the control keywords and the command table in group 5.
void register_commands(Session& s);

// Pieces the command handlers share.
const std::string* get_script(Session& s);
std::vector<const std::string*> argument_list(Session& s);
void abandon_cr(Session& s);
// Reads a time argument: 0 and the target, 1 after a rejected value, 2 when none was given
// (a newline, pushed back) and `newline_ok`.
int get_time(Session& s, uint32_t& target, bool& relative, bool newline_ok);
bool chk_nld_exist(Session& s);
void dsp_prompt(Session& s);
// Ends the run: streams flushed, status 1 after a reported failure, else 0.
[[noreturn]] void c_bye(Session& s);

}  // namespace velquor::vectora
