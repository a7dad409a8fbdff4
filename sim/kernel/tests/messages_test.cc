// Message lines: header, suppression, continuation lines and the severity overrides.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {
namespace {

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_init();
    messages_attach();
    error_clear_severities();
    Command = "bye";
    Cmd_seqnum = 7;
    TOP_module = nullptr;
    claim_ = std::tmpfile();
    speak_ = std::tmpfile();
    claiming = claim_;
    speaking = speak_;
  }
  void TearDown() override {
    claiming = stderr;
    speaking = stdout;
    std::fclose(claim_);
    std::fclose(speak_);
    error_clear_severities();
  }
  static std::string read(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::rewind(f);
    return s;
  }
  std::string claimed() { return read(claim_); }
  std::string spoken() { return read(speak_); }

  std::FILE* claim_ = nullptr;
  std::FILE* speak_ = nullptr;
};

TEST_F(MessagesTest, HeaderNamesLevelCodeCommandSequenceAndTime) {
  EXPECT_EQ(error_print("U03", 200, "'%s' is Illegal integer.\n", "x"), 200);
  int top = 0;
  TOP_module = &top;
  Environment.time = 42;
  error_print("F14", 100, "Referenced terminal '%s' is not driven.\n", "/a");
  error_print("X01", 1, "one\n");
  error_print("X10", 300, "three\n");
  EXPECT_EQ(claimed(),
            "Error(200):U03:bye(7):Genesis: 'x' is Illegal integer.\n"
            "Warn(100):F14:bye(7):42: Referenced terminal '/a' is not driven.\n"
            "Info(1):X01:bye(7):42: one\n"
            "Fatal(300):X10:bye(7):42: three\n");
  TOP_module = nullptr;
}

TEST_F(MessagesTest, SuppressedMessageTakesItsContinuationAlong) {
  EXPECT_EQ(error_print("U90", 0, "Script reached to EOF.\n"), 0);
  error_print_cont("\tmore\n");
  EXPECT_EQ(Environment.last_status, 0);
  error_print("X01", 1, "shown\n");
  error_print_cont("\tcontinued\n");
  EXPECT_EQ(claimed(), "Info(1):X01:bye(7):Genesis: shown\n\tcontinued\n");
}

TEST_F(MessagesTest, NegativeSeverityPrintsButKeepsTheStatus) {
  Environment.last_status = 5;
  EXPECT_EQ(error_print("X03", -200, "x\n"), 200);
  EXPECT_EQ(Environment.last_status, 5);
  EXPECT_EQ(claimed(), "Info(5):X03:bye(7):Genesis: x\n");
}

TEST_F(MessagesTest, OverridesByCodeAndCommandWithWildcards) {
  error_set_severity("U03", nullptr, 100);
  EXPECT_EQ(error_print("U03", 200, "a\n"), 100);
  EXPECT_EQ(Environment.last_status, 100);
  error_set_severity("U03", "bye", 300);
  EXPECT_EQ(error_get_severity("U03", "bye"), 300);
  EXPECT_EQ(error_get_severity("U03", "echo"), 100);
  EXPECT_EQ(error_get_severity("X01", "bye"), -1);
  // Setting with a null command removes the code's command-specific overrides first.
  error_set_severity("U03", nullptr, 1);
  EXPECT_EQ(error_get_severity("U03", "bye"), 1);
  error_set_severity(nullptr, "echo", 0);
  EXPECT_EQ(error_get_severity("X99", "echo"), 0);
  error_list_severity(nullptr, nullptr);
  // Table slot order: "?" hashes to 31, "U03" further along.
  EXPECT_EQ(spoken(), "setsvrt ?:echo 0 ;\nsetsvrt U03:? 1 ;\n");
  error_set_severity("U03", nullptr, -1);
  EXPECT_EQ(error_get_severity("U03", "bye"), -1);
}

TEST_F(MessagesTest, WildcardEverythingSilencesBelowTheThreshold) {
  error_set_severity("?", "?", 0);
  EXPECT_EQ(error_print("X01", 200, "quiet\n"), 0);
  EXPECT_EQ(claimed(), "");
}

}  // namespace
}  // namespace velquor::kernel
