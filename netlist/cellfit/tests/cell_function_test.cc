/*
 * Checks how a cell's def-function forms decide its gate family, fan-in and output pin, and
 * whether it counts as a constant. Each case builds a small cell from text in its own model,
 * because the cells all bear the name g, and passes the class found there to function_chk or
 * const_cell_kind.
 */
#include <gtest/gtest.h>

#include <string>

#include "netlist/cellfit/cell_function.h"
#include "netlist/core/tests/support.h"

namespace velquor::cellfit {
namespace {

using netlist::testing::CapturedModel;

// A cell with pins a, b, c, out and the given def-function forms.
Class* cell(CapturedModel& cm, const std::string& functions) {
  // Pins b, c and q are declared even where no function uses them, so the expected fan-in of 1 for
  // 'out a' comes from the function and not from the number of input pins.
  std::string text =
      "(def-module g (def-pin a type input) (def-pin b type input) (def-pin c type input)"
      " (def-pin out type output) (def-pin q type output) " + functions + ")";
  EXPECT_EQ(cm.cell("g", text), 0) << cm.err();
  return cm.m.search_class(cm.m.atom("g"));
}

struct Case {
  const char* functions;
  int family;
  int fanin;
};

TEST(FunctionChk, FamiliesByOperatorAndPolarities) {
  // Inversions follow De Morgan: 'and' of ^a and ^b is a NOR, and ^out with 'or' of ^a and ^b is
  // an AND. Mixed input polarities, nested operators and a second function give kNotGate.
  const Case cases[] = {
      {"(def-function out a)", kBufferGate, 1},
      {"(def-function out ^a)", kInverterGate, 1},
      {"(def-function ^out a)", kInverterGate, 1},
      {"(def-function ^out ^a)", kBufferGate, 1},
      {"(def-function out (and a))", kAndGate, 1},
      {"(def-function out (and a b c))", kAndGate, 3},
      {"(def-function ^out (and a b))", kNandGate, 2},
      {"(def-function out (and ^a ^b))", kNorGate, 2},
      {"(def-function ^out (or ^a ^b))", kAndGate, 2},
      {"(def-function out (or a b))", kOrGate, 2},
      {"(def-function out (or ^a ^b))", kNandGate, 2},
      {"(def-function ^out (or a b))", kNorGate, 2},
      {"(def-function out (eor a ^b))", kNotGate, 0},
      {"(def-function out (eor a b))", kEorGate, 2},
      {"(def-function ^out (eor a b))", kEnorGate, 2},
      {"(def-function out (and a ^b))", kNotGate, 0},
      {"(def-function out (or a (and b c)))", kNotGate, 0},
      {"(def-function out (true))", kNotGate, 0},
      {"(def-function out (and a b)) (def-function q (and a b))", kNotGate, 0},
  };
  for (const Case& c : cases) {
    CapturedModel cm;
    Class* cls = cell(cm, c.functions);
    const netlist::Pin* out = nullptr;
    int fanin = 0;
    EXPECT_EQ(function_chk(cls, &out, &fanin), c.family) << c.functions;
    // A family of zero names no gate, so the fan-in and output pin are not checked for it.
    if (c.family) {
      EXPECT_EQ(fanin, c.fanin) << c.functions;
      EXPECT_EQ(out->name->name, "out") << c.functions;
    }
  }
}

// The polarity of the output sets the level: true on ^out means a constant low. A second constant
// output or an ordinary gate gives 0.
TEST(ConstantCell, TrueWithPlainOrInvertedOutput) {
  CapturedModel high;
  EXPECT_EQ(const_cell_kind(cell(high, "(def-function out (true))")), kConstantHigh);
  CapturedModel low;
  EXPECT_EQ(const_cell_kind(cell(low, "(def-function ^out (true))")), kConstantLow);
  CapturedModel two;
  EXPECT_EQ(const_cell_kind(cell(two, "(def-function out (true)) (def-function q (true))")), 0);
  CapturedModel gate;
  EXPECT_EQ(const_cell_kind(cell(gate, "(def-function out (and a b))")), 0);
}

}  // namespace
}  // namespace velquor::cellfit
