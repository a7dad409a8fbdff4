/*
 * Checks the splitting of text into pieces and words, the classification of names and the command
 * line switches, using small literal inputs. Most FormReader tests go through `pieces`, which
 * reads a temporary stream to its end and hands back statuses, texts and the error output. The
 * name and switch tests walk tables of cases, where a new case is one more row. Streams and
 * options are built afresh for each use, so no test depends on another.
 */
#include "test/vecjoin/form_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "test/vecjoin/session.h"
#include "test/vecjoin/vecjoin.h"
#include "tests/support/temp_files.h"

namespace velquor::vecjoin {
namespace {

struct Piece {
  int status;
  std::string text;
};

// Every piece of `input` up to the end of the file, and what was said on the error stream.
std::vector<Piece> pieces(const std::string& input, char comment, std::string* said = nullptr,
                          std::size_t limit = 40000) {
  test_support::TempStream in(input), err;
  FormReader reader(in, err, comment, limit);
  std::vector<Piece> got;
  std::string text;
  int stopped = 0;
  try {
    // The bound of 50 pieces keeps a reader that fails to report the end from looping forever;
    // inputs here must stay below it.
    for (int i = 0; i < 50; ++i) {
      int status = reader.next(text);
      got.push_back({status, text});
      if (status == kPieceEnd) break;
    }
  } catch (const Stop& stop) {
    stopped = stop.status;
  }
  // The error text is saved before the stop is thrown again, so a test that expects a stop can
  // still look at the message.
  if (said != nullptr) *said = err.text();
  if (stopped != 0) throw Stop{stopped};
  return got;
}

TEST(FormReader, SplitsFormsHeadsAndCloses) {
  auto got = pieces("(def-module top\n  (def-cnt  a[0]\tb[0] )\n)\n", 0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].status, kPieceHead);
  EXPECT_EQ(got[0].text, "def-module top");
  EXPECT_EQ(got[1].status, kPieceForm);
  EXPECT_EQ(got[1].text, "def-cnt a[0]\tb[0]");
  EXPECT_EQ(got[2].status, kPieceClose);
  EXPECT_EQ(got[3].status, kPieceEnd);
}

// A dropped newline joins "01" and "10" into "0110". In the second input the blanks on both sides
// of the newline form one run and leave a single blank.
TEST(FormReader, JoinsWordsAcrossALineEndWithoutBlank) {
  auto got = pieces("(01\n10)", 0);
  EXPECT_EQ(got[0].text, "0110");
  got = pieces("(01 \n 10)", 0);
  EXPECT_EQ(got[0].text, "01 10");
}

// Both tabs before "so" survive: one stood before the comment, the other after the newline. Only
// blanks are merged, and the blank left at the end of the piece is dropped.
TEST(FormReader, DropsCommentsOnlyWithACommentCharacter) {
  auto got = pieces("; head\n(def-module top\tsi\t;external scan in pin\n\tso ;out\n)", ';');
  EXPECT_EQ(got[0].status, kPieceForm);
  EXPECT_EQ(got[0].text, "def-module top\tsi\t\tso");
  got = pieces("(a;b)", 0);
  EXPECT_EQ(got[0].text, "a;b");
}

TEST(FormReader, StrayCharacterBeforeFormEndsReading) {
  std::string said;
  auto got = pieces("x(a)", 0, &said);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].status, kPieceEnd);
  EXPECT_EQ(said, " %Ignore code 'x'\n before start_char (\n");
}

TEST(FormReader, EndOfFileInsideAPieceKeepsItsText) {
  auto got = pieces("(abc de", 0);
  EXPECT_EQ(got[0].status, kPieceEnd);
  EXPECT_EQ(got[0].text, "abc de");
}

// Eight letters and the terminating byte need nine bytes, one more than the limit, hence #101.
TEST(FormReader, PieceLongerThanTheBufferStops) {
  std::string said;
  try {
    pieces("(abcdefgh)", 0, &said, 8);
    FAIL() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.status, 101);
  }
  // Seven characters and the terminating byte fit in eight.
  auto got = pieces("(abcdefg)", 0, nullptr, 8);
  EXPECT_EQ(got[0].text, "abcdefg");
}

// `next` stops at the "(" of "(1/2)", with the outer form still open, so the skip starts at depth
// 1. The depth then runs 2, 1, 2, 1, 0 and the skip ends at the outer ")", leaving "(next)" to be
// read. The last skip finds only the end of the file.
TEST(FormReader, SkipNestedCountsParentheses) {
  std::string input = "(comment: ratio (1/2), t=0(sec)) (next)";
  test_support::TempStream in(input);
  FormReader reader(in, stderr, 0, 100);
  std::string text;
  EXPECT_EQ(reader.next(text), kPieceHead);
  EXPECT_TRUE(reader.skip_nested(1));
  EXPECT_EQ(reader.next(text), kPieceForm);
  EXPECT_EQ(text, "next");
  EXPECT_FALSE(reader.skip_nested(1));
}

