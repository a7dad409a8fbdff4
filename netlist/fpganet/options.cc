/*
 * Turns the command line into run settings and then fits them to the chosen device family. Reading
 * only records what was asked for, so the family check has to follow it: that check sets the
 * XC4000 flag, replaces a speed the family does not have and drops features with a warning.
 * Malformed options and unknown parts end the run through Messages instead. The last step settles
 * two competing reset requests, and its result depends on the family step having run before it.
 */
#include "netlist/fpganet/options.h"

#include <cctype>
#include <climits>
#include <string_view>

namespace velquor::fpganet {
namespace {

// One row shared by the table entries that apply to XC4000 parts only, so its wording and column
// stay the same in each place.
constexpr const char* kSeriesOnly = "                              (for xc4000 series only)";

// The defaults it names are those the checks apply: part 3042PG132, and the speed each family
// is forced to from the default 125.
constexpr const char* kUsage[] = {
    "usage: fpganet [-d <part_type>][-s <speed>][-e <pin_prefix>][-i <clock>]",
    "               [-o <output_file>][-x <xrf_file>][-l <FF insert side>]",
    "               [-p][-f][-r][-R[+]][-RS[+]][-b][-t][-x][-F][-Z]",
    "               topmodule.nld  nld/pcdfiles.dirs ..",
    "   options :",
    "             -d <part_type> : select target device",
    "                              (default = 3042PG132)",
    "             -s <speed>     : select device speed",
    "                              speed = 70, 100, 125*, 150 (xc3000)",
    "                              speed = 3, 4, 5*           (xc3100)",
    "                              speed = 2, 5*, 6           (xc4000)",
    "                              * means default speed for each device",
    "             -e <pin_prefix>: set io_pin name prefix",
    "             -i <clock>     : direct connect m_clock to internal OSC",
    "                              clock = 15 | 15k | 500k | 8m",
    kSeriesOnly,
    "             -o <out_file>  : set output file name",
    "                              default output to stdout",
    "             -x <xrf_file>  : net cross-reference file name",
    "             -l {I|O|B}     : insert i/o flip-flop",
    "                              Input, Output, Both Pins",
    "             -p             : pull-up all input pin",
    "             -f             : output slew rate control set to fast",
    kSeriesOnly,
    "             -r             : enable p_reset net",
    "             -R[+]          : connect p_reset LCA's global reset",
    "                              p_reset logic default is negative",
    "             -RS[+]         : reset is synchronized with m_clock",
    kSeriesOnly,
    "             -b             : enable s_clock, b_clock net",
    "             -t             : add readback & JTAG net",
    kSeriesOnly,
    "             -F             : if possible, flush registers and use io_dff",
    "             -Z             : generate GTS_iobHI pin",
    kSeriesOnly,
};

// Used for an option whose argument is missing or malformed. It shows the usage text before ending
// the run with status 1, whereas an unknown option letter ends with a single error line.
[[noreturn]] void illegal_argument(Messages& msg) {
  msg.line("Error : Option argument is illegal");
  print_usage(msg);
  Messages::stop(1);
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The decimal value of the leading number of the text, as atoi reads it; 0 when there is none.
int decimal(std::string_view text) {
  // Skips blanks, takes one optional sign and stops at the first character that is not a digit:
  // "70ns" gives 70, "-5" gives -5 and "fast" gives 0. Values that no family accepts are left for
  // check_device to replace.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping inside the loop keeps the next multiplication by ten well within long long, however
    // many digits follow.
    if (value > INT_MAX) value = INT_MAX;  // clamped; any such speed is refused anyway
  }
  return static_cast<int>(negative ? -value : value);
}

void internal_clock(std::string_view argument, Settings& s, Messages& msg) {
  // Folding to upper case lets "15k" and "8m" match. The stored number is a code and not a
  // frequency in one unit: "15" is kept as 15, so "15K" needs the separate value 150.
  const std::string clock = upper(std::string(argument));
  if (clock == "15") s.inclock = 15;
  else if (clock == "15K") s.inclock = 150;
  else if (clock == "500K") s.inclock = 500;
  else if (clock == "8M") s.inclock = 8;
  else msg.error("illegal internal osc clock");
}

// Reads the letters after -R; returns the position of the first letter not consumed.
std::size_t reset_letters(std::string_view word, std::size_t at, Settings& s, Messages& msg) {
  // Accepts nothing, "+", "S" or "S+" after the R and leaves the rest to the caller. For "-RSp" it
  // sets the synchronous reset, returns the position of p, and the caller then reads p as the
  // pull-up option.
  s.gsr = true;
  bool plus = false;
  if (at < word.size() && word[at] == '+') {
    plus = true;
    ++at;
  } else if (at < word.size() && word[at] == 'S') {
    s.gsr_sync = true;
    ++at;
    if (at < word.size() && word[at] == '+') {
      plus = true;
      ++at;
    }
  }
  if (plus) {
    s.reset_negative = false;
  } else {
    // Without a plus the reset is active low, and this is said aloud even though it is also the
    // default. Storing the value again matters when an earlier -R+ had cleared it.
    msg.warning("p_reset active logic forced to negative");
    s.reset_negative = true;
  }
  return at;
}

}  // namespace

void print_version(Messages& msg) {
  std::fprintf(msg.stream(), "%s version %s %s\n", kProgramName, kVersion,
               "- a part of the velquor system.\nCopyright (c) the velquor developers.");
}

void print_usage(Messages& msg) {
  msg.line("");
  for (const char* line : kUsage) msg.line(line);
}

std::vector<std::string> read_options(int argc, const char* const* argv, Settings& s,
                                      Messages& msg) {
  int next = 1;
  // Options end at the first word that does not begin with a dash, so in "top.nld -p" the -p is
  // returned as an ordinary word. An empty word also ends them, since its first character is the
  // terminator.
  while (next < argc && argv[next][0] == '-') {
    const std::string_view word = argv[next++];
    std::size_t at = 1;
    // Flags can be joined in one word: "-pb" sets both pull-up and the clock net. A lone "-" has
    // no letters, so it is passed over.
    while (at < word.size()) {
      const char letter = word[at++];
      // An option with an argument may close a group of flags: "-po top.xnf" sets the pull-up and
      // then takes top.xnf as the output file.
      if (std::string_view("dseioxl").find(letter) != std::string_view::npos) {
        // The argument is the whole next word; the rest of this word is ignored.
        if (next >= argc) illegal_argument(msg);
        const std::string_view arg = argv[next++];
        // A leading dash usually means that the argument was forgotten and the next option would
        // be swallowed. The speed and the clock are exempt because their values are checked
        // elsewhere: "-s -5" is stored as -5 and later replaced by check_device.
        if (letter != 's' && letter != 'i' && !arg.empty() && arg[0] == '-') illegal_argument(msg);
        switch (letter) {
          case 'd': s.part = upper(std::string(arg)); break;
          case 's': s.speed = decimal(arg); break;
          case 'e': s.pin_prefix = arg; break;
          case 'i': internal_clock(arg, s, msg); break;
          case 'o': s.out_file = arg; break;
          case 'x': s.xrf_file = arg; break;
          case 'l': {
            // Only the first character counts, so "Input" works like "I". Repeated options add up,
            // and "-l I -l O" gives the same result as "-l B".
            const char side = arg.empty() ? '\0' : arg[0];
            if (side == 'I' || side == 'i') s.inff = true;
            else if (side == 'O' || side == 'o') s.outff = true;
            else if (side == 'B' || side == 'b') s.inff = s.outff = true;
            else illegal_argument(msg);
            break;
          }
        }
        break;
      }
      switch (letter) {
        case 'p': s.pullup = true; break;
        case 'f': s.fast = true; break;
        case 'r': s.reset_net = true; break;
        case 'R': at = reset_letters(word, at, s, msg); break;
        case 'b': s.bclock = true; break;
        case 't': s.readback = true; break;
        case 'Z': s.gts = true; break;
        case 'm': s.hard_macro = true; break;
        // These two letters are accepted without changing a setting, so command lines that carry
        // them still run.
        case 'F':
        case 'n': break;
        default: msg.error("illegal command line option");
      }
    }
  }
  return std::vector<std::string>(argv + next, argv + argc);
}

void check_device(Settings& s, Messages& msg) {
  const std::string_view part = s.part;
  // The family is told from the start of the part name, so the default 3042PG132 falls under "30"
  // and keeps speed 125. A part under "31" or "4" without -s still carries 125, which is not in
  // its list, so it gets the warning and speed 5.
  if (part.starts_with("30")) {
    if (s.speed != 70 && s.speed != 100 && s.speed != 125 && s.speed != 150) {
      msg.warning("device speed forced to 125MHz");
      s.speed = 125;
    }
  } else if (part.starts_with("31")) {
    if (s.speed != 3 && s.speed != 4 && s.speed != 5) {
      msg.warning("device speed forced to 5ns version");
      s.speed = 5;
    }
  } else if (part.starts_with("4")) {
    // The only place where this flag is set; the feature checks below rely on it.
    s.xc4000 = true;
    if (s.speed != 2 && s.speed != 5 && s.speed != 6) {
      msg.warning("device speed forced to 5ns");
      s.speed = 5;
    }
  } else {
    msg.error("unknown device type");
  }

  if (!s.xc4000) {
    if (s.readback) {
      msg.warning("read back & jtag net is only xc4000's feature.. ignored.");
      s.readback = false;
    }
    if (s.inclock != 0) {
      msg.warning("internal clock is only xc4000's feature.. ignored.");
      s.inclock = 0;
    }
    if (s.fast) {
      msg.warning("output through rate control is only xc4000's feature.. ignored.");
      s.fast = false;
    }
    if (s.hard_macro) msg.warning("hard macro definition is only xc4000's feature.. ignored.");
    if (s.gsr) {
      msg.warning("GSR module is only xc4000's feature.. ignored.");
      s.gsr = false;
    }
    if (s.gts) {
      msg.warning("GTS module is only xc4000's feature.. ignored.");
      s.gts = false;
    }
  }

  // Must come after the family checks. On an XC3000 part with both -r and -R, gsr has already been
  // cleared, so the p_reset net stays; on an XC4000 part gsr is still set and wins.
  if (s.reset_net && s.gsr) {
    msg.warning("p_reset pin conflict.. force to GSR pin.");
    s.reset_net = false;
  }
}

}  // namespace velquor::fpganet
