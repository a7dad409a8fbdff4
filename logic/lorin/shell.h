// lorin's command shell: the word reader, the command loop with its supervisor levels, script
// files, help, the CPU-time limit and the interrupt.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace velquor::lorin {

// One command loop's input and arguments.
struct Source {
  std::FILE* in;
  const std::vector<std::string>* args;
};

// 97 with the next word in `word`, or -1 at the end of the input.
int get_token_in_line(const Source& src, std::string& word);
void skip_lf(std::FILE* in);
// Appends the rest of the line (blanks kept, ";" ordinary) to `text`; with `quote` (a shell
// line) every argument that "$n" inserts is shell-quoted.
void get_line(const Source& src, std::string& text, bool quote = false);

// 1 when bye was given (here or in a nested script), else 0.
int command_loop(std::FILE* in, int level, const std::vector<std::string>& args,
                 const char* prompt);

void help_command(const std::string& word, int level);
// "#%s#Execution time %.2f sec" with the user CPU time.
void report_time(const char* label);
// Ends the program on an interrupt or when the CPU-time limit is reached.
void interrupt_chk();
// True once the CPU-time limit is reached; ends nothing.
bool time_is_up();

int lorin_main(int argc, char** argv);

}  // namespace velquor::lorin
