/*
 * Runs command lines through read_options and then check_device, and compares the resulting
 * settings, leftover words, messages and exit status. The helper builds the argument vector, gives
 * both calls the same Settings and message stream, and turns a Halt exception into a status, so a
 * test sees a stopped run as plain data. Where the message text is compared as a whole, both its
 * wording and the order of the warnings are fixed.
 */
#include "netlist/fpganet/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_files.h"

namespace velquor::fpganet {
namespace {

struct Outcome {
  Settings s;
  std::vector<std::string> words;
  std::string err;
  int halted = -1;  // the status when the reading ended the run
};

// Reads the options and checks the device, as start-up does.
Outcome read(std::vector<const char*> args) {
  args.insert(args.begin(), "fpganet");
  Outcome r;
  test_support::TempStream err;
  Messages msg(err);
  try {
    // If read_options throws Halt, this assignment never happens and `words` stays empty, while
    // `s` keeps whatever was set before the stop.
    r.words = read_options(static_cast<int>(args.size()), args.data(), r.s, msg);
    check_device(r.s, msg);
  } catch (const Halt& h) {
    r.halted = h.status;
  }
  r.err = err.text();
  return r;
}

TEST(Options, LettersShareAWordAndArgumentsTakeTheNextWord) {
  // The lone "-" sets nothing and does not end the options, since "-e" after it still works. The
  // first plain word does end them, so "-q" comes back as a word instead of being refused.
  const Outcome r = read({"-pfb", "-dx", "4005", "-", "-e", "P_", "top.nld", "-q", "cells"});
  EXPECT_EQ(r.halted, -1);
  EXPECT_TRUE(r.s.pullup && r.s.fast && r.s.bclock);
  EXPECT_EQ(r.s.part, "4005");  // the rest of "-dx" is ignored
  EXPECT_EQ(r.s.pin_prefix, "P_");
  EXPECT_EQ(r.words, (std::vector<std::string>{"top.nld", "-q", "cells"}));
}

TEST(Options, ResetLettersReadOnAfterTheirSuffix) {
  // S and + are taken as suffixes of R, and then p is read as the pull-up option again. In "-Rt"
  // below, t is no suffix: the reset becomes negative with a warning, and t turns on readback.
  const Outcome r = read({"-d", "4005", "-s", "5", "-RS+p", "x"});
  EXPECT_TRUE(r.s.gsr && r.s.gsr_sync && r.s.pullup);
  EXPECT_FALSE(r.s.reset_negative);
  EXPECT_EQ(r.err, "");

  const Outcome plain = read({"-d", "4005", "-s", "5", "-Rt", "x"});
  EXPECT_TRUE(plain.s.gsr && plain.s.reset_negative && plain.s.readback);
  EXPECT_FALSE(plain.s.gsr_sync);
  EXPECT_EQ(plain.err, "Warning : p_reset active logic forced to negative\n");
}

// Part, speed and family: the settings that come out and every message on the way.
TEST(Options, DeviceAndSpeedChecks) {
  struct Case {
    std::vector<const char*> args;
    std::string part;
    int speed;
    std::string err;
    int halted;
  };
  // A speed is judged against the part: 125 is kept for 3042PG132 but replaced by 5 for 3190 and
  // 4005. "6x" gives 6, so text after the digits is dropped.
  const Case cases[] = {
      {{}, "3042PG132", 125, "", -1},
      {{"-s", "100"}, "3042PG132", 100, "", -1},
      {{"-s", "90"}, "3042PG132", 125, "Warning : device speed forced to 125MHz\n", -1},
      {{"-s", "-3"}, "3042PG132", 125, "Warning : device speed forced to 125MHz\n", -1},
      {{"-d", "3190", "-s", "4"}, "3190", 4, "", -1},
      {{"-d", "3190"}, "3190", 5, "Warning : device speed forced to 5ns version\n", -1},
      {{"-d", "4005"}, "4005", 5, "Warning : device speed forced to 5ns\n", -1},
      {{"-d", "4005", "-s", "2"}, "4005", 2, "", -1},
      {{"-d", "4005", "-s", "6x"}, "4005", 6, "", -1},
      {{"-d", "xc4005"}, "XC4005", 125, "Error : unknown device type\n", 1},
      {{"-i", "2M"}, "3042PG132", 125, "Error : illegal internal osc clock\n", 1},
      {{"-q"}, "3042PG132", 125, "Error : illegal command line option\n", 1},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    args.push_back("top.nld");
    const Outcome r = read(args);
    SCOPED_TRACE(c.err);
    EXPECT_EQ(r.halted, c.halted);
    EXPECT_EQ(r.err, c.err);
    // For a halted run only the status and the message count; the part and speed in those rows are
    // not compared.
    if (c.halted == -1) {
      EXPECT_EQ(r.s.part, c.part);
      EXPECT_EQ(r.s.speed, c.speed);
    }
  }
}

TEST(Options, InternalClockValues) {
  // The result is a code, not a frequency: "15k" gives 150, which keeps it apart from 15.
  // write_inclock picks the oscillator pin by these numbers.
  const std::pair<const char*, int> cases[] = {{"15", 15}, {"15k", 150}, {"500K", 500}, {"8m", 8}};
  for (const auto& [arg, value] : cases) {
    const Outcome r = read({"-d", "4005", "-s", "5", "-i", arg, "x"});
    EXPECT_EQ(r.s.inclock, value) << arg;
  }
}

TEST(Options, FamilyRestrictionsWarnInOrderAndTurnSettingsOff) {
  const Outcome r = read({"-t", "-i", "8M", "-f", "-R", "-Z", "-m", "x"});
  EXPECT_EQ(r.err,
            "Warning : p_reset active logic forced to negative\n"
            "Warning : read back & jtag net is only xc4000's feature.. ignored.\n"
            "Warning : internal clock is only xc4000's feature.. ignored.\n"
            "Warning : output through rate control is only xc4000's feature.. ignored.\n"
            "Warning : hard macro definition is only xc4000's feature.. ignored.\n"
            "Warning : GSR module is only xc4000's feature.. ignored.\n"
            "Warning : GTS module is only xc4000's feature.. ignored.\n");
  EXPECT_FALSE(r.s.readback || r.s.fast || r.s.gsr || r.s.gts);
  EXPECT_EQ(r.s.inclock, 0);
}

TEST(Options, ResetConflictKeepsTheGlobalReset) {
  // Both letters claim the p_reset pin. If both settings survived, pad_symbol and global_blocks
  // would each write a buffer on it.
  const Outcome r = read({"-r", "-R", "-d", "4005", "x"});
  EXPECT_EQ(r.err,
            "Warning : p_reset active logic forced to negative\n"
            "Warning : device speed forced to 5ns\n"
            "Warning : p_reset pin conflict.. force to GSR pin.\n");
  EXPECT_TRUE(r.s.gsr);
  EXPECT_FALSE(r.s.reset_net);
}

TEST(Options, MissingOrDashArgumentIsIllegal) {
  // The last row shows that "-l" refuses "X" even though the argument is there and has no dash.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"-o"}, {"-o", "-x", "top.xrf", "top.nld"}, {"-l", "X", "t"}}) {
    const Outcome r = read(args);
    EXPECT_EQ(r.halted, 1);
    EXPECT_TRUE(r.err.starts_with("Error : Option argument is illegal\n\nusage: fpganet")) << r.err;
  }
  // -s and -i accept an argument that begins with "-".
  EXPECT_EQ(read({"-s", "-5", "x"}).halted, -1);
}

}  // namespace
}  // namespace velquor::fpganet
