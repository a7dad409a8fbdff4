// The shell's command words: handlers and message names, registered in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// A handler receives its command line (the command word first) and returns 0, the highest
// severity of the messages it printed, or a control status of the loop.
using Handler = int (*)(Tokens& t);

struct CommandEntry {
  std::string word;
  Handler handler;
  std::string name;  // message name: the word, except "module" for move
};

// Fills the command table once.
void register_commands();
// The registered command of a word, or null.
const CommandEntry* find_command(const std::string& word);
// Every registered command in registration order.
const std::vector<CommandEntry>& command_words();

// Commands whose subsystems have not joined the shell yet answer with this handler.
int cmd_not_available(Tokens& t);
// The obsolete words.
int cmd_obsolete(Tokens& t);

// Small commands.
int cmd_echo(Tokens& t);  // echo, echon, echoc, echocn
int cmd_which(Tokens& t);
int cmd_bye(Tokens& t);
int cmd_version(Tokens& t);

// Lets a subsystem put its handler in place of the placeholder of a registered word.
void set_command_handler(const std::string& word, Handler handler);

}  // namespace velquor::kernel
