/*
 * Checks the TPD writer against exact text and wrapping limits, and the reader by round trips and
 * by broken input. Text passes through temporary streams: written() captures what write_tpd
 * produces, and read_text() feeds a string to read_tpd. The round trips join the two, so a change
 * of layout that the reader cannot follow shows up here as well as in the literal comparison.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test/tpd/tpd_file.h"
#include "tests/support/temp_files.h"

namespace velquor::tpd {
namespace {

std::string written(const TpdFile& file, const RunSummary& run) {
  test_support::TempStream out;
  write_tpd(out, file, run);
  return out.text();
}

// Uses the default options, so key words must be in lower case.
bool read_text(const std::string& text, TpdFile& file, ReadError& error) {
  test_support::TempStream in(text);
  return read_tpd(in, file, error);
}

// Fixed figures keep the expected text the same on every run; seconds stays at its default of 0,
// which gives "time=0(sec)".
RunSummary c17_run() {
  RunSummary run;
  run.date = "Thu Jan  1 00:00:00 1970";
  run.ratio = 100;
  run.detected = 50;
  run.targeted = 50;
  return run;
}

// The first pattern has its fault flag set, so both lists are written although fix_1 is empty; the
// second has it unset and gets neither. "data=2" is the number of patterns, not a figure of the
// run summary.
TEST(TpdWriter, WritesTheLayoutWithFaultLists) {
  TpdFile file{"c17", {"N1", "N2", "N3", "N6", "N7"}, {"N22", "N23"}, {}};
  file.patterns.push_back({"01101", "10", true, {"N1", "u1.in1"}, {}});
  file.patterns.push_back({"1x010", "x1", false, {}, {}});
  EXPECT_EQ(written(file, c17_run()),
            "\n(def-module    c17\n"
            "    (comment: created by VECTORA version 2.3.1, DATE Thu Jan  1 00:00:00 1970)\n"
            "    (comment: detection_ratio=100.00 % (50/50), data=2, time=0(sec))\n"
            "    (def-cnt    N1  N2  N3  N6  N7)\n"
            "    (def-obs    N22  N23)\n"
            "    (def-tpd\n"
            "       (01101)\n"
            "       (10)\n"
            "       (fix_0\n"
            "        N1  u1.in1)\n"
            "       (fix_1\n"
            "        )"
            " )\n"
            "    (def-tpd\n"
            "       (1x010)\n"
            "       (x1) )\n"
            ")\n\n");
}

// Seventy is the edge case for values: the line break comes right after the 70th, before it is
// known whether more follow. The 70 pins, p0 to p69, need several lines.
TEST(TpdWriter, WrapsSeventyValuesAndLongPinLists) {
  TpdFile file{"m", {}, {"y"}, {}};
  for (int i = 0; i < 70; ++i) file.controls.push_back("p" + std::to_string(i));
  file.patterns.push_back({std::string(70, '0'), "1", false, {}, {}});
  std::string text = written(file, RunSummary{});
  // 70 values: the ")" goes to a continuation line of eight blanks.
  EXPECT_NE(text.find("       (" + std::string(70, '0') + "\n        )\n"), std::string::npos);
  // Every line of the pin list stays within 76 columns, continuation lines start with six blanks.
  std::size_t start = text.find("(def-cnt");
  std::size_t end = text.find(")\n", start);
  // Steps back four characters to take in the indent, which counts towards the 76 columns. The
  // first line ends at p13 in column 74, as p14 would need five more; the next holds p14 to p27
  // and fills exactly 76.
  std::string list = text.substr(start - 4, end - start + 4);
  std::size_t line_start = 0;
  int lines = 0;
  while (line_start < list.size()) {
    std::size_t nl = list.find('\n', line_start);
    std::string line = list.substr(line_start, nl == std::string::npos ? nl : nl - line_start);
    EXPECT_LE(line.size(), 76u) << line;
    if (lines > 0) {
      // Eight blanks are the six of the continuation plus the two that precede each name.
      EXPECT_EQ(line.substr(0, 8), "        ") << line;
    }
    ++lines;
    line_start = nl == std::string::npos ? list.size() : nl + 1;
  }
  EXPECT_GT(lines, 1);
  // Wrapping must not change the content: the reader has to join the pin lines and the values
  // again.
  TpdFile back;
  ReadError error;
  ASSERT_TRUE(read_text(text, back, error)) << error.line << ": " << error.message;
  EXPECT_EQ(back.controls, file.controls);
  EXPECT_EQ(back.patterns[0].inputs, file.patterns[0].inputs);
}

// The names include the forms that could trip a word reader: brackets, inner dots and a trailing
// dot. The second pattern has empty fault lists, and its flag must survive the trip.
TEST(TpdReader, ReadsBackWhatTheWriterWrote) {
  TpdFile file{"top", {"a[0]", "u1.in", "r1."}, {"y", "r1_reg0.in"}, {}};
  file.patterns.push_back({"01x", "1x", true, {"a[0]"}, {"y", "r1."}});
  file.patterns.push_back({"111", "00", true, {}, {}});
  TpdFile back;
  ReadError error;
  ASSERT_TRUE(read_text(written(file, c17_run()), back, error)) << error.message;
  EXPECT_EQ(back.module, "top");
  EXPECT_EQ(back.controls, file.controls);
  EXPECT_EQ(back.observations, file.observations);
  ASSERT_EQ(back.patterns.size(), 2u);
  EXPECT_EQ(back.patterns[0].inputs, "01x");
  EXPECT_EQ(back.patterns[0].fix_0, file.patterns[0].fix_0);
  EXPECT_EQ(back.patterns[0].fix_1, file.patterns[0].fix_1);
  EXPECT_TRUE(back.patterns[1].has_faults);
  EXPECT_TRUE(back.patterns[1].fix_0.empty());
}

TEST(TpdReader, RefusesMalformedFilesWithLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"", 1, "'(' expected"},
      {"(module m)", 1, "key word 'def-module' missing."},
      {"(def-module m\n (def-cnt a)\n (def-obs y)\n (def-tpd (0) (1))\n (def-cnt b))", 5,
       "invalid key word"},
      {"(def-module m (def-cnt a) (def-obs y)\n(def-tpd (2) (1)))", 2,
       "illegal value character '2'"},
      {"(def-module m (def-cnt a b) (def-obs y) (def-tpd (0) (1)))", 1,
       "input values do not match the def-cnt list"},
      {"(def-module m (def-cnt a) (def-obs y) (def-tpd (0) (1) (fix_2 a)))", 1,
       "FIX symbol expected.(fix_2)"},
      {"(def-module m (def-cnt a) (def-obs y) (def-tpd (0)\n(1", 2,
       "')' expected at the end of the file"},
      {"(def-module m (def-cnt a) (def-obs y)", 1, "')' expected at the end of the file"},
      {"(def-module m (comment: (((", 1, "')' expected at the end of the file"},
  };
  for (const Case& c : cases) {
    TpdFile file;
    ReadError error;
    // EXPECT rather than ASSERT, so one wrong case does not hide the results of those after it.
    EXPECT_FALSE(read_text(c.text, file, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

// Both texts are well formed apart from their size, so only the limits can refuse them. The first
// has 301 closing parentheses for its 300 inner ones and the comment form; the name has 300
// characters where 255 are allowed.
TEST(TpdReader, BoundsNestingAndNames) {
  TpdFile file;
  ReadError error;
  std::string deep = "(def-module m (comment: " + std::string(300, '(') + std::string(301, ')') + ")";
  EXPECT_FALSE(read_text(deep, file, error));
  EXPECT_EQ(error.message, "forms nested too deeply");
  std::string long_name = "(def-module m (def-cnt " + std::string(300, 'a') + "))";
  // The same error object serves again, because read_tpd clears it at the start.
  EXPECT_FALSE(read_text(long_name, file, error));
  EXPECT_EQ(error.message, "name too long");
}

}  // namespace
}  // namespace velquor::tpd
