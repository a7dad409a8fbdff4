/*
 * Runs the tokenizer over short in-memory strings and checks token classes, word text and line
 * counts dialect by dialect. A helper drains a text into labelled strings, so a whole token
 * sequence is compared at once and a mismatch prints readably. Further tests pin the word length
 * limits, the end-of-text flag and keyword case.
 */
#include "netlist/core/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquor::netlist {
namespace {

// The tokens of `text` in `dialect`, each as "<class>:<text>", and the final line count.
std::vector<std::string> tokens(const std::string& text, const Dialect& dialect, int* line_out) {
  // The tokenizer keeps a reference to this counter, so the count is final once the loop has
  // reached kTokEnd; trailing newlines are counted by that last call.
  int line = 1;
  Tokenizer tok(text, line, dialect);
  std::vector<std::string> out;
  for (int t = tok.next(); t != kTokEnd; t = tok.next()) {
    const char* kind = t == kTokWord      ? "w"
                       : t == kTokParen   ? "p"
                       : t == kTokDot     ? "."
                       : t == kTokEdge    ? "e"
                       : t == kTokCaret   ? "^"
                       : t == kTokTilde   ? "~"
                       : t == kTokTooLong ? "long"
                       : t == kTokPunct   ? "x"
                                          : "bad";
    out.push_back(std::string(kind) + ":" + tok.text());
  }
  if (line_out) *line_out = line;
  return out;
}

using V = std::vector<std::string>;

// In cellfit the "@" hides the newline after "c", so "d" still belongs to the comment; polarfix
// ends the comment there and reads "d" as a word. Both newlines count either way, giving 3 lines
// from a start of 1.
TEST(TokenizerDialects, OneTextReadByEachDialect) {
  struct Case {
    const Dialect* dialect;
    const char* text;
    V expected;
    int lines;
  } cases[] = {
      {&kCellfitDialect, "(a@.b u1.in ^x /y) ; c@\nd\n", V{"p:(", "w:a.b", "w:u1.in", "^:^", "w:x", "e:/", "w:y", "p:)"}, 3},
      {&kPolarfixDialect, "(a@.b u1.in ^x /y) ; c@\nd\n", V{"p:(", "w:a@", ".:.", "w:b", "w:u1", ".:.", "w:in", "w:^x", "w:/y", "p:)", "w:d"}, 3},
      {&kFpganetDialect, "(a.b 1x ^y_z) ;c\n", V{"p:(", "w:a.b", "bad:1", "w:x", "bad:^", "w:y_z", "p:)"}, 2},
      {&kCellfitDialect, "a\r\nb", V{"w:a\r", "w:b"}, 2},
      {&kPolarfixDialect, "a\r\nb", V{"w:a", "w:b"}, 2},
      {&kFpganetDialect, "a\r\nb", V{"w:a", "bad:\r", "w:b"}, 2},
      // vectora: "\" escapes inside a word, "." and the punctuation end it.
      {&kVectoraDialect, "(a\\.b u1.in ^x a[2]/y+1) ; c\nd\n",
       V{"p:(", "w:a.b", "w:u1", ".:.", "w:in", "x:^", "w:x", "w:a", "x:[", "w:2", "x:]", "x:/", "w:y",
         "x:+", "w:1", "p:)", "w:d"}, 3},
  };
  for (const Case& c : cases) {
    int lines = 0;
    EXPECT_EQ(tokens(c.text, *c.dialect, &lines), c.expected) << c.dialect->program << ": " << c.text;
    EXPECT_EQ(lines, c.lines) << c.dialect->program << ": " << c.text;
  }
}

TEST(TokenizerDialects, WordLimitsAndTheEndInsideAWord) {
  int line = 1;
  // One byte either side of the limit: 2048 bytes in cellfit give the too-long class with the
  // first 2047 kept.
  const std::string at_limit(2047, 'a'), over(2048, 'a');
  EXPECT_EQ(tokens(at_limit, kCellfitDialect, nullptr), V{"w:" + at_limit});
  EXPECT_EQ(tokens(over, kCellfitDialect, nullptr), V{"long:" + at_limit});
  const std::string p_limit(4095, 'b'), p_over(4096, 'b');
  EXPECT_EQ(tokens(p_limit, kPolarfixDialect, nullptr), V{"w:" + p_limit});
  EXPECT_EQ(tokens(p_over, kPolarfixDialect, nullptr).front().substr(0, 5), "long:");
  Tokenizer tok("abc", line, kPolarfixDialect);
  EXPECT_EQ(tok.next(), kTokWord);
  EXPECT_TRUE(tok.word_hit_end());
}

TEST(TokenizerDialects, KeywordCase) {
  // Changes a copy, so the checks on kCellfitDialect below still see exact case.
  Dialect any = kCellfitDialect;
  any.keyword_case = KeywordCase::kAnyCase;
  EXPECT_TRUE(any.keyword_is("DEF-Pin", "def-pin"));
  EXPECT_FALSE(kCellfitDialect.keyword_is("DEF-Pin", "def-pin"));
  EXPECT_TRUE(kCellfitDialect.keyword_is("def-pin", "def-pin"));
}

}  // namespace
}  // namespace velquor::netlist
