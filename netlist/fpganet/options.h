// The command line of fpganet: run settings, the option reader, the part and speed checks and
// the usage text.
#pragma once

#include <string>
#include <vector>

#include "netlist/fpganet/messages.h"

namespace velquor::fpganet {

struct Settings {
  std::string part = "3042PG132";
  int speed = 125;
  bool xc4000 = false;
  std::string pin_prefix;
  int inclock = 0;  // 15, 150 (15K), 500 (500K) or 8 (8M); 0 for none
  std::string out_file;
  std::string xrf_file;
  bool inff = false;
  bool outff = false;
  bool pullup = false;
  bool fast = false;
  bool reset_net = false;
  bool gsr = false;
  bool gsr_sync = false;
  bool reset_negative = true;
  bool bclock = false;
  bool readback = false;
  bool gts = false;
  bool hard_macro = false;
};

inline constexpr const char* kProgramName = "fpganet";
inline constexpr const char* kVersion = "2.52 22 Apr '94";

// The version line and the notice under it.
void print_version(Messages& msg);
// An empty line, then the usage text.
void print_usage(Messages& msg);

// Reads the options from argv[1..]; returns the words left (the top module file and the search
// directories). Ends the run on a bad option.
std::vector<std::string> read_options(int argc, const char* const* argv, Settings& settings,
                                      Messages& msg);

// Checks the part and the speed, then turns off what the family does not support, and settles
// the p_reset conflict.
void check_device(Settings& settings, Messages& msg);

}  // namespace velquor::fpganet
