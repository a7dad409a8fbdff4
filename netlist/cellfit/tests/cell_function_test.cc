#include <gtest/gtest.h>

#include <string>

#include "netlist/cellfit/cell_function.h"
#include "netlist/core/tests/support.h"

namespace velquor::cellfit {
namespace {

using netlist::testing::CapturedModel;

// A cell with pins a, b, c, out and the given def-function forms.
Class* cell(CapturedModel& cm, const std::string& functions) {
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
  const Case cases[] = {
      {"(def-function out a)", kBuffer, 1},
      {"(def-function out ^a)", kInverter, 1},
      {"(def-function ^out a)", kInverter, 1},
      {"(def-function ^out ^a)", kBuffer, 1},
      {"(def-function out (and a))", kAnd, 1},
      {"(def-function out (and a b c))", kAnd, 3},
      {"(def-function ^out (and a b))", kNand, 2},
      {"(def-function out (and ^a ^b))", kNor, 2},
      {"(def-function ^out (or ^a ^b))", kAnd, 2},
      {"(def-function out (or a b))", kOr, 2},
      {"(def-function out (or ^a ^b))", kNand, 2},
      {"(def-function ^out (or a b))", kNor, 2},
      {"(def-function out (eor a ^b))", kNotGate, 0},
      {"(def-function out (eor a b))", kXor, 2},
      {"(def-function ^out (eor a b))", kXnor, 2},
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
    EXPECT_EQ(function_chk(cm.m, cls->functions, &out, &fanin), c.family) << c.functions;
    if (c.family) {
      EXPECT_EQ(fanin, c.fanin) << c.functions;
      EXPECT_EQ(out->name->name, "out") << c.functions;
    }
  }
}

TEST(ConstantCell, TrueWithPlainOrInvertedOutput) {
  CapturedModel high;
  EXPECT_TRUE(constant_cell(high.m, cell(high, "(def-function out (true))"), kConstantHigh));
  EXPECT_FALSE(constant_cell(high.m, high.m.search_class(high.m.atom("g")), kConstantLow));
  CapturedModel low;
  EXPECT_TRUE(constant_cell(low.m, cell(low, "(def-function ^out (true))"), kConstantLow));
  CapturedModel two;
  EXPECT_FALSE(constant_cell(
      two.m, cell(two, "(def-function out (true)) (def-function q (true))"), kConstantHigh));
}

}  // namespace
}  // namespace velquor::cellfit
