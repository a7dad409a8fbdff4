/*
 * Feeds small NLD texts to parse_nldx and checks the records it appends to the deque, the numbers
 * it draws from the caller's counters and the exact text it writes on the error stream. Each test
 * makes its own deque, counters and stream, so numbering starts from 0. Repeated calls within a
 * test share them, to show what carries over from one text to the next.
 */
#include "netlist/fpganet/nld_reader.h"

#include <gtest/gtest.h>

#include "tests/support/temp_files.h"

namespace velquor::fpganet {
namespace {

TEST(NldReader, ReadsModulesWithPinsComponentsNetsAndSpecials) {
  const char* text =
      "; a comment (def-module ignored)\n"
      "(def-module top\n"
      "  (def-pin a type input note clock)\n"
      "  (def-pin b note static)\n"
      "  (def-pin y type tristate-connected)\n"
      "  (def-comp dff u1 u2)\n"
      "  (def-net a u1.A u1.x.B y.)\n"
      "  (def-net)\n"
      "  (def-special xnf-clas 'HARD MACRO 1a;(x)' 'x'y))\n"
      "(def-module second (def-pin q type global))\n";
  std::deque<NldModule> modules;
  NldCounters counters;
  test_support::TempStream err;
  ASSERT_EQ(parse_nldx(text, modules, counters, err.get()), 2);
  EXPECT_EQ(err.text(), "");
  const NldModule& top = modules[0];
  EXPECT_EQ(top.name, "top");
  ASSERT_EQ(top.pins.size(), 3u);
  EXPECT_EQ(top.pins[0].type, NldPinType::kInput);
  // Pin b has a note but no type.
  EXPECT_EQ(top.pins[1].type, NldPinType::kUndefined);
  EXPECT_EQ(top.pins[2].type, NldPinType::kTristateConnected);
  ASSERT_EQ(top.comps.size(), 2u);
  EXPECT_EQ(top.comps[1].instance, "u2");
  EXPECT_EQ(top.comps[1].class_name, "dff");
  // One def-comp makes a record for each instance, here u1 and u2, with the same class name and
  // consecutive numbers.
  EXPECT_EQ(top.comps[1].index, 1);
  ASSERT_EQ(top.nets.size(), 2u);
  const auto& m = top.nets[0].members;
  ASSERT_EQ(m.size(), 4u);
  EXPECT_FALSE(m[0].dotted);
  EXPECT_EQ(m[0].name, "a");
  EXPECT_TRUE(m[1].dotted);
  EXPECT_EQ(m[1].name + "/" + m[1].pin, "u1/A");
  EXPECT_EQ(m[2].name + "/" + m[2].pin, "u1/B");  // the middle part is dropped
  // The dot alone sets the flag, so "y." differs from the bare "a" although both have an empty
  // pin.
  EXPECT_TRUE(m[3].dotted);
  EXPECT_EQ(m[3].pin, "");
  // A def-net without members still takes a number, which is why the counter ends at 2.
  EXPECT_EQ(top.nets[1].index, 1);
  EXPECT_TRUE(top.nets[1].members.empty());
  // Inside quotes any non-blank run is a word; quotes do not join words.
  EXPECT_EQ(top.specials[0],
            (SpecialForm{"xnf-clas", "HARD", "MACRO", "1a;(x)", "x", "y"}));
  EXPECT_EQ(modules[1].index, 1);
  EXPECT_EQ(modules[1].pins[0].index, 3);  // the pin counter runs on
  EXPECT_EQ(counters.nets, 2);
}

TEST(NldReader, CountersRunOnOverFiles) {
  std::deque<NldModule> modules;
  NldCounters counters;
  test_support::TempStream err;
  ASSERT_EQ(parse_nldx("(def-module a (def-pin p) (def-comp c i) (def-net x))", modules, counters,
                       err.get()),
            1);
  ASSERT_EQ(parse_nldx("(def-module b (def-pin p) (def-comp c i) (def-net x))", modules, counters,
                       err.get()),
            1);
  // The module index restarts with each text, while pins, components and nets go on from the
  // shared counters and get 1 here.
  EXPECT_EQ(modules[1].index, 0);
  EXPECT_EQ(modules[1].pins[0].index, 1);
  EXPECT_EQ(modules[1].comps[0].index, 1);
  EXPECT_EQ(modules[1].nets[0].index, 1);
  // A text without modules is a success with count 0, not an error.
  EXPECT_EQ(parse_nldx("; only a comment\n  \n", modules, counters, err.get()), 0);
}

TEST(NldReader, BadCharactersAreReportedOnTheErrorStreamAndSkipped) {
  std::deque<NldModule> modules;
  NldCounters counters;
  test_support::TempStream err;
  // The text has four opening parentheses and three closing ones. It parses because the one before
  // "y" is dropped, which leaves the last two to close the def-special and the module.
  ASSERT_EQ(parse_nldx("(def-module m (def-comp c 1abc) (def-special x (y))", modules, counters,
                       err.get()),
            1);
  EXPECT_EQ(modules[0].comps[0].instance, "abc");
  EXPECT_EQ(modules[0].specials[0], (SpecialForm{"x", "y"}));
  EXPECT_EQ(err.text(),
            "1\nstate <INITIAL> bad character\n"
            "(\nstate <USR> bad character\n");
}

TEST(NldReader, SyntaxErrors) {
  // Covers upper-case keywords, a note before the type, a component class without instances, an
  // unknown form, a word that is no pin type, an unclosed module and a missing name. The first
  // test accepts "type input note clock", so in the second text only the order is at fault.
  const char* bad[] = {
      "(DEF-MODULE m)",
      "(def-module m (def-pin p note clock type input))",
      "(def-module m (def-comp FD))",
      "(def-module m (def-static x))",
      "(def-module m (def-pin p type clock))",
      "(def-module m",
      "(def-module)",
  };
  for (const char* text : bad) {
    std::deque<NldModule> modules;
    NldCounters counters;
    test_support::TempStream err;
    EXPECT_EQ(parse_nldx(text, modules, counters, err.get()), -1) << text;
    EXPECT_EQ(err.text(), "NLD PARSER ERROR (line:1) : parse error\nparse error\n") << text;
  }
}

TEST(NldReader, DiagnosticNamesTheLine) {
  std::deque<NldModule> modules;
  NldCounters counters;
  test_support::TempStream err;
  EXPECT_EQ(parse_nldx("(def-module m\n (def-pin p)\n (def-pin))", modules, counters, err.get()),
            -1);
  EXPECT_EQ(err.text(), "NLD PARSER ERROR (line:3) : parse error\nparse error\n");
  EXPECT_EQ(modules.size(), 1u);  // records read before the error stay
}

}  // namespace
}  // namespace velquor::fpganet
