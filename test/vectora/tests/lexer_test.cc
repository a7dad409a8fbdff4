/*
 * Feeds short texts to the tokenizer and checks the kind, name, value, width, index or column of
 * the tokens that come out. Reader stacks a console source and then the text on a session, and
 * each next() takes one token, so the expectations in a test depend on their order. Netlist syntax
 * is checked by pushing a real file on top of an empty command text.
 */
#include <gtest/gtest.h>

#include <string>

#include "test/vectora/lexer.h"
#include "tests/support/temp_files.h"

namespace velquor::vectora {
namespace {

// A session reading `text` as a command string.
struct Reader {
  // Declared before the session so that it is destroyed after it; the session's out and claimfp
  // point to this stream.
  test_support::TempStream messages;
  Session s;
  explicit Reader(const std::string& text, bool command_mode = true) {
    s.out = messages;
    s.claimfp = s.out;
    push_script(s, kSrcConsole, s.intern("<:con:>"), "");
    push_script(s, kSrcCommand, s.intern(text), text);
    s.cmd_mode = command_mode;
  }

  // Returns a copy, so a test can keep one token while it reads the next.
  Token next() { return *lextok(s, 0); }
};

// The width is the index of the top bit, so 11 bits give 10. Digits of both radices join into one
// value: 0x1f shifted by 3, plus 7, is 0xFF on each rail. In "0q" no radix letter follows the 0,
// so it splits into a number and a word.
TEST(Lexer, BasedLiteralsMixRadicesAndUnknownDigits) {
  Reader r("0x1fo7 0b1u0 0q");
  const Token mixed = r.next();
  EXPECT_EQ(mixed.kind, kLiteral);
  EXPECT_EQ(mixed.width, 10);  // 8 + 3 bits
  EXPECT_EQ(mixed.literal.w[0] & 0x07FF07FFu, 0x00FF00FFu);
  const Token unknown = r.next();
  EXPECT_EQ(unknown.width, 2);
  // bit 2 is 1, bit 1 unknown (low rail only), bit 0 is 0
  EXPECT_EQ(unknown.literal.w[0] & 0x00070007u, 0x00040006u);
  const Token zero = r.next();
  EXPECT_EQ(zero.kind, kNumber);
  EXPECT_EQ(zero.value, 0u);
  const Token q = r.next();
  EXPECT_EQ(q.kind, kWord);
  EXPECT_EQ(*q.name, "q");
}

TEST(Lexer, IndexedWordsAndJoinedWords) {
  Reader r("pin[3] net||3 bad[x]");
  const Token pin = r.next();
  EXPECT_EQ(pin.kind, kWord);
  EXPECT_EQ(*pin.name, "pin");
  EXPECT_EQ(pin.index, 3);
  const Token joined = r.next();
  EXPECT_EQ(*joined.name, "net3");
  // An index that is not a number sets the error flag but still yields the word, with index -1;
  // the bracket is then read again as a token of its own.
  const Token bad = r.next();
  EXPECT_EQ(*bad.name, "bad");
  EXPECT_EQ(bad.index, -1);
  EXPECT_TRUE(r.s.parser_err);  // "[..] pin number error"
  EXPECT_EQ(r.next().kind, static_cast<uint32_t>('['));
}

TEST(Lexer, CommentsContinuationsAndTesselLines) {
  Reader r("a ; gone\n#!tessel b\n# gone too\nc \\\nd \"x y\"");
  // The comment line leaves only its newline, hence two in a row after b, while the backslash
  // before a line end removes the newline between c and d.
  const char* words[] = {"a", "\n", "b", "\n", "\n", "c", "d"};
  for (const char* w : words) {
    const Token t = r.next();
    if (std::string(w) == "\n") {
      EXPECT_EQ(t.kind, kNewline);
    } else {
      EXPECT_EQ(*t.name, w);
    }
  }
  const Token str = r.next();
  EXPECT_EQ(str.kind, kString);
  EXPECT_EQ(*str.name, "x y");
  EXPECT_EQ(r.next().kind, kEndOfInput);
}

TEST(Lexer, OperatorsAreReadWholeUnlessDataFilesReadThemOneByOne) {
  Reader r("== <> .. ./ =");
  EXPECT_EQ(r.next().kind, kEqual);
  EXPECT_EQ(r.next().kind, kDiffer);
  EXPECT_EQ(r.next().kind, kDotDot);
  EXPECT_EQ(r.next().kind, kDotSlash);
  EXPECT_EQ(r.next().kind, static_cast<uint32_t>('='));
  Reader data("==", false);
  data.s.ignore_optype = true;
  EXPECT_EQ(data.next().kind, static_cast<uint32_t>('='));
  EXPECT_EQ(data.next().kind, static_cast<uint32_t>('='));
}

// A netlist file is read by the netlist layer's tokenizer: "\" makes the next byte part of the
// name (and only that byte), "#" is no comment there, and digits a word starts with are a number.
TEST(Lexer, NetlistFilesAreReadByTheNetlistTokenizer) {
  test_support::TempDir dir;
  // Columns count from 0 and include the backslash: a is at 1, b at 6 and the c of "12c" at 15.
  // Two spaces follow x because the backslash covers x alone, so the first of them ends the name.
  dir.write("n.nld", "(a\\x  b[3] # 12c ..)");
  Reader r("", false);
  r.s.ignore_nl = r.s.ignore_space = true;
  ASSERT_TRUE(push_source(r.s, kSrcData, dir.str(), r.s.intern("n.nld")));
  EXPECT_EQ(r.next().kind, static_cast<uint32_t>('('));
  const Token name = r.next();
  EXPECT_EQ(name.kind, kWord);
  EXPECT_EQ(*name.name, "ax");
  EXPECT_EQ(name.column, 1);
  const Token indexed = r.next();
  EXPECT_EQ(*indexed.name, "b");
  EXPECT_EQ(indexed.index, 3);
  EXPECT_EQ(r.next().kind, static_cast<uint32_t>('#'));
  const Token number = r.next();
  EXPECT_EQ(number.kind, kNumber);
  EXPECT_EQ(number.value, 12u);
  const Token rest = r.next();
  EXPECT_EQ(*rest.name, "c");
  EXPECT_EQ(rest.column, 15);
  EXPECT_EQ(r.next().kind, kDotDot);
  EXPECT_EQ(r.next().kind, static_cast<uint32_t>(')'));
  EXPECT_EQ(r.next().kind, kEndOfInput);
}

TEST(Lexer, ScriptArgumentsAreReadInPlace) {
  Reader r("$1 $ARGC $2");
  // One argument holding two words: $1 expands to two tokens. $ARGC reads 2 although $2 is unset,
  // so it is not the number of the last argument.
  set_script_argv(r.s, nullptr, {r.s.intern("alpha beta")});
  EXPECT_EQ(*r.next().name, "alpha");
  EXPECT_EQ(*r.next().name, "beta");
  const Token argc = r.next();
  EXPECT_EQ(argc.kind, kNumber);
  EXPECT_EQ(argc.value, 2u);
  EXPECT_EQ(r.next().kind, kEndOfInput);  // an unset argument reads as nothing
}

TEST(Lexer, AScriptThatRunsItselfIsRefused) {
  // Reader has already opened a source under the name "x", the text itself, so a second push of
  // that name meets one still being read.
  Reader r("x");
  const std::string* name = r.s.intern("x");
  EXPECT_FALSE(push_script(r.s, kSrcCommand, name, "x"));
}

}  // namespace
}  // namespace velquor::vectora