// kNoMoreWords can come together with a valid word, here "cd", so a caller has to use the word
// before it stops. Only the third call returns an empty one.
TEST(CutStr, LastWordComesWithNoMoreWords) {
  std::string text = "ab\tcd ";
  std::size_t cursor = 0;
  std::string word;
  EXPECT_EQ(cut_str(text, cursor, word), '\t');
  EXPECT_EQ(word, "ab");
  EXPECT_EQ(cut_str(text, cursor, word), kNoMoreWords);
  EXPECT_EQ(word, "cd");
  EXPECT_EQ(cut_str(text, cursor, word), kNoMoreWords);
  EXPECT_EQ(word, "");
}

TEST(ChkName, ClassifiesEveryKindOfName) {
  struct Case {
    const char* word;
    const char* name;
    int bit;
    bool has_bit;
    NameClass cls;
  } cases[] = {
      {"a[12]", "a", 12, true, NameClass::Pin},
      {"a[]", "a", 0, false, NameClass::Pin},
      {"x[1][3]", "x[1]", 3, true, NameClass::Pin},
      {"r1_reg3", "r1", 3, true, NameClass::Register},
      {"r1_reg0.out", "r1", 0, true, NameClass::Register},
      {"r1_reg.out", "r1", 0, false, NameClass::Register},
      {"t_adrs_5", "t_adrs_", 5, true, NameClass::TestAddress},
      {"t_adrs_", "t_adrs_", 0, false, NameClass::TestAddress},
      {"ff3.", "ff3", 0, true, NameClass::Unresolved},
      {"u1.a.out", "u1.a", 0, true, NameClass::Unresolved},
      {"N22", "N22", 0, true, NameClass::Pin},
      {"a[100000]", "a", 0, false, NameClass::Pin},
  };
  for (const Case& c : cases) {
    NameInfo info = chk_name(c.word);
    EXPECT_EQ(info.name, c.name) << c.word;
    EXPECT_EQ(info.has_bit, c.has_bit) << c.word;
    // Without a bit number the value of `bit` is left unchecked. This covers "a[100000]" too,
    // which lies above kMaxBit and keeps its name but loses its bit.
    if (c.has_bit) {
      EXPECT_EQ(info.bit, c.bit) << c.word;
    }
    EXPECT_EQ(info.cls, c.cls) << c.word;
  }
}

// An accepted switch leaves the list together with its value, as "-ol 80" does; a refused one
// stays with its value and only a warning is printed. Warnings show the switch in upper case.
TEST(ChkSwitch, TakesSwitchesAndLeavesWhatItCannotTake) {
  struct Case {
    std::list<std::string> words;
    std::list<std::string> left;
    bool short_scan;
    int out_len;
    const char* said;
  } cases[] = {
      {{"a", "b", "c", "-S"}, {"a", "b", "c"}, true, 132, ""},
      {{"-ol", "80", "a", "b", "c"}, {"a", "b", "c"}, false, 80, ""},
      {{"a", "b", "c", "-ol", "8x"}, {"a", "b", "c", "-ol", "8x"}, false, 132,
       "%Warning:Switch parmeter isn't number 8x \n"},
      {{"a", "-ol"}, {"a", "-ol"}, false, 132, "%Warning:Not find switch parmeter OL \n"},
      {{"a", "-zz", "3"}, {"a", "-zz", "3"}, false, 132, "%Warning:Unknown switch ZZ \n"},
      {{"a", "-", "3"}, {"a", "-", "3"}, false, 132,
       "%Warning:Not find switch char - \n%Warning:Unknown switch  \n"},
      {{"a", "-bl", "0"}, {"a", "-bl", "0"}, false, 132,
       "%Warning:Switch parmeter out of range 0 \n"},
  };
  // The reference is not const because `chk_switch` edits the word list in place.
  for (Case& c : cases) {
    test_support::TempStream err;
    Options options;
    chk_switch(c.words, options, err);
    EXPECT_EQ(c.words, c.left);
    EXPECT_EQ(options.short_scan, c.short_scan);
    EXPECT_EQ(options.out_len, c.out_len);
    EXPECT_EQ(err.text(), c.said);
  }
}

}  // namespace
}  // namespace velquor::vecjoin
