// vecjoin reads what the shared TPD writer writes: comment forms with nested parentheses,
// wrapped pin lists and value lines, and fault lists that become the pattern comment.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test/tpd/tpd_file.h"
#include "test/vecjoin/vecjoin.h"
#include "tests/support/temp_files.h"

namespace velquor::vecjoin {
namespace {

// Writes two patterns over 75 controls and 2 observations with the shared writer, feeds the text
// to read_tpv and compares the session with what went in. One temporary stream takes the writer's
// output and a second one hands it to the reader, so both sides of the format are checked against
// each other.
TEST(TpdRoad, ReadsAWrittenFileWithFaultLists) {
  tpd::TpdFile file;
  file.module = "big";
  std::string inputs, fix_0_text = "fix_0";
  for (int i = 0; i < 75; ++i) {
    file.controls.push_back("p" + std::to_string(i) + "[0]");
    inputs += "01x"[i % 3];
  }
  file.observations = {"y[0]", "r1_reg0.in"};
  tpd::Pattern pattern{inputs, "1x", true, {}, {}};
  for (int i = 0; i < 30; ++i) {
    pattern.fix_0.push_back(file.controls[i]);
    fix_0_text += " " + file.controls[i];
  }
  file.patterns.push_back(pattern);
  file.patterns.push_back({std::string(75, '1'), "00", false, {}, {}});

  test_support::TempStream out;
  tpd::RunSummary run{"Thu Jan  1 00:00:00 1970", 97.5, 39, 40, 3};
  tpd::write_tpd(out, file, run);

  test_support::TempStream in(out.text());
  Session s;
  s.out = stdout;
  s.err = stderr;
  FormReader reader(in, stderr, 0, 40000);
  read_tpv(s, reader);

  EXPECT_EQ(s.module, "big");
  ASSERT_EQ(s.controls.size(), 75u);
  ASSERT_EQ(s.observations.size(), 2u);
  EXPECT_EQ(s.observations[1].resource->kind, Kind::Reg);
  ASSERT_EQ(s.patterns.size(), 2u);
  EXPECT_EQ(s.patterns[0].inputs, inputs);
  EXPECT_EQ(s.patterns[0].outputs, "1x");
  // The 30 names must come back joined by single blanks, and the empty second list must still
  // appear as "(fix_1)".
  EXPECT_EQ(s.patterns[0].comment, "(" + fix_0_text + ")(fix_1)");
  EXPECT_EQ(s.patterns[1].inputs, std::string(75, '1'));
  // With the flag false and both lists empty, no forms are expected after the outputs.
  EXPECT_EQ(s.patterns[1].comment, "");
}

}  // namespace
}  // namespace velquor::vecjoin
