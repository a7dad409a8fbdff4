// The interactive Prolog top level: loads the builtins (or an image), consults the sources
// named on the command line, then reads clauses and queries from standard input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velquor::prolog {

// Option vector that a synthesizer fills before its program runs; each slot is empty, a text
// (read as an atom) or an integer.
struct OptionSwitch {
  enum Kind { kNone, kText, kNumber } kind = kNone;
  std::string text;
  std::uint32_t number = 0;
};
inline constexpr int kOptionSwitches = 13;
extern OptionSwitch c_p_matrix[kOptionSwitches];
void clear_option_switches();

// Library-relative image name of a memory model (the host's image-name function).
using ImageNameFn = const char* (*)(int model);
extern ImageNameFn ___image_file_path;

int aim_prolog(int argc, char** argv);
int aim_prolog_real(int argc, char** argv);
// Runs the top level on memory already allocated for model n.
int call_prolog(const std::vector<std::string>& args);

// Switches off trace, tracet and show, and after a failed run closes the vorn source, forgets
// the search tables, closes the output files and releases the minimizer's state.
void run_clean_up(bool succeeded);

}  // namespace velquor::prolog
