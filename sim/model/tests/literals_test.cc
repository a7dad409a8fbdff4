/*
 * Runs tables of inputs through the parsers for integers and bit strings and through the printers
 * for each base. Refused input gives null from both parsers. Values from get_bits belong to the
 * caller and are freed in each test, and every table check adds its input to the failure message.
 */
#include "sim/model/literals.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/model/tests/value_testing.h"
#include "sim/model/value_print.h"

namespace velquor::model {
namespace {

using testing::text;
using testing::V;

TEST(Literals, IntegerTable) {
  struct Case {
    const char* in;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"B101", 5},
      {"O17", 15},
      {"Xff", 255},
      {"XFF", std::nullopt},
      {"D12", 12},
      {"12", 12},
      {"X", 0},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"B111111111111111111111111111111111", std::nullopt},  // 33 ones
      {"000000000000004294967295", 4294967295u},
      {"", std::nullopt},
      {"b101", std::nullopt},
      {"O8", std::nullopt},
      {"12a", std::nullopt},
      {"Xffffffff", 0xFFFFFFFFu},
      {"X100000000", std::nullopt},
  };
  for (const Case& c : cases) {
    // The result is a pointer so that zero and refusal stay distinct: "X" gives 0, while "O8"
    // gives null.
    const std::uint32_t* got = get_int(c.in);
    if (c.want) {
      ASSERT_NE(got, nullptr) << c.in;
      EXPECT_EQ(*got, *c.want) << c.in;
    } else {
      EXPECT_EQ(got, nullptr) << c.in;
    }
  }
  EXPECT_EQ(get_int(nullptr), nullptr);
}

// The part between percent signs is the width, and a star repeats the digit before it to fill that
// width: "B%8%10*1" is 1, six zeros, 1. Surplus high bits are cut, so "X%3%ff" gives 111. A base
// letter may also change midway: "B1X1" is 1 followed by 0001.
TEST(Literals, BitStringTable) {
  struct Case {
    const char* in;
    const char* want;  // null: no bit string
  } cases[] = {
      {"B1010", "1010"},       {"X%12%ff", "000011111111"},
      {"B%8%1*", "11111111"},  {"B%8%10*1", "10000001"},
      {"X%6%a*", "101010"},    {"B10_01", "1001"},
      {"Xu", "uuuu"},          {"B%4%?*", "????"},
      {"D%8%200", "11001000"}, {"B1X1", "10001"},
      {"X1F", "0001"},         {"XAB", nullptr},
      {"1u0?", "1u0?"},        {"O7u", "111uuu"},
      {"X%3%ff", "111"},       {"B%6%1*10", "111110"},
      {"B%2%1*10", "10"},      {"B%8%10*", "10000000"},
      {"D%4%-1", "1111"},      {"B%x%1", nullptr},
      {"B%4", nullptr},        {"B", nullptr},
      {"B1D", nullptr},
  };
  for (const Case& c : cases) {
    VALUE* v = get_bits(c.in);
    if (c.want == nullptr) {
      EXPECT_EQ(v, nullptr) << c.in;
    } else {
      EXPECT_EQ(text(v), c.want) << c.in;
    }
    value_free(v);
  }
  // Decimal without a width gives 32 bits: 29 zeros and 101.
  VALUE* d5 = get_bits("D5");
  EXPECT_EQ(text(d5), std::string(29, '0') + "101");
  value_free(d5);
  VALUE* empty = get_bits("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->width, 0);
  value_free(empty);
  EXPECT_EQ(get_bits("B%40000%1"), nullptr);
}

// Digits are grouped from the right, and one unknown bit spoils its whole digit: 1u0101 in hex
// splits into 1u and 0101, giving "u5". Decimal has no groups, so a single sign stands for the
// whole value.
TEST(ValuePrint, BasesTable) {
  struct Case {
    const char* value;
    char base;
    const char* want;
  } cases[] = {
      {"1u0101", 'X', "u5"},   {"0000?0000001", 'X', "0?1"},
      {"1111", 'O', "17"},     {"1111", 'B', "1111"},
      {"1u?0", 'b', "1u?0"},   {"101", 'D', "5"},
      {"10u", 'd', "u"},       {"1?u", 'D', "?"},
      {"11111111", 'x', "ff"}, {"1", 'O', "1"},
      {"0101u", 'o', "1u"},
  };
  for (const Case& c : cases) {
    VALUE* v = V(c.value);
    EXPECT_EQ(print_bits(v, c.base), c.want) << c.value << " " << c.base;
    value_free(v);
  }
  VALUE* wide = V("u" + std::string(8, '0') + std::string(32, '1'));  // 41 bits, bit 40 unknown
  // Only the low 32 bits are printed in decimal, so the unknown bit 40 does not show.
  EXPECT_EQ(print_bits_decimal(wide), "4294967295");
  value_free(wide);
  // Ten bits need ten binary, three hex or four octal digits, rounding up; decimal is one z at any
  // width.
  EXPECT_EQ(print_z_binary(10), "zzzzzzzzzz");
  EXPECT_EQ(print_z_hex(10), "zzz");
  EXPECT_EQ(print_z_octal(10), "zzzz");
  EXPECT_EQ(print_z_decimal(), "z");
}

}  // namespace
}  // namespace velquor::model
