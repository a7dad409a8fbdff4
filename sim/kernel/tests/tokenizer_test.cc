// The tokenizer over eval strings: quoting, escapes, comments, separators and substitution.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/kernel/tokenizer.h"
#include "sim/kernel/variables.h"

namespace velquor::kernel {
namespace {

// Runs the string reader until it reports EndOfInput and keeps one token list per command, empty
// ones included. The string reader sets LISTEN_state at the end of the text and nowhere else, so
// it has to be reset here: a stale EndOfInput would stop the loop after one command.
std::vector<Tokens> split(const std::string& text) {
  std::vector<Tokens> commands;
  size_t pos = 0;
  LISTEN_state = ListenState::LineStart;
  Tokens t;
  do {
    get_cmd_string(text, pos, t);
    commands.push_back(t);
  } while (LISTEN_state != ListenState::EndOfInput);
  return commands;
}

Tokens first(const std::string& text) { return split(text).front(); }

struct Case {
  const char* input;
  Tokens tokens;
};

class TokenizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VAR_root.clear();
    VAR_root["x"] = "1 2";
    VAR_root["v"] = "val";
    // The name has exactly 31 characters, the longest the tokenizer collects. In the case that
    // writes it with 0123456789 at its end, the name stops after 01234, and 56789 stays as plain
    // text behind the value L.
    VAR_root["abcdefghijklmnopqrstuvwxyz01234"] = "L";
  }
  void TearDown() override { VAR_root.clear(); }
};

TEST_F(TokenizerTest, Words) {
  const Case cases[] = {
      {"echo a b", {"echo", "a", "b"}},
      {"  echo\t a  ", {"echo", "a"}},
      // Only blank and tab part words; a CRLF line keeps its carriage return in the last word.
      {"\r\v echo a\r b\fc\r", {"echo", "a\r", "b\fc\r"}},
      {"echo '' \"\"", {"echo", "", ""}},
      {"echo ab'c d'e", {"echo", "abc de"}},
      {"echo 'it\\'s' 'a\\\\b' 'a\\nb'", {"echo", "it's", "a\\b", "a\\nb"}},
      {"echo \"a\\\"b\" \"\\$x\"", {"echo", "a\"b", "$x"}},
      {"echo a\\ b a\\;b a\\#b", {"echo", "a b", "a;b", "a#b"}},
      {"echo a#comment", {"echo", "a"}},
      {"echo <$x\\>", {"echo", "<1", "2>"}},
      {"echo \"<$x\\>\"", {"echo", "<1 2>"}},
      {"echo $x", {"echo", "1", "2"}},
      {"echo \"$x\"", {"echo", "1 2"}},
      {"echo '$x'", {"echo", "$x"}},
      {"echo $ a", {"echo", "a"}},
      {"echo \"$ a\"", {"echo", "$ a"}},
      {"echo $v\\s", {"echo", "vals"}},
      {"echo $v.s", {"echo"}},  // the name runs on to the next name-ending character
      {"echo $v'.s'", {"echo", "val.s"}},
      {"echo $undefined_name", {"echo"}},
      {"echo $abcdefghijklmnopqrstuvwxyz0123456789", {"echo", "L56789"}},
      {"echo \"a\nb\"", {"echo", "a b"}},
      {"echo \"a\\\nb\"", {"echo", "a\nb"}},
  };
  for (const Case& c : cases) EXPECT_EQ(first(c.input), c.tokens) << c.input;
}

TEST_F(TokenizerTest, SeparatorsAndEnd) {
  // Five commands: the semicolon ends the first, the newline the second, the empty line and the
  // comment line give an empty list each, and the end of the text closes the last.
  const auto cmds = split("echo a;echo b\n\n# only a comment\necho c");
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[0], (Tokens{"echo", "a"}));
  EXPECT_EQ(cmds[1], (Tokens{"echo", "b"}));
  EXPECT_TRUE(cmds[2].empty());
  EXPECT_TRUE(cmds[3].empty());
  EXPECT_EQ(cmds[4], (Tokens{"echo", "c"}));
}

TEST_F(TokenizerTest, ValueIsNotReread) {
  // Quotes and dollar signs inside a value are plain characters; the value is merely parted at its
  // blanks.
  VAR_root["q"] = "'a b' $v";
  EXPECT_EQ(first("echo $q"), (Tokens{"echo", "'a", "b'", "$v"}));
}

TEST_F(TokenizerTest, EnvironmentIsTheLastSource) {
  setenv("KAIRO2_TOKENIZER_TEST", "env", 1);
  EXPECT_EQ(first("echo $KAIRO2_TOKENIZER_TEST"), (Tokens{"echo", "env"}));
  // The macro now hides the process environment's value of the same name.
  VAR_root["KAIRO2_TOKENIZER_TEST"] = "macro";
  EXPECT_EQ(first("echo $KAIRO2_TOKENIZER_TEST"), (Tokens{"echo", "macro"}));
  unsetenv("KAIRO2_TOKENIZER_TEST");
}

}  // namespace
}  // namespace velquor::kernel
