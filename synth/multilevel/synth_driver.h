// The synthesizers' start-up: the banner, the switches into the option vector, the Prolog
// memory, the signal handlers and the hand-over to the translator driver in synthesis mode.
// scanwright and gatewright run this one code; what differs between them is a SynthVariant.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace velquor::multilevel {

struct MemSize {
  const char* word;  // the -mem argument
  int model;         // the engine's memory model number
};

struct SynthVariant {
  const char* program;      // name in messages ("scanwright")
  const char* banner_name;  // name in the banner ("SCANWRIGHT")
  std::vector<MemSize> mem_sizes;
  bool test_synthesis;      // accepts -tsyn_pass and -tsyn_top
  const char* mem_usage;    // the last usage line
  std::vector<const char*> author_lines;
};

extern const SynthVariant kScanwright;
extern const SynthVariant kGatewright;

// What the command line asks for, once parsed.
struct SynthRequest {
  bool usage = false;       // print the usage text and stop
  bool failed = false;      // a switch was refused (its message is printed)
  int model = 0;
  std::string top;          // the top name handed to the driver, empty for none
};

// Parses the switches from argv[3] on into the engine's option vector; prints the messages of
// refused switches and the author lines on out.
SynthRequest parse_switches(int argc, char** argv, const SynthVariant& variant, std::FILE* out);

// Prints the usage text of the variant.
void print_usage(const SynthVariant& variant, std::FILE* out);

// The whole program; returns the exit status.
int synth_main(int argc, char** argv, const SynthVariant& variant);

}  // namespace velquor::multilevel
