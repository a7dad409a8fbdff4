// The command tables, and shell sessions run in-process through eval levels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/kernel/commands.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/message_catalog.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/tests/shell_session.h"
#include "sim/kernel/tokens.h"
#include "tests/support/temp_files.h"

namespace velquor::kernel {
namespace {

TEST(CommandTables, AllWordsInRegistrationOrder) {
  register_commands();
  const auto& words = command_words();
  ASSERT_EQ(words.size(), 111u);
  std::set<std::string> unique;
  for (const auto& w : words) unique.insert(w.word);
  EXPECT_EQ(unique.size(), 111u);
  EXPECT_EQ(words.front().word, "listen");
  EXPECT_EQ(words[4].word, "leave");
  EXPECT_EQ(words[26].word, "move");
  EXPECT_EQ(words[26].name, "module");
  EXPECT_EQ(words[105].word, "else");
  EXPECT_EQ(words.back().word, "prolog");
  for (const auto& w : words) {
    if (w.word != "move") {
      EXPECT_EQ(w.name, w.word);
    }
  }
  ASSERT_NE(find_command("speakpa"), nullptr);
  EXPECT_EQ(find_command("speakpa")->handler, find_command("speakp")->handler);
  EXPECT_EQ(find_command("nonsense"), nullptr);
}

TEST(SignedArguments, OptionalMinusThenAnIntegerLiteral) {
  struct Case {
    const char* word;
    bool ok;
    int64_t value;
  };
  const Case cases[] = {
      {"5", true, 5},           {"-5", true, -5},     {"-X10", true, -16},
      {"B101", true, 5},        {"-0", true, 0},      {"4294967295", true, 4294967295},
      {"-4294967295", true, -4294967295},             {"-2147483648", true, -2147483648},
      {"4294967296", false, 0}, {"-", false, 0},      {"", false, 0},
      {"--1", false, 0},        {"+1", false, 0},     {"-Xff ", false, 0},
  };
  for (const Case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(get_signed_int(c.word, v), c.ok) << c.word;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.word;
    }
  }
}

// Runs command text through an eval level with both streams captured.
std::vector<std::pair<std::string, std::string>> raised;
struct Observer : ShellHooks {
  void message_raised(const char* id, const char* format) override {
    raised.emplace_back(id, format);
  }
};

// Every text the shell raises is a catalogued one (the placeholder of the commands still to
// come aside, and the stop usage, whose text its command's own description gives). Each
// line runs in its own eval level, so that no leave or open if block hides the lines after it.
TEST_F(Session, RaisedTextsAreCatalogued) {
  raised.clear();
  Observer observer;
  set_shell_hooks(&observer);
  const char* const lines[] = {
      "else", "endif", "leave x", "eval", "shift zz", "speakx", "claimx",
      "speakp /nonexistent/dir/f", "if 01 echo", "if %Bu echo", "if ( bad )", "if", "if %B1",
      "abort 400", "abort -2", "verbose x", "sleep x", "stop -1", "stop x", "time 4",
      "move x", "setsvrt X01 1x", "which nothing_here", "which", "dbgf",
      "listen no_such_script_anywhere", "bye x", "undef", "rmacro x", "rmacro x /nonexistent/f",
      "dir /nonexistent/d", "ldir /nonexistent/d", "delete /nonexistent/f", "exec 'exit 3'",
      "help no_such_item_here", "help a/b", "trace x", "peep", "peep x 4", "task", "resource x"};
  for (const char* line : lines) eval_string(line);
  std::set<std::string> ids;
  for (const auto& [id, format] : raised) {
    ids.insert(id);
    if (id == "U00" && format == "Usage: %s { [+]<integer> | [+] <expression> }\n") continue;
    EXPECT_NE(catalog_find(id.c_str(), format.c_str()), nullptr) << id << " " << format;
  }
  for (const char* id : {"U92", "U93", "U03", "U00", "U04", "X01", "U06", "E21", "U05", "U01",
                         "U02", "I00", "U94", "U99", "U90"})
    EXPECT_EQ(ids.count(id), 1u) << id;
}

TEST_F(Session, LeaveSetsTheStatusAndEndsOnlyItsLevel) {
  eval_string("echo a; eval 'leave 7; echo no'; echo b $STATUS");
  EXPECT_EQ(read(out_), "a\nb 7\n");
}

// Severity words of an override: letters, integers up to 300, and a negative integer that
// removes the override as "default" does.
TEST_F(Session, SeverityOverrideWords) {
  eval_string(
      "setsvrt X01 W; setsvrt U03:shift 300; setsvrt U92 i; setsvrt X01 -7; setsvrt U92 default\n"
      "setsvrt U03:shift 301; setsvrt U03:shift -; setsvrt U03:shift -x; getsvrt");
  EXPECT_EQ(read(out_), "setsvrt U03:shift 300 ;\n");
  const std::string err = read(err_);
  for (const char* word : {"'301'", "'-'", "'-x'"})
    EXPECT_NE(err.find(std::string(word) + " is Illegal integer.\n"), std::string::npos) << word;
}

TEST_F(Session, IfBlocksInsideEvalStrings) {
  eval_string("if %B0\necho no\nelse\necho yes\nendif\nif %B1 echo one-line");
  EXPECT_EQ(read(out_), "yes\none-line\n");
  EXPECT_EQ(If_nest, 0);
}

// A script that runs itself is refused past the nesting limit instead of exhausting the stack.
TEST_F(Session, RunawayRecursionIsRefused) {
  const test_support::TempDir dir("kairo2-self");
  const std::string script = (dir / "self.k").string();
  dir.write("self.k", "listen " + script + "\n");
  Environment.abort_severity = 200;
  eval_string("listen " + script);
  const std::string err = read(err_);
  EXPECT_NE(err.find("U04:listen("), std::string::npos);
  EXPECT_NE(err.find("Listening Stack overflow.\n"), std::string::npos);
  EXPECT_EQ(Environment.last_status, 200);
}

}  // namespace
}  // namespace velquor::kernel
