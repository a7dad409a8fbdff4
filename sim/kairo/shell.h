// kairo's shell: the shell state record, the streams, the command table and loop, the script
// stack with its variables, and the command reader. The design model, the values and the
// simulation kernel are kairo2's; what kairo does differently sits in its own commands and in
// the model and kernel dialect records it sets at start-up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "sim/model/facility.h"

namespace velquor::kairo {

using model::FACILITY;
using model::VALUE;

// A command: the command word first, then its arguments. A handler may move a text out.
using Tokens = std::vector<std::string>;
using Handler = int (*)(Tokens& t);

// The status that ends every command loop up to the program's exit.
inline constexpr int kQuit = -10000;

// The shell and simulation state kairo's commands share.
struct Env {
  FACILITY* position = nullptr;  // "Chaos" when null
  FACILITY* marker = nullptr;
  int stop_relative = 1;
  std::int32_t stop_time = 1000;
  int verbose = 0;
  int report = 1;
  int request = 0;
  std::int32_t last_status = 0;
  std::int32_t time = -1;  // "Genesis" while negative
  int warn = 1;
};
extern Env Environment;
extern FACILITY* TOP_module;
extern int StopByError;
extern std::FILE* speaking;
extern std::FILE* claiming;
// Whole seconds of the clock at start-up.
extern std::time_t Start_time;

// ---- command table and loop (commands.cc)

Handler find_command(const std::string& word);
int do_cmd(const void* base);

// ---- script stack (scripts.cc)

// The identity of the current input source: a frame, or standard input.
const void* listening();
const void* stdin_source();
bool evaluating();
// False once a source's frame was left (a string that ran "leave" itself).
bool on_stack(const void* source);
extern int LISTEN_state;
void listen_init(int argc, char** argv);
int leave(Tokens* t);
// Starts evaluating `t` (the string first, then its arguments); the frame is the base of a
// nested command loop. Null when the scripts are nested too deeply (after the message).
const void* eval_tokens(Tokens&& t);
// Positional arguments of the current frame.
const std::string* get_arg(std::size_t n);
std::size_t get_argc();
std::string get_argl();
// Script variables of the current frame (null when the name has none).
const std::string* script_var(const std::string& name);
void script_var_set(const std::string& name, const std::string* value);
// Reads one character from the current source (EOF at its end) or puts one back.
int source_getc();
void source_ungetc(int c);
// The descriptor of the current file source, or -1 while evaluating.
int source_fd();

// ---- command reader (reader.cc)

Tokens get_cmd();
// Value of a $ name, or null.
const std::string* get_var(const std::string& name);
void put_prompt(const char* text);

// ---- names

// Hierarchical name as messages print it ("" for none, "/" for the root).
std::string print_vorn(const FACILITY* f);
// Looks a path up from the position node; null when not found.
FACILITY* lookup(const std::string& path);

}  // namespace velquor::kairo
