/*
 * Runs short arrays of operation words over a session's value slots and compares the slots with
 * expected two-rail words. The single-operation tests go through Slots, whose run adds the leading
 * 1 and closing 0 and returns slot 256, while the loop test fills the session's level and loop
 * arrays itself. Conflicts and unsettled loops show in fixed slots and in the break flag.
 */
#include <gtest/gtest.h>

#include <vector>

#include "test/vectora/circuit.h"
#include "test/vectora/tests/fixture.h"

namespace velquor::vectora {
namespace {

using testing::k0;
using testing::k1;
using testing::kU;
using testing::kZ;

using testing::Slots;

struct Case {
  const char* what;
  std::vector<uint32_t> inputs;  // values of slots 256, 257, 258
  std::vector<uint32_t> op;      // operation words; the result is read from slot 256
  uint32_t want;
};

TEST(Interpreter, OperationsOnTwoRailWords) {
  // With u as 0x0000FFFF and z as 0xFFFF0000, the and of the two words is 0 and the or is
  // 0xFFFFFFFF. A bare complement would turn z into u, which the row for not of z rules out.
  const Case cases[] = {
      {"eor of 1 and u is u", {k1, kU}, {94, 256, 257}, kU},
      {"eor of 1 and 1 is 0", {k1, k1}, {94, 256, 257}, k0},
      {"eor of 0 and 1 is 1", {k0, k1}, {94, 256, 257}, k1},
      {"and of u and z is 0", {kU, kU, kZ}, {38, 1, 257, 258, 256}, k0},
      {"or of u and z is 1", {kU, kU, kZ}, {124, 1, 257, 258, 256}, k1},
      {"not keeps u and z", {kU, kZ}, {126, 256, 257}, kZ},
      {"not of 0 is 1", {kU, k0}, {126, 256, 257}, k1},
      {"constant 5 is u", {k0}, {151, 5, 256}, kU},
      {"constant 1", {k0}, {151, 1, 256}, k1},
      {"a disabled tristate driver gives u on its net", {k1, kZ}, {139, 256, 257}, kU},
      {"tristate 1 with z is 1", {kU, k1, kZ}, {137, 256, 257, 258, 300}, k1},
      {"storage keeps its state while the enable is 0", {k1, k0, k0}, {173, 256, 257, 258}, k1},
      {"storage takes the data while the enable is 1", {k1, k0, k1}, {173, 256, 257, 258}, k0},
      {"storage with an unknown enable keeps agreeing values", {k1, k1, kU},
       {173, 256, 257, 258}, k1},
      {"storage with an unknown enable and different values is u", {k1, k0, kU},
       {173, 256, 257, 258}, kU},
      {"inverted data storage", {k0, k0, k1}, {172, 256, 257, 258}, k1},
      {"tristate buffer disabled is z", {kU, k1, k0}, {177, 256, 257, 258}, kZ},
      {"tristate buffer enabled passes the data", {kU, k0, k1}, {177, 256, 257, 258}, k0},
      {"tristate buffer with an unknown enable is u", {kU, k1, kU}, {177, 256, 257, 258}, kU},
      {"active-low tristate enabled by 0", {kU, k1, k0}, {175, 256, 257, 258}, k1},
      {"rise after 0", {k1, k0}, {153, 256, 257}, k1},
      {"no rise after 1", {k1, k1}, {153, 256, 257}, k0},
      {"fall after 1", {k0, k1}, {154, 256, 257}, k1},
  };
  for (const Case& c : cases) {
    // Fresh slots for each row: inputs a row does not list are u, not a leftover of the row
    // before.
    Slots slots;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) slots.s.v_v[256 + i] = c.inputs[i];
    EXPECT_EQ(slots.run(c.op), c.want) << c.what;
  }
}

TEST(Interpreter, TwoDriversAtDifferentValuesRecordABusConflict) {
  Slots slots;
  // The record goes to the slot named here: slot 152 ends up holding 300, the last operand word.
  slots.s.next_conflict = 152;
  slots.s.v_v[257] = k1;
  slots.s.v_v[258] = k0;
  EXPECT_EQ(slots.run({137, 256, 257, 258, 300}), kU);
  EXPECT_EQ(slots.s.v_v[128], 2u);
  EXPECT_EQ(slots.s.v_v[152], 300u);
  EXPECT_TRUE(slots.s.break_flag);
}

// x has to start at a known value, since the inverse of u is u and would settle at once.
TEST(Interpreter, ALoopThatNeverSettlesStopsAfterTenRestarts) {
  Slots slots;
  Session& s = slots.s;
  // x := not x, then a loop check of x: every run finds a new value.
  s.v_v[300] = k0;
  s.logic.levels.push_back({1, 0});
  s.logic.loops = {1, 152, 300, 140, 130, 300, 133, 140, 300, 0};
  s.flg_p_reset = false;
  func_simulation(s);
  EXPECT_TRUE(s.break_flag);
  EXPECT_EQ(s.v_v[128], 4u);
  EXPECT_EQ(s.v_v[150], 300u);
}

// Counts are clamped to 1..16. One pattern selects bit 0 of both rails, hence 0x00010001.
TEST(Interpreter, SelectedPatternsMaskValues) {
  Session s;
  set_bit_max(s, 0);
  EXPECT_EQ(s.select_max, 1);
  EXPECT_EQ(s.select_mask, 0x00010001u);
  set_bit_max(s, 40);
  EXPECT_EQ(s.select_max, 16);
  EXPECT_EQ(s.select_mask, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace velquor::vectora
