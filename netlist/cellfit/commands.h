// cellfit's command table: each command group lives in a file of its own and registers its words
// at start-up (register_commands calls every group in order), so a group is added as a file.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

class Shell;

// What a command runs with: the shell (its line reading and state), the model, the input the
// command line came from (the command reads its arguments and the rest of the line itself) and
// the current module, which a command may change.
struct CommandContext {
  Shell& shell;
  netlist::Model& m;
  std::FILE* in;
  netlist::Module*& current;
  const std::string& word;
  bool end_session = false;  // set by bye
};

using CommandFn = void (*)(CommandContext&);

class CommandTable {
 public:
  // Adds a word; a later registration of the same word replaces the earlier one.
  void add(const char* word, CommandFn run) { commands_[word] = run; }
  CommandFn find(const std::string& word) const {
    auto it = commands_.find(word);
    return it == commands_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string, CommandFn> commands_;
};

// The groups, one file each.
void register_session_commands(CommandTable& table);   // cmd_session.cc
void register_variable_commands(CommandTable& table);  // cmd_variables.cc
void register_listing_commands(CommandTable& table);   // cmd_listings.cc
void register_library_commands(CommandTable& table);   // cmd_library.cc
void register_timing_commands(CommandTable& table);    // cmd_timing.cc
void register_freeze_commands(CommandTable& table);    // cmd_freeze.cc
void register_constraint_commands(CommandTable& table);  // cmd_constraints.cc
void register_path_commands(CommandTable& table);      // cmd_paths.cc
void register_optimize_commands(CommandTable& table);  // cmd_optimize.cc
void register_writer_commands(CommandTable& table);    // cmd_writers.cc
void register_cell_function_commands(CommandTable& table);  // cmd_cell_functions.cc
void register_cleanup_commands(CommandTable& table);   // cmd_cleanup.cc
void register_edit_commands(CommandTable& table);      // cmd_edit.cc
void register_pad_commands(CommandTable& table);       // cmd_pad.cc
void register_enclosure_commands(CommandTable& table); // cmd_enclose.cc
// The shell's refusal of a top-only command away from the top module (true when refused).
bool refuse_below_top(CommandContext& c);
// The words of the rest of the command line, which is passed over.
std::vector<std::string> line_words(CommandContext& c);

// Prepares the delay analysis once the design is installed: no path, all times unset, every net
// normal, the loads computed.
void initialize_quill(netlist::Model& m);

// Every group, in order (the words of later groups stay reserved until their files come).
void register_commands(CommandTable& table);
// The table built once by register_commands, for shells made without one.
const CommandTable& standard_commands();

}  // namespace velquor::cellfit
