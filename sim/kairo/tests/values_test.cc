/*
 * Checks how literal text becomes integers and bit strings, and how values and their characters
 * are printed. The two literal tests run tables of inputs, where an empty or null expectation
 * means that the parser must return null. The printing tests build their values with get_bits, so
 * they rely on that parser too. Each value it returns is freed by the test, while the integer
 * behind get_int is static and is not.
 */
#include "sim/kairo/values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/model/value_print.h"

namespace velquor::kairo {
namespace {

// The table covers both sides of the 32-bit limit. Hex digits are taken in either case, but the
// base letter must be a capital.
TEST(KairoLiterals, Integers) {
  struct Case {
    const char* in;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"12", 12},      {"D12", 12},           {"X1f", 31},           {"X1F", 31},
      {"O17", 15},     {"B101", 5},           {"4294967295", 4294967295u},
      {"-1", {}},      {"+1", {}},            {"x1f", {}},           {"0x1f", {}},
      {"", {}},        {"X", {}},             {"B102", {}},          {"4294967296", {}},
  };
  for (const Case& c : cases) {
    const std::uint32_t* n = get_int(c.in);
    // A wrong null result ends the test here, before either side is dereferenced.
    ASSERT_EQ(n != nullptr, c.want.has_value()) << c.in;
    if (n != nullptr) {
      EXPECT_EQ(*n, *c.want) << c.in;
    }
  }
}

// In "X16%1f*0" the digits 1 and 0 keep the ends 0001 and 0000, and f is repeated over the 8 bits
// between them.
TEST(KairoLiterals, BitStrings) {
  struct Case {
    const char* in;
    const char* want;  // null: no bit string
  } cases[] = {
      {"B1010", "1010"},
      {"1010", "1010"},
      {"X8%f", "00001111"},
      {"B8%1*", "11111111"},
      {"X16%1f*0", "0001111111110000"},
      {"X12%1f*0", "000111110000"},
      {"B1X4", "10100"},
      {"D8%200", "11001000"},
      {"B1u?", "1u?"},
      {"Xu", "uuuu"},
      {"O7", "111"},
      {"X4%ab", "1011"},
      {"D5", "00000000000000000000000000000101"},
      {"BX1", nullptr},
      {"X%1", nullptr},
      {"X", nullptr},
      {"Xq", nullptr},
      {"B4%%1", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    model::VALUE* v = get_bits(c.in);
    if (c.want == nullptr) {
      EXPECT_EQ(v, nullptr) << c.in;
      continue;
    }
    ASSERT_NE(v, nullptr) << c.in;
    EXPECT_EQ(model::print_bits_binary(v), c.want) << c.in;
    model::value_free(v);
  }
}

// "?" wins over "u" when a value holds both.
TEST(KairoValues, DecimalIsSigned) {
  model::VALUE* all = get_bits("Xffffffff");
  EXPECT_EQ(kairo::print_bits_decimal(all), "-1");
  model::VALUE* u = get_bits("B1u");
  EXPECT_EQ(kairo::print_bits_decimal(u), "u");
  model::VALUE* p = get_bits("B?u");
  EXPECT_EQ(kairo::print_bits_decimal(p), "?");
  for (model::VALUE* v : {all, u, p}) model::value_free(v);
}

TEST(KairoValues, PrintCharacters) {
  std::string s = "uz01";
  uz01Conv(s, "?zLH");
  EXPECT_EQ(s, "?zLH");
  // The unknown character is replaced first, so "z?" shows an unknown bit as "?" too.
  s = "uz";
  uz01Conv(s, "z?01");
  EXPECT_EQ(s, "??");
  s = "u1z";
  uzConv(s, "ab01");
  EXPECT_EQ(s, "a1b");
}

}  // namespace
}  // namespace velquor::kairo
