#include "netlist/fpganet/pcd_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_files.h"

namespace velquor::fpganet {
namespace {

int parse(const std::string& text, std::deque<PcdModule>& cells, std::string* err = nullptr) {
  test_support::TempStream e;
  const int n = parse_pcdx(text, cells, e.get());
  if (err != nullptr) *err = e.text();
  return n;
}

bool parses(const std::string& text) {
  std::deque<PcdModule> cells;
  return parse(text, cells) >= 0;
}

// A cell of every form the language has: all read, only pins and specials kept.
TEST(PcdReader, ReadsEveryFormAndKeepsPinsAndSpecials) {
  const char* text =
      "; library\n"
      "(def-module dff area 1 power 0.5 gates -2 cell_name DFF_X1\n"
      "  (def-pin A type input load 1.5 note clk)\n"
      "  (def-pin Q[0] type tristate)\n"
      "  (def-pin U type unused load 01)\n"
      "  (def-function Q (or (and A ^B) (not (xor C D))))\n"
      "  (def-function Q A)\n"
      "  (def-logic ^Q (and A ^(or B 1) 0))\n"
      "  (def-delay /A \\Q (+ (* 2 ~Q) 3 ~Q (* .5)))\n"
      "  (def-delay %A /Q 1e5)\n"
      "  (def-constraint setup (- (+ (* 1 /A) ?v) -0 (* 2)) type hold)\n"
      "  (def-constraint c ~A)\n"
      "  (def-symbol DFF A ^Q)\n"
      ";!fpganet (def-special xnf-clas PRIMITIVE)\n"
      "  (def-special))\n";
  std::deque<PcdModule> cells;
  std::string err;
  ASSERT_EQ(parse(text, cells, &err), 1) << err;
  EXPECT_EQ(err, "");
  const PcdModule& c = cells[0];
  EXPECT_EQ(c.name, "dff");
  ASSERT_EQ(c.pins.size(), 3u);
  EXPECT_EQ(c.pins[0].type, PcdPinType::kInput);
  EXPECT_EQ(c.pins[1].name, "Q[0]");
  EXPECT_EQ(c.pins[1].type, PcdPinType::kTristate);
  EXPECT_EQ(c.pins[2].type, PcdPinType::kUnused);
  ASSERT_EQ(c.specials.size(), 2u);
  EXPECT_EQ(c.specials[0], (SpecialForm{"xnf-clas", "PRIMITIVE"}));
  EXPECT_TRUE(c.specials[1].empty());
}

TEST(PcdReader, RefusedForms) {
  const char* bad[] = {
      "(def-module c (def-pin A type input))",              // no attribute
      "(def-module c area 1 (def-pin A))",                    // type is required
      "(def-module c area 1 (def-pin A load 1 note x))",      // type is required
      "(def-module c area 1 (def-pin A type x))",             // a direction
      "(def-module c area 1 (def-pin A type input load))",    // load needs a number
      "(def-module c area 1 (def-pin A type input note))",    // note needs a name
      "(def-module file area 1)",                             // "file" is no name
      "(def-module c area 1 (def-special 16 8))",             // special words are words
      "(def-module c area 1 (def-pin A type input) area 2)",  // attributes come first
      "(def-module c area x)",
      "(def-module c area 1 (def-constraint k (+)))",         // a sum needs a term
      "(def-module c area 1 (def-logic Q (and)))",            // an operation needs operands
      "(def-module c area 1",
  };
  for (const char* text : bad) EXPECT_FALSE(parses(text)) << text;
}

TEST(PcdReader, PinAttributesInAnyOrder) {
  // The shared library writes "type input note clock load 1": every order reads, the last
  // type winning.
  for (const char* text : {"(def-module c area 1 (def-pin A type input note clock load 1))",
                           "(def-module c area 1 (def-pin A load 1 type input))",
                           "(def-module c area 1 (def-pin A note x type output type input))"}) {
    std::deque<PcdModule> cells;
    ASSERT_EQ(parse(text, cells), 1) << text;
    ASSERT_EQ(cells[0].pins.size(), 1u);
    EXPECT_EQ(cells[0].pins[0].type, PcdPinType::kInput) << text;
  }
}

TEST(PcdReader, NumbersAndComments) {
  // -0 and 01 are floats, 0 and -7 integers: either is a value after an attribute.
  EXPECT_TRUE(parses("(def-module c area -0 power 01 gates 0 area -7)"));
  // A logic atom must be an integer.
  EXPECT_TRUE(parses("(def-module c area 1 (def-logic Q (and A -7)))"));
  EXPECT_FALSE(parses("(def-module c area 1 (def-logic Q (and A 01)))"));
  // A ";" ending its line makes the next line a comment too.
  EXPECT_TRUE(parses("(def-module c area 1 ;\n(def-pin A))\n)"));
  // The marker followed directly by a word reads as the marker and then the word.
  std::deque<PcdModule> cells;
  ASSERT_EQ(parse("(def-module c area 1\n;!fpganet(def-special xnf-clas PRIMITIVE))", cells), 1);
  EXPECT_EQ(cells[0].specials.size(), 1u);
}

TEST(PcdReader, BadCharactersGoToTheErrorStream) {
  std::deque<PcdModule> cells;
  std::string err;
  ASSERT_EQ(parse("(def-module c area 1 # ;!\n)", cells, &err), 1);
  EXPECT_EQ(err, "#\nbad character\n;\nbad character\n!\nbad character\n");
  // A word after ";!" is read as an ordinary word, here where no word may stand.
  EXPECT_FALSE(parses("(def-module c area 1 ;!x)"));
}

TEST(PcdReader, NestingIsBounded) {
  std::string deep = "(def-module c area 1 (def-function Q ";
  for (int i = 0; i < kMaxPcdNesting + 5; ++i) deep += "(and A ";
  for (int i = 0; i < kMaxPcdNesting + 5; ++i) deep += ")";
  deep += "))";
  EXPECT_FALSE(parses(deep));

  std::string ok = "(def-module c area 1 (def-logic Q ";
  for (int i = 0; i < 100; ++i) ok += "^(and A ";
  for (int i = 0; i < 100; ++i) ok += ")";
  ok += "))";
  EXPECT_TRUE(parses(ok));
}

}  // namespace
}  // namespace velquor::fpganet
