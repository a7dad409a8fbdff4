// TPD ("test pattern data") files at the level of their text: the module, the control and
// observation pin entries, and the patterns with their values and optional fault lists. Pin
// entries stay texts ("N1", "u1.out", "a[3]", and "r1." for a free-register component); the
// program that reads a file resolves them against its own netlist.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace velquor::tpd {

struct Pattern {
  std::string inputs;   // one of '0', '1', 'x' per control pin
  std::string outputs;  // likewise per observation pin
  bool has_faults = false;            // fix_0 / fix_1 lists were written
  std::vector<std::string> fix_0;     // pins whose stuck-at-0 this pattern detects first
  std::vector<std::string> fix_1;
};

struct TpdFile {
  std::string module;
  std::vector<std::string> controls;
  std::vector<std::string> observations;
  std::vector<Pattern> patterns;
};

// The run figures written in the second comment line.
struct RunSummary {
  std::string date;  // the ctime text without its newline (see date_text)
  double ratio = 0;  // detection ratio in percent
  long detected = 0;
  long targeted = 0;
  long seconds = 0;
};

inline constexpr const char* kWriterVersion = "2.3.1";

// The ctime text of `when`, cut before its newline.
std::string date_text(std::time_t when);

// Writes the whole file: header, pin lists wrapped at 76 columns, one def-tpd block per
// pattern (values wrapped after 70), fault lists for patterns that have them.
void write_tpd(std::FILE* out, const TpdFile& file, const RunSummary& run);

struct ReadError {
  enum Kind { kSyntax, kFixSymbol };
  int line = 0;
  Kind kind = kSyntax;  // kFixSymbol: a fault form headed by a word other than fix_0 or fix_1
  std::string message;
};

// What differs between the programs that read TPD files.
struct ReadOptions {
  bool any_keyword_case = false;  // keywords in any case ("DEF-TPD"); else lower case only
};

// Reads a TPD file. Blanks and line ends separate words only; comment forms and other forms
// headed by a plain word are skipped with their nesting. False with the first error and its
// line: a truncated file, a misplaced keyword, a bad value character, a form nested deeper or a
// name longer than the limits below. The number of values of a pattern is left to the caller,
// whose rules differ.
bool read_tpd(std::FILE* in, TpdFile& file, ReadError& error, const ReadOptions& options = {});

inline constexpr int kMaxNesting = 256;
inline constexpr std::size_t kMaxNameLength = 255;

}  // namespace velquor::tpd
