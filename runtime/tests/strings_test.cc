/*
 * Checks the string helpers, whose positions count from 1 and whose results are blocks that must
 * go back through str_free. The tests use tables of cases, and a small helper turns each result
 * into a std::string and frees it.
 */
#include "runtime/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/block_alloc.h"

namespace velquor::runtime {
namespace {

// Takes a str_ result, checks it, and gives it back.
std::string take(char* s) {
  // Gives null a text of its own, so that it cannot be mistaken for an empty result.
  if (s == nullptr) return "<null>";
  std::string r(s);
  str_free(s);
  return r;
}

TEST(Strings, Substr) {
  struct Case {
    const char* s;
    long from, to;
    const char* want;
  };
  // Both ends are included, and a start past the end reverses the text: 4 to 2 gives "dcb". A 0
  // leaves that side open, and positions past the text become blanks.
  const Case cases[] = {
      {"abcde", 2, 4, "bcd"},   {"abcde", 4, 2, "dcb"},   {"abcde", 3, 7, "cde  "},
      {"abcde", 7, 3, "  edc"}, {"abcde", 0, 0, "abcde"}, {"abcde", 0, 2, "ab"},
      {"abcde", 3, 0, "cde"},   {"", 1, 2, "  "},
  };
  for (const auto& c : cases) EXPECT_EQ(take(str_substr(c.s, c.from, c.to)), c.want) << c.from << "," << c.to;
  EXPECT_EQ(str_substr(nullptr, 1, 2), nullptr);
  EXPECT_EQ(take(str_substr("ab", -1, 1)), "  a");  // positions before the start are blanks too
}

TEST(Strings, IndexAndMatch) {
  struct Case {
    const char* s;
    const char* re;
    long index, rindex;
    int match;
  };
  // Matching ignores case, and 0 means not found. In "abcabc" the pattern bc starts at 2 and last
  // at 5.
  const Case cases[] = {
      {"abcabc", "bc", 2, 5, 1}, {"abcabc", "BC", 2, 5, 1}, {"abcabc", "x", 0, 0, 0},
      {"abcabc", "\\(", 0, 0, 0},  // does not compile
      {"", "a", 0, 0, 0},         {"abc", "c$", 3, 3, 1},
      {"abc", "$", 0, 0, 1},       // only the end matches: not a position
      {"a+b", "+", 2, 2, 1},       // basic syntax: + is a plain character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str_index(c.s, c.re), c.index) << c.s << " " << c.re;
    EXPECT_EQ(str_rindex(c.s, c.re), c.rindex) << c.s << " " << c.re;
    EXPECT_EQ(str_match(c.s, c.re), c.match) << c.s << " " << c.re;
  }
}

TEST(Strings, CatAndCopy) {
  EXPECT_EQ(str_cat(nullptr, nullptr), nullptr);
  EXPECT_EQ(take(str_cat(nullptr, "xy")), "xy");
  EXPECT_EQ(take(str_cat("ab", nullptr)), "ab");
  EXPECT_EQ(take(str_cat("ab", "cd")), "abcd");
  // The separator is added even when both strings are null.
  EXPECT_EQ(take(str_catc(nullptr, '/', nullptr)), "/");
  EXPECT_EQ(take(str_catc("a", '.', "b")), "a.b");
  EXPECT_EQ(str_cpy(nullptr), nullptr);
  EXPECT_EQ(take(str_cpy("")), "");
}

TEST(Strings, Insert) {
  // The number counts the characters before the insertion. At 4, "ab" is padded with two blanks
  // first; a negative number appends.
  EXPECT_EQ(take(str_ins("ab", 'x', 4)), "ab  x");
  EXPECT_EQ(take(str_ins("ab", 'x', 1)), "axb");
  EXPECT_EQ(take(str_ins("ab", 'x', -1)), "abx");
  EXPECT_EQ(take(str_ins("ab", 'x', 0)), "xab");
  EXPECT_EQ(take(str_ins("ab", 'x', 2)), "abx");
}

TEST(Strings, OneOfChars) {
  EXPECT_NE(one_of_chars('b', "abc"), 0);
  EXPECT_EQ(one_of_chars('z', "abc"), 0);
  // The zero that ends the list does not count as one of its characters.
  EXPECT_EQ(one_of_chars('\0', "abc"), 0);
  EXPECT_EQ(one_of_chars('a', nullptr), 0);
}

TEST(Strings, FreeGivesBackTheWholeBlock) {
  mem_init();
  char* s = str_cpy("0123456789012345678901234567890");  // 32 bytes with its NUL
  // The 31 characters and the zero are charged exactly, and str_free must return the same amount
  // without being told a length.
  EXPECT_EQ(mem_inq_used(), 32u);
  str_free(s);
  str_free(nullptr);
  EXPECT_EQ(mem_inq_used(), 0u);
}

}  // namespace
}  // namespace velquor::runtime
