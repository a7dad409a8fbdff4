// cellfit's command shell: one command per line from standard input or a script file, each
// word looked up in the command table (commands.h); a word that is no command names a script.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "netlist/cellfit/commands.h"
#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Model;
using netlist::Module;

inline constexpr int kScriptDepth = 32;

class Shell {
 public:
  // args: the program's command line (args[2] and after are the library directories). The
  // commands are those of `commands` (the standard table when none is given).
  Shell(Model& model, std::vector<std::string> args,
        const CommandTable& commands = standard_commands())
      : m_(model), args_(std::move(args)), table_(commands) {}

  // Runs commands until the input ends (0) or bye is given (1).
  int run_commands(std::FILE* in, Module* current);

  // Command-line words: returns 97 with the word, or -1 at the end of the input.
  static int get_token_in_line(std::FILE* in, std::string& word);
  // Passes over the rest of the line, its newline included.
  static void skip_lf(std::FILE* in);
  // Reads the arguments of a command and passes over the rest of its line.
  static std::vector<std::string> arguments(std::FILE* in, std::size_t count);
  // The rest of a "!" line with $S, $C and $P replaced (design names shell-quoted).
  std::string get_rest_line(std::FILE* in, const Module* current);

  void echo_do(std::FILE* in);
  void help_do(const std::string& word);
  Module* move_do(const std::string& path, Module* current);
  // The current module's position, type, class and sums (move without a path).
  void describe(const Module* current);
  // The program's directory arguments (the library and design directories).
  std::vector<std::string> directories() const {
    return args_.size() > 2 ? std::vector<std::string>(args_.begin() + 2, args_.end())
                            : std::vector<std::string>();
  }

 private:
  void run_script(const std::string& word, Module* current, int* result);

  Model& m_;
  std::vector<std::string> args_;
  const CommandTable& table_;
  int depth_ = 0;
};

}  // namespace velquor::cellfit
