/*
 * Tests the name check, the bus-bit rewriting and the EDIF reader's error paths. errors_of lends
 * the code under test a temporary stream and returns its text, so messages are compared whole,
 * spelling and line breaks included. The reader tests set Output.err to that stream and expect
 * kSyntaxError.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "netlist/utils/netimport/cell_list.h"
#include "netlist/utils/netimport/edif_reader.h"
#include "tests/support/temp_files.h"

namespace velquor::netimport {
namespace {

// Runs f with an error stream and returns what it wrote there.
template <typename F>
std::string errors_of(F f) {
  test_support::TempStream err;
  f(err.get());
  return err.text();
}

// A forbidden first character gives a message without a leading newline, a later one a message
// that starts with a newline. For ".." only the first character is reported.
TEST(NameCheck, LettersDigitsDashAndUnderscore) {
  struct Case {
    const char* name;
    bool passes;
    const char* message;
  } cases[] = {
      {"3in", true, ""},
      {"DATA_7_", true, ""},
      {"a-b", true, ""},
      {"def-module", true, ""},  // an NLD word passes as it is
      {"_x", false, "???ERROR: in nldWC, identifier starts with the forbidden charcter '_' \n"},
      {"a.b", false, "\n???ERROR: in nldWC, identifier includes the forbidden charcter '.' \n"},
      {"..", false, "???ERROR: in nldWC, identifier starts with the forbidden charcter '.' \n"},
      {"x/y", false, "\n???ERROR: in nldWC, identifier includes the forbidden charcter '/' \n"},
  };
  for (const Case& c : cases) {
    bool passed = false;
    EXPECT_EQ(errors_of([&](std::FILE* err) { passed = nldWC(c.name, err); }), c.message)
        << c.name;
    EXPECT_EQ(passed, c.passes) << c.name;
  }
}

// Only the last group changes, so A_1_2_ becomes A_1[2]. A__ stays because it has no digits, A12_
// because no underscore comes before them.
TEST(BusBits, OnlyAFinalUnderscoreDigitsUnderscoreGroup) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"A_12_", "A[12]"}, {"u1.D_0_", "u1.D[0]"}, {"A_1_2_", "A_1[2]"}, {"A__", "A__"},
      {"_3_", "[3]"},     {"A_x_", "A_x_"},       {"A12_", "A12_"},     {"A", "A"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    portNameC(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

const char* const kHead =
    "(edif top (edifVersion 2 0 0) (edifLevel 0) (KeywordMap (KeywordLevel 0))\n";

// Characters that fit no token are reported one by one and skipped, and the parse stops at the
// next real token. In the first case that is the ')' after top; in the last, the edif form is
// already closed, so the final '(' meets `$end'.
TEST(EdifReader, StopsAtTheFirstUnfittingTokenNamingWhatWasExpected) {
  struct Case {
    std::string text;
    const char* errors;
  } cases[] = {
      {"(EDIF top)",
       "unknown[E]\nunknown[D]\nunknown[I]\nunknown[F]\nunknown[t]\nunknown[o]\nunknown[p]\n"
       "YYError: parse error, expecting `EDIF'\n### stopped at line 1.\n"},
      {std::string(kHead) + "(library L (edifLevel 0) (technology (numberDefinition))\n"
                            " (cell c (cellType OTHER)))",
       "unknown[O]\nunknown[T]\nunknown[H]\nunknown[E]\nunknown[R]\n"
       "YYError: parse error, expecting `TIE' or `RIPPER' or `GENERIC'\n### stopped at line 3.\n"},
      {std::string(kHead) + "(bogus)",
       "unknown[b]\nunknown[o]\nunknown[g]\nunknown[u]\nunknown[s]\n"
       "YYError: parse error, expecting `STATUS' or `EXTERNAL' or `LIBRARY' or `DESIGN'\n"
       "### stopped at line 2.\n"},
      {std::string(kHead) + "(design top (cellRef top (libraryRef L)))) extra (",
       "### design parsed.\nunknown[e]\nunknown[x]\nunknown[t]\nunknown[r]\nunknown[a]\n"
       "YYError: parse error, expecting `$end'\n### stopped at line 2.\n"},
  };
  for (const Case& c : cases) {
    Output out;
    EXPECT_EQ(errors_of([&](std::FILE* err) {
                out.err = err;
                EXPECT_EQ(read_edif(c.text, out), ReadResult::kSyntaxError);
              }),
              c.errors)
        << c.text;
  }
}

TEST(EdifReader, DeepNestingIsBounded) {
  std::string refs;
  // The <= makes 10001 openings, one more than kMaxNesting. They are never closed, so the expected
  // overflow message also shows that the parser stopped before the end of the text.
  for (int i = 0; i <= kMaxNesting; ++i) refs += "(portRef a ";
  std::string text = std::string(kHead) +
                     "(library L (edifLevel 0) (technology (numberDefinition))\n"
                     " (cell c (cellType GENERIC) (view V (viewType NETLIST) (interface)\n"
                     " (contents (net n (joined " + refs;
  Output out;
  std::string errors = errors_of([&](std::FILE* err) {
    out.err = err;
    EXPECT_EQ(read_edif(text, out), ReadResult::kSyntaxError);
  });
  EXPECT_EQ(errors, "YYError: parser stack overflow\n### stopped at line 4.\n");
}

}  // namespace
}  // namespace velquor::netimport
