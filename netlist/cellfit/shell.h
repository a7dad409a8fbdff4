// cellfit's command shell: one command per line from standard input or a script file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Model;
using netlist::Module;

inline constexpr int kScriptDepth = 32;

class Shell {
 public:
  // args: the program's command line (args[2] and after are the library directories).
  Shell(Model& model, std::vector<std::string> args) : m_(model), args_(std::move(args)) {}

  // Runs commands until the input ends (0) or bye is given (1).
  int run_commands(std::FILE* in, Module* current);

  // Command-line words: returns 97 with the word, or -1 at the end of the input.
  static int get_token_in_line(std::FILE* in, std::string& word);
  // Passes over the rest of the line, its newline included.
  static void skip_lf(std::FILE* in);
  // The rest of a "!" line with $S, $C and $P replaced (design names shell-quoted).
  std::string get_rest_line(std::FILE* in, const Module* current);

  void echo_do(std::FILE* in);
  void help_do(const std::string& word);
  Module* move_do(const std::string& path, Module* current);

 private:
  bool own_command(const std::string& word, std::FILE* in, Module*& current, int* result);
  bool at_top_or_refuse(const char* word, const Module* current);
  void describe(const Module* current);
  void run_script(const std::string& word, Module* current, int* result);
  // Reads the arguments of a command and passes over the rest of its line.
  static std::vector<std::string> arguments(std::FILE* in, std::size_t count);

  Model& m_;
  std::vector<std::string> args_;
  int depth_ = 0;
};

}  // namespace velquor::cellfit
