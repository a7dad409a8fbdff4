/*
 * Checks the value operators on digits 0, 1, u and ?, mostly through tables that give operands and
 * result as text. The operators share one calling form: operands first, then a destination that
 * may be null, with the result as the return value. The later tests cover the edges of that form:
 * shared one-bit results, a destination that is also an operand, results at the width limit,
 * values of width 0 and the positions in the operator tables.
 */
#include "sim/model/value_ops.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/model/tests/value_testing.h"

namespace velquor::model {
namespace {

using testing::text;
using testing::V;

std::string hex_bits(std::uint32_t v, int width) {
  std::string s;
  // Shifting a 32-bit number by 32 or more is undefined, so higher digits are written as 0 without
  // the shift.
  for (int i = width - 1; i >= 0; --i) s += (i < 32 && ((v >> i) & 1)) ? '1' : '0';
  return s;
}

struct BinaryCase {
  const char* name;
  AssocOp op;
  std::string a, b, want;
};

TEST(ValueOps, BinaryTable) {
  // The shorter operand is extended with zeros: 1u?11010 AND 1111 clears the upper four digits. An
  // unknown operand need not spoil a comparison: 01u is 2 or 3 and so below 100, while u00 is 0 or
  // 4 and stays unknown. In 0001 + 000u the sum is 1 or 2, so two digits become u.
  const BinaryCase cases[] = {
      {"and", vorn_and, "01u?", "0000", "0000"},
      {"or", vorn_or, "01u?", "1111", "1111"},
      {"xor", vorn_xor, "01u?", "01u?", "00u?"},
      {"and wide", vorn_and, "1u?11010", "1111", "00001010"},
      {"or wide", vorn_or, "1u?11010", "0000", "1u?11010"},
      {"xor wide", vorn_xor, "1u?11010", "1111", "1u?10101"},
      {"add wrap", func_add, hex_bits(0xFFFF, 16), hex_bits(1, 16), hex_bits(0, 16)},
      {"add carry into the longer", func_add, "0001", hex_bits(0xFFFF, 20), hex_bits(0x10000, 20)},
      {"add unknown", func_add, "1u00", "0001", "1u01"},
      {"add unknown carry", func_add, "0001", "000u", "00uu"},
      {"sub", func_sub, hex_bits(3, 8), hex_bits(5, 8), hex_bits(0xFE, 8)},
      {"lt", func_lt, hex_bits(3, 8), hex_bits(5, 8), "1"},
      {"lt", func_lt, hex_bits(5, 8), hex_bits(3, 8), "0"},
      {"lt", func_lt, "01u", "100", "1"},
      {"lt", func_lt, "u00", "100", "u"},
      {"lt", func_lt, "1u0", "100", "0"},
      {"eq", func_eq, "1?", "10", "?"},
      {"eq", func_eq, "1u", "10", "u"},
      {"eq", func_eq, "1u", "00", "0"},
      {"eq", func_eq, "00000101", "0101", "1"},
      {"ne", func_ne, "00000101", "0101", "0"},
      {"ge", func_ge, "0101", "0101", "1"},
      {"gt", func_gt, "0101", "0100", "1"},
      {"le", func_le, "u1", "11", "u"},
      {"cat", vorn_cat, "10", "1111", "101111"},
  };
  for (const BinaryCase& c : cases) {
    VALUE* a = V(c.a);
    VALUE* b = V(c.b);
    VALUE* r = c.op(a, b, nullptr);
    EXPECT_EQ(text(r), c.want) << c.name << " " << c.a << " " << c.b;
    value_free(r);
    value_free(a);
    value_free(b);
  }
}

TEST(ValueOps, UnaryTable) {
  // One deciding digit outweighs uncertain ones: the 1 in 0u10 settles the OR. Where u and ? meet
  // without one, the AND and OR reductions give ?, but the exclusive-or row gives u.
  struct Case {
    const char* name;
    MonaryOp op;
    const char* a;
    const char* want;
  } cases[] = {
      {"com", vorn_com, "u?01", "u?10"}, {"rand", func_rand, "1?u1", "?"},
      {"ror", func_ror, "0u?0", "?"},    {"ror", func_ror, "0u10", "1"},
      {"rxor", func_rxor, "1011", "1"},  {"rxor", func_rxor, "1u?1", "u"},
      {"rand", func_rand, "1111", "1"},  {"rand", func_rand, "11u1", "u"},
  };
  for (const Case& c : cases) {
    VALUE* a = V(c.a);
    VALUE* r = c.op(a, nullptr);
    EXPECT_EQ(text(r), c.want) << c.name << " " << c.a;
    value_free(r);
    value_free(a);
  }
}

// With no destination these operators return the shared constants themselves, so the addresses are
// compared. The table tests pass such results to value_free as well, which therefore has to accept
// them.
TEST(ValueOps, OneBitResultsNeedNoAllocation) {
  VALUE* a = V("1");
  VALUE* b = V("1");
  EXPECT_EQ(func_eq(a, b, nullptr), VALUE_one);
  EXPECT_EQ(func_rand(a, nullptr), VALUE_one);
  VALUE slot(1);
  // A destination that is given must be used, even though a shared constant would hold the same
  // digit.
  EXPECT_EQ(func_ne(a, b, &slot), &slot);
  EXPECT_EQ(text(&slot), "0");
  value_free(a);
  value_free(b);
}

TEST(ValueOps, PickupAndExpansionTable) {
  // Places count from 0 at the right, and first may lie below last, which reverses the digits:
  // 101100 from 5 to 2 is 1011, from 2 to 5 it is 1101. Places above the width read as 0.
  struct Case {
    const char* v;
    int first, last;
    const char* want;
  } pickups[] = {
      {"101100", 5, 2, "1011"}, {"101100", 2, 5, "1101"}, {"1010", 6, 3, "0001"},
      {"1010", 7, 4, "0000"},   {"1010", 0, 0, "0"},      {"1010", 3, 3, "1"},
  };
  for (const auto& c : pickups) {
    VALUE* v = V(c.v);
    VALUE* r = vorn_pickup(v, c.first, c.last, nullptr);
    EXPECT_EQ(text(r), c.want) << c.v << " " << c.first << " " << c.last;
    value_free(r);
    value_free(v);
  }
  VALUE* v = V("u01");
  VALUE* r = vorn_exp(v, 6, nullptr);
  // Widening repeats the top digit, here an unknown one, instead of filling with zeros.
  EXPECT_EQ(text(r), "uuuu01");
  value_free(r);
  value_free(v);
  v = V("101");
  r = vorn_exp(v, 2, nullptr);
  EXPECT_EQ(text(r), "01");
  // A width below 1 gives the low bit instead of a negative index.
  r = vorn_exp(v, 0, r);
  EXPECT_EQ(text(r), "1");
  value_free(r);
  value_free(v);
}

TEST(ValueOps, ShiftTable) {
  // Rotations take the amount modulo the width, so 11 acts as 3 on eight digits. The other shifts
  // do not: 9 leaves only copies of the top digit, and 2^32-1 counts as a huge amount, not as -1.
  struct Case {
    const char* name;
    AssocOp op;
    std::uint32_t amount;
    const char* want;
  } cases[] = {
      {"left logical 3", vorn_sft_ll, 3, "10110000"},
      {"right arithmetic 2", vorn_sft_ra, 2, "11100101"},
      {"rotate right 11", vorn_sft_rr, 11, "11010010"},
      {"rotate right 3", vorn_sft_rr, 3, "11010010"},
      {"right arithmetic 9", vorn_sft_ra, 9, "11111111"},
      {"right logical 8", vorn_sft_rl, 8, "00000000"},
      {"left logical 2^32-1", vorn_sft_ll, 0xFFFFFFFFu, "00000000"},
      {"rotate left 2^32-1", vorn_sft_lr, 0xFFFFFFFFu, "01001011"},  // 2^32-1 mod 8 = 7
      {"right logical 0", vorn_sft_rl, 0, "10010110"},
  };
  for (const auto& c : cases) {
    VALUE* v = V("10010110");
    VALUE* amount = value_make(c.amount, nullptr);
    VALUE* r = c.op(amount, v, nullptr);
    EXPECT_EQ(text(r), c.want) << c.name;
    value_free(r);
    value_free(amount);
    value_free(v);
  }
}

// The result may come back in another object than the destination passed in, so the returned
// pointer must replace the old one, which the caller no longer frees.
TEST(ValueOps, DestinationMayBeAnOperand) {
  VALUE* a = V("0011");
  VALUE* b = V("00000101");
  a = func_add(a, b, a);  // a is narrower: replaced by the 8-bit sum
  EXPECT_EQ(text(a), "00001000");
  // Both operands and the destination are one object, so its digits must be read before they are
  // overwritten.
  b = vorn_cat(b, b, b);
  EXPECT_EQ(text(b), "0000010100000101");
  b = vorn_pickup(b, 3, 0, b);
  EXPECT_EQ(text(b), "0101");
  VALUE* amount = V("01");
  b = vorn_sft_ll(amount, b, b);
  EXPECT_EQ(text(b), "1010");
  value_free(amount);
  value_free(a);
  value_free(b);
}

TEST(ValueOps, WidthsStayWithinTheLimit) {
  VALUE big(30000);
  value_set_one(&big);
  // The full result would have 60000 digits, and the width is cut to the limit.
  VALUE* r = vorn_cat(&big, &big, nullptr);
  EXPECT_EQ(r->width, kValueMaxWidth);
  value_free(r);
  VALUE* idx_hi = value_make(65535, nullptr);
  VALUE* idx_lo = value_make(0, nullptr);
  // Places 65535 down to 0 ask for 65536 digits, again more than a value can hold.
  r = vorn_substr(&big, idx_hi, idx_lo, nullptr);
  EXPECT_EQ(r->width, kValueMaxWidth);
  value_free(r);
  value_free(idx_hi);
  value_free(idx_lo);
  VALUE full(kValueMaxWidth);
  value_set_one(&full);
  VALUE zero(kValueMaxWidth);
  value_set_zero(&zero);
  EXPECT_EQ(func_lt(&zero, &full, nullptr), VALUE_one);
  EXPECT_EQ(func_lt(&full, &zero, nullptr), VALUE_zero);
}

// The empty bit string gives a value of width 0; no operator may trip over it.
TEST(ValueOps, WidthZeroOperands) {
  // A default-made value has width 0. The first loops only require that each operator returns with
  // an empty operand on either side or on both.
  VALUE empty;
  VALUE* one = V("1");
  VALUE r;
  for (AssocOp op : funcs_assoc) {
    // The operator tables have empty slots, so each entry is tested before it is called.
    if (op == nullptr) continue;
    op(&empty, &empty, &r);
    op(one, &empty, &r);
    op(&empty, one, &r);
  }
  for (MonaryOp op : funcs_monary) {
    if (op != nullptr) op(&empty, &r);
  }
  for (AssocOp op : {vorn_sft_rr, vorn_sft_ll, vorn_sft_ra}) {
    // An uncertain amount must not be reduced modulo a width of 0, and the result keeps that
    // width.
    EXPECT_EQ(op(VALUE_unknown, &empty, &r)->width, 0);
    EXPECT_EQ(op(VALUE_pseudo, &empty, &r)->width, 0);
  }
  EXPECT_EQ(text(vorn_exp(&empty, 3, &r)), "000");
  EXPECT_EQ(text(vorn_cat(one, &empty, &r)), "1");
  value_free(one);
}

// The index is how an operator is picked from these tables, so moving an entry would silently
// select another operation. Slot 5 has to stay null.
TEST(ValueOps, Tables) {
  EXPECT_EQ(funcs_monary[2], &vorn_com);
  EXPECT_EQ(funcs_monary[7], &func_dec);
  EXPECT_EQ(funcs_monary[8], &func_enc);
  EXPECT_EQ(funcs_assoc[4], &func_add);
  EXPECT_EQ(funcs_assoc[9], &vorn_sft_ll);
  EXPECT_EQ(funcs_assoc[11], &vorn_cat);
  EXPECT_EQ(funcs_assoc[12], &func_eq);
  EXPECT_EQ(funcs_assoc[25], &vorn_expand);
  EXPECT_EQ(funcs_assoc[5], nullptr);
}

}  // namespace
}  // namespace velquor::model
