/*
 * Tests how gates are recognised as cells, the delay of a small mapped circuit and the exits on
 * shapes without a cell.
 */
#include "logic/lorin/cells.h"

#include <gtest/gtest.h>

#include "logic/lorin/edit.h"
#include "logic/lorin/tests/network_fixture.h"

namespace velquor::lorin {
namespace {

using testing_net::fresh;
using testing_net::gate;

// OR members of three and two inputs give the same code in either order. In kNand2 + 3 the offset
// counts the inputs beyond two, here five in all.
TEST(CellsTest, ComplexCellsAreNamedByTheirTerms) {
  fresh(6);
  Gate** x = GL.igates.data();
  struct Case {
    Gate* g;
    int want;
  } cases[] = {
      {gate(kNor, {gate(kAnd, {x[0], x[1]}), x[2]}), kAoi21},
      {gate(kNand, {gate(kOr, {x[0], x[1]}), x[2]}), kOai21},
      {gate(kNand, {gate(kOr, {x[0], x[1], x[2]}), gate(kOr, {x[3], x[4]})}), kOai21 + 3},
      {gate(kNand, {gate(kOr, {x[3], x[4]}), gate(kOr, {x[0], x[1], x[2]})}), kOai21 + 3},
      {gate(kNor, {gate(kAnd, {x[0], x[1]}), x[2], x[3]}), kAoi21 + 5},
      {gate(kNand, {x[0], x[1], x[2], x[3], x[4]}), kNand2 + 3},
      {gate(kNot, {x[0]}), kInv1},
      {gate(kXnr, {x[0], x[1]}), kXnrCell},
  };
  for (const Case& c : cases) EXPECT_EQ(this_gate_is(c.g), c.want);
  EXPECT_STREQ(cell_data(kOai21 + 3).name, "OAI32   ");
}

// The NANDs end two equal parallel paths, so their delay counts once: 420000 + 731934 + 640000 =
// 1791934.
TEST(CellsTest, AnInverterDrivingTwoNandInputs) {
  fresh(2);
  Gate** x = GL.igates.data();
  Gate* inv = gate(kNot, {x[0]});
  gate(kNand, {inv, x[1]});
  gate(kNand, {inv, x[1]});
  GL.mapped = 1;
  // The inverter: 1000 x 420 + 471 x (777 + 777); each NAND adds its own delay at no load.
  EXPECT_EQ(mapped_delay(), 1151934 + 1000 * 640);
}

// Nine inputs only yield kNoCell, and the exit comes from gate_area; three AND members end the
// program inside this_gate_is. EXPECT_EXIT runs each call in a child process, so the test itself
// goes on.
TEST(CellsTest, UnknownShapesEndTheProgram) {
  fresh(9);
  Gate** x = GL.igates.data();
  Gate* big = gate(kNand, {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8]});
  EXPECT_EQ(this_gate_is(big), kNoCell);
  EXPECT_EXIT(gate_area(big), testing::ExitedWithCode(1), "UNknown gate in <gate area>");
  Gate* odd = gate(kNor, {gate(kAnd, {x[0], x[1], x[2]}), gate(kAnd, {x[3], x[4], x[5]}),
                          gate(kAnd, {x[6], x[7], x[8]})});
  EXPECT_EXIT(this_gate_is(odd), testing::ExitedWithCode(1), "Unknow gate type <cal_time>");
}

}  // namespace
}  // namespace velquor::lorin
