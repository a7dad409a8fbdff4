/*
 * Checks the text formatter through tables of format, values and expected text, which loops pass
 * to format_values one by one. Values are made as numbers or as texts, so a conversion can be
 * checked against the kind of value it meets. The tables share one rule: a conversion that cannot
 * be carried out is written as it stands. Escape expansion and character substitution are tested
 * apart.
 */
#include "prolog/format.h"

#include <gtest/gtest.h>

#include <vector>

namespace velquor::prolog {
namespace {

FormatValue N(std::uint32_t n) { return FormatValue::of_number(n); }
FormatValue T(const char* s) { return FormatValue::of_text(s); }

struct Case {
  const char* format;
  std::vector<FormatValue> values;
  const char* expected;
};

TEST(Format, TableOfTextsAndValues) {
  // %c takes the low byte, so 0x16B gives 0x6B, the letter k; %hd turns 0xFFFF into -1 and %hhu
  // turns 0x1FF into 255. A star takes its width or precision from the values, ahead of the value
  // it formats.
  const Case cases[] = {
      {"x=%d y=%s\n", {N(5), T("abc")}, "x=5 y=abc\n"},
      {"100%%", {}, "100%"},
      {"plain", {}, "plain"},
      {"%d%d", {N(1), N(2)}, "12"},
      {"[%5d]", {N(42)}, "[   42]"},
      {"[%-5d]", {N(42)}, "[42   ]"},
      {"[%05d]", {N(42)}, "[00042]"},
      {"[%.3d]", {N(7)}, "[007]"},
      {"%x %X %o %u", {N(255), N(255), N(8), N(9)}, "ff FF 10 9"},
      {"%#x", {N(255)}, "0xff"},
      {"%+d", {N(3)}, "+3"},
      {"%d", {N(0x0FFFFFFF)}, "268435455"},
      {"%hd", {N(0xFFFF)}, "-1"},
      {"%hhu", {N(0x1FF)}, "255"},
      {"%ld %lu %lld", {N(1), N(2), N(3)}, "1 2 3"},
      {"%c%c", {N('o'), N(0x16B)}, "ok"},
      {"[%6s]", {T("ab")}, "[    ab]"},
      {"[%-6s]", {T("ab")}, "[ab    ]"},
      {"[%.2s]", {T("abcdef")}, "[ab]"},
      {"[%*d]", {N(4), N(1)}, "[   1]"},
      {"[%.*s]", {N(1), T("xyz")}, "[x]"},
      {"%s and %s", {T("one"), T("two")}, "one and two"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_values(c.format, c.values), c.expected) << "format: " << c.format;
}

TEST(Format, ConversionsWithoutValuesAreWrittenLiterally) {
  // The "% d" in "100% done" is itself a conversion with a space flag; with no value to take, it
  // stays as text.
  const Case cases[] = {
      {"%d", {}, "%d"},
      {"a=%d b=%d", {N(1)}, "a=1 b=%d"},
      {"%s", {}, "%s"},
      {"%-08.3ld", {}, "%-08.3ld"},
      {"trailing %", {}, "trailing %"},
      {"cut %-5", {}, "cut %-5"},
      {"%*d", {N(3)}, "%*d"},  // the star took the only value
      {"100% done", {}, "100% done"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_values(c.format, c.values), c.expected) << "format: " << c.format;
}

TEST(Format, ValuesOfTheWrongKindAreNotConverted) {
  // The conversion is written as it stands and its value is used up, so that the following
  // conversions keep their places.
  const Case cases[] = {
      {"%d|%s", {T("abc"), T("x")}, "%d|x"},
      {"%s|%d", {N(5), N(6)}, "%s|6"},
      {"%*d", {T("w"), N(1)}, "%*d"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_values(c.format, c.values), c.expected) << "format: " << c.format;
}

TEST(Format, ConversionsNotOfferedNeverReadMemory) {
  // %n uses up the 1, so %d prints 2, while %y takes nothing and leaves the 4 to %d. A huge width
  // is refused whether written out, as 99999, or taken from a value, as 1u << 20.
  const Case cases[] = {
      {"%n%d", {N(1), N(2)}, "%n2"},
      {"%p", {N(1)}, "%p"},
      {"%f %e %g", {N(1), N(2), N(3)}, "%f %e %g"},
      {"%y%d", {N(4)}, "%y4"},  // not a conversion: takes no value
      {"%99999d", {N(1)}, "%99999d"},
      {"%.99999s", {T("a")}, "%.99999s"},
      {"%*d", {N(1u << 20), N(1)}, "%*d"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_values(c.format, c.values), c.expected) << "format: " << c.format;
}

TEST(Format, ExtraValuesAreIgnored) {
  EXPECT_EQ(format_values("only %d", std::vector{N(1), N(2), T("z")}), "only 1");
}

TEST(Format, EscapeExpansion) {
  EXPECT_EQ(expand_escapes("a\\nb"), "a\nb");
  EXPECT_EQ(expand_escapes("\\t|"), "\t|");
  // Two backslashes become one, and the n after them stays a letter instead of joining the second
  // into a newline.
  EXPECT_EQ(expand_escapes("x\\\\n"), "x\\n");
  EXPECT_EQ(expand_escapes("\\q"), "\\q");
  EXPECT_EQ(expand_escapes("end\\"), "end\\");
  EXPECT_EQ(expand_escapes("%d"), "%d");
}

TEST(Format, CharacterSubstitution) {
  EXPECT_EQ(substitute_char("a_b_c", '_', "::"), "a::b::c");
  EXPECT_EQ(substitute_char("a_b", '_', ""), "ab");
  // A NUL matches nothing, not even the end of the text.
  EXPECT_EQ(substitute_char("abc", '\0', "x"), "abc");
}

}  // namespace
}  // namespace velquor::prolog
