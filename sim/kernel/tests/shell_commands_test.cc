// Macros and variables, help files, and the file commands, run in-process through eval levels.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/kernel/commands.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/tests/shell_session.h"
#include "sim/kernel/variables.h"

namespace velquor::kernel {
namespace {

// A session with no macros or setenv variables and a scratch directory.
class ShellCommands : public Session {
 protected:
  void SetUp() override {
    Session::SetUp();
    VAR_root.clear();
    ENV_root.clear();
    char tmpl[] = "/tmp/kernel-shell-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    Session::TearDown();
    VAR_root.clear();
    ENV_root.clear();
    std::system(("rm -rf " + dir_).c_str());
  }
  void write_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  std::string dir_;
};

// The first source that knows a name wins: argument, macro, special variable, setenv, the
// process environment. A macro shadows only in its own level.
TEST_F(ShellCommands, VariableLookupOrder) {
  setenv("KERNEL_TEST_VAR", "from-environment", 1);
  setenv("ARGC", "environment-argc", 1);
  eval_string(
      "echo $KERNEL_TEST_VAR; setenv KERNEL_TEST_VAR from-setenv; echo $KERNEL_TEST_VAR;"
      "define KERNEL_TEST_VAR from-macro; echo $KERNEL_TEST_VAR;"
      "setenv ARGC from-setenv; echo $ARGC;"
      "define ARGC shadowed; echo $ARGC;"
      "eval 'echo inner $ARGC $KERNEL_TEST_VAR $0' x;"
      "define 1 macro-one; echo $1");
  unsetenv("KERNEL_TEST_VAR");
  unsetenv("ARGC");
  EXPECT_EQ(read(out_),
            "from-environment\nfrom-setenv\nfrom-macro\n0\nshadowed\n"
            "inner 1 from-setenv echo inner $ARGC $KERNEL_TEST_VAR $0\n"
            "\n");
  EXPECT_EQ(read(err_), "");
}

// Listings read back as the commands that made them: quotes and backslashes escaped, names
// in byte-wise order, an empty value as two quotes.
TEST_F(ShellCommands, DefineListingReadsBack) {
  eval_string(
      "define b 'it\\'s'; define a; define Z 'back\\\\slash'; define a again; define;"
      "undef b; undef nothing; define; setenv g 1; setenv");
  EXPECT_EQ(read(out_),
            "define 'Z'\t'back\\\\slash' ;\ndefine 'a'\t'again' ;\ndefine 'b'\t'it\\'s' ;\n"
            "define 'Z'\t'back\\\\slash' ;\ndefine 'a'\t'again' ;\n"
            "setenv 'g'\t'1' ;\n");
}

TEST_F(ShellCommands, MacrosEndWithTheirLevelSetenvStays) {
  eval_string("define m outer; eval 'define m inner; define n inner; setenv s global'; define;"
              "setenv");
  EXPECT_EQ(read(out_), "define 'm'\t'outer' ;\nsetenv 's'\t'global' ;\n");
}

// The value is the whole file, however long, or all a command wrote, whatever its status.
TEST_F(ShellCommands, RmacroTakesWholeFileOrCommandOutput) {
  const std::string file = dir_ + "/content";
  const std::string big = std::string(10000, 'x') + "\nend\n";
  write_file(file, big);
  eval_string("rmacro m " + file + "; rmacro p '|printf \"a b\\\\n\"; exit 3';" +
              "rmacro q " + dir_ + "/missing; rmacro q; define");
  EXPECT_EQ(read(out_), "define 'm'\t'" + big + "' ;\ndefine 'p'\t'a b\n' ;\n");
  EXPECT_EQ(read(err_), "Error(200):X01:rmacro(3):Genesis: Failed to open '" + dir_ +
                            "/missing'.\n"
                            "Error(200):U00:rmacro(4):Genesis: Usage: rmacro <macro-name> "
                            "<file-spec>.\n");
}

// Every command word has a help text of its own, which starts with the word.
TEST_F(ShellCommands, EveryCommandHasHelp) {
  for (const CommandEntry& e : command_words()) {
    const std::string path = std::string(KERNEL_HELP_DIR) + "/" + e.word + ".hlp";
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_EQ(std::string(line), e.word + "\n");
    std::fclose(f);
  }
}

// Exactly one place is tried; an item naming a path is refused even where the file exists.
TEST_F(ShellCommands, HelpLookup) {
  setenv("VELQUOR", (dir_ + "/root").c_str(), 1);
  mkdir((dir_ + "/man").c_str(), 0755);
  mkdir((dir_ + "/man/sub").c_str(), 0755);
  mkdir((dir_ + "/path").c_str(), 0755);
  write_file(dir_ + "/man/a.hlp", "text of a\n");
  write_file(dir_ + "/man/sub/b.hlp", "text of b\n");
  write_file(dir_ + "/path/c.hlp", "text of c\n");
  write_file(dir_ + "/path/a.hlp", "other a\n");
  write_file(dir_ + "/path/.hlp", "no name\n");
  write_file(dir_ + "/path/d.hl", "not help\n");
  char* cwd = getcwd(nullptr, 0);
  eval_string("dir " + dir_ + "; setenv KAIROMAN " + dir_ +
              "/man; help a; help c; help sub/b; help ../man/a; help; setenv KAIROPATH " +
              dir_ + "/path:" + dir_ + "/path; help");
  ASSERT_EQ(chdir(cwd), 0);
  std::free(cwd);
  unsetenv("VELQUOR");
  EXPECT_EQ(read(out_), "text of a\na\na\nc\n");
  EXPECT_EQ(read(err_),
            "Warn(100):X01:help(4):Genesis: 'c' is not found.\n"
            "Warn(100):X01:help(5):Genesis: 'sub/b' is not found.\n"
            "Warn(100):X01:help(6):Genesis: '../man/a' is not found.\n"
            "Warn(100):X01:help(7):Genesis: 'help.hlp' is not found, but you can use help "
            "help on the claiming stream.\n"
            "Warn(100):X01:help(9):Genesis: 'help.hlp' is not found, but you can use help "
            "help on the claiming stream.\n");
}

}  // namespace
}  // namespace velquor::kernel
