// Message lines: header, suppression, continuation lines and the severity overrides.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"
#include "tests/support/temp_files.h"

namespace velquor::kernel {
namespace {

// Fixes everything a message header is built from: command bye, sequence 7 and no top module. Both
// streams point to temporary files, so a test can compare whole lines. The settings are
// process-wide, which is why the severity overrides are cleared before and after each test.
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
    // The globals go back to the standard streams before the files are closed, so they never hold
    // a closed stream.
    claiming = stderr;
    speaking = stdout;
    std::fclose(claim_);
    std::fclose(speak_);
    error_clear_severities();
  }
  // Rewinding puts the next write at the start of the file, but it does not shorten the file.
  static std::string read(std::FILE* f) {
    const std::string s = test_support::stream_text(f);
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
  alignas(16) unsigned char top[16] = {};  // any record: only its presence counts here
  // Without a top module the time field reads Genesis, as in the first line below; with one it
  // shows Environment.time, here 42.
  TOP_module = reinterpret_cast<model::FACILITY*>(top);
  Environment.time = 42;
  error_print("F14", 100, "Referenced terminal '%s' is not driven.\n", "/a");
  error_print("X01", 1, "one\n");
  error_print("X10", 300, "three\n");
  EXPECT_EQ(claimed(),
            "Error(200):U03:bye(7):Genesis: 'x' is Illegal integer.\n"
            "Warn(100):F14:bye(7):42: Referenced terminal '/a' is not driven.\n"
            "Info(1):X01:bye(7):42: one\n"
            "Fatal(300):X10:bye(7):42: three\n");
  // The record is a local array, so the global pointer is cleared before the array goes out of
  // scope.
  TOP_module = nullptr;
}

// The message printer reads and writes the shell's own settings words and streams.
TEST_F(MessagesTest, SeverityWordsAndStreamsAreTheShells) {
  // A message of severity 1 stays below the limit of 100 and is not printed, yet it still returns
  // 1 and sets last_status. Its continuation line is dropped with it.
  Environment.message_severity = 100;
  EXPECT_EQ(error_print("X01", 1, "below the message severity\n"), 1);
  error_print_cont("\tand its continuation\n");
  EXPECT_EQ(Environment.last_status, 1);
  Environment.message_severity = 1;
  // The override belongs to a code and a command together. U03 raised at 200 under bye becomes 100
  // in the header, the return value and last_status alike.
  error_set_severity("U03", "bye", 100);
  EXPECT_EQ(error_print("U03", 200, "overridden for bye\n"), 100);
  EXPECT_EQ(Environment.last_status, 100);
  // The listing goes to the speaking stream, written as the setsvrt command that would set the
  // override again.
  error_list_severity(nullptr, nullptr);
  EXPECT_EQ(claimed(), "Warn(100):U03:bye(7):Genesis: overridden for bye\n");
  EXPECT_EQ(spoken(), "setsvrt U03:bye 100 ;\n");
}

}  // namespace
}  // namespace velquor::kernel
