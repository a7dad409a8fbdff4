/*
 * Tests the message printer: which messages appear, what their header says and how they change the
 * last status. The printer reaches the shell through a set of functions, which the fixture points
 * at one global fake object and at temporary files. A printed line is then read back from the
 * file, and the status from the fake. Severity overrides are held outside the fake, so they are
 * cleared separately. The final tests cover the default shell and the header formatter alone.
 */
#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/captured_output.h"
#include "tests/support/temp_files.h"

namespace velquor::runtime {
namespace {

// A stand-in for the shell's state, reached through the seam.
struct FakeShell {
  // Threshold for printing: a message of severity 0 stays below it and is suppressed.
  std::int32_t message_severity = 1;
  std::int32_t status = 0;
  // Returned by the sim_time function. While it is false, the header shows Genesis in place of the
  // time.
  bool installed = false;
  std::uint32_t time = 0;
  const char* command = "startup";
  std::int32_t seq = 0;
  std::FILE* claim = nullptr;
  std::FILE* speak = nullptr;
};
FakeShell sh;

// Closes the stream after reading it, so a test that prints again must first put a new temporary
// file in its place.
std::string drain(std::FILE* f) {
  const std::string out = test_support::stream_text(f);
  std::fclose(f);
  return out;
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    sh = FakeShell{};
    sh.claim = std::tmpfile();
    sh.speak = std::tmpfile();
    message_shell seam;
    // The lambdas capture nothing, so they can reach the fake only because it is a global, and
    // they see any change a test makes to it later.
    seam.message_severity = [] { return sh.message_severity; };
    seam.last_status = [] { return sh.status; };
    seam.set_last_status = [](std::int32_t s) { sh.status = s; };
    seam.sim_time = [](std::uint32_t* t) { *t = sh.time; return sh.installed; };
    seam.command = [] { return sh.command; };
    seam.command_seq = [] { return sh.seq; };
    seam.claim_stream = [] { return sh.claim; };
    seam.speak_stream = [] { return sh.speak; };
    message_shell_set(seam);
    // Two nulls remove all overrides, so that none set by an earlier test affects this one.
    error_unset_severity(nullptr, nullptr);
  }
  // Puts the default functions back, since the fake's streams are closed once drained.
  void TearDown() override { message_shell_set(message_shell{}); }
  std::string claimed() { return drain(sh.claim); }
  std::string spoken() { return drain(sh.speak); }
};

TEST_F(Messages, HeaderLevelsFollowTheStatus) {
  struct Case {
    int severity;
    const char* level;
  };
  // The level names change at 100, 200 and 300, and the number in brackets is the status after the
  // message has updated it.
  for (const Case c : {Case{1, "Info(1)"}, Case{99, "Info(99)"}, Case{100, "Warn(100)"},
                       Case{250, "Error(250)"}, Case{300, "Fatal(300)"}}) {
    sh.claim = std::tmpfile();
    EXPECT_EQ(error_print("U03", c.severity, "text %d\n", 7), c.severity);
    EXPECT_EQ(claimed(), std::string(c.level) + ":U03:startup(0):Genesis: text 7\n");
    EXPECT_EQ(sh.status, c.severity);
  }
  sh.claim = std::tmpfile();
  sh.status = 0;
  // The forced message prints with status 0 in its header, so its own severity of 5 is not what
  // the header shows.
  error_print_force("X00", 5, "forced\n");
  EXPECT_EQ(claimed(), "OK(0):X00:startup(0):Genesis: forced\n");
}

TEST_F(Messages, InstalledDesignShowsTheTime) {
  sh.installed = true;
  // Above 2147483647, the largest signed 32-bit value, so the time has to be printed as unsigned.
  sh.time = 4000000000u;
  sh.command = "fwd";
  sh.seq = 12;
  error_print("K10", 200, "conflict\n");
  EXPECT_EQ(claimed(), "Error(200):K10:fwd(12):4000000000: conflict\n");
}

TEST_F(Messages, SuppressedMessagesHideTheirContinuations) {
  EXPECT_EQ(error_print("I00", 0, "quiet\n"), 0);
  // A continuation has no severity of its own; it follows whether the message before it was
  // printed.
  error_print_cont("more\n");
  EXPECT_EQ(sh.status, 0);
  error_print("I01", 1, "loud\n");
  error_print_cont("\tmore\n");
  EXPECT_EQ(claimed(), "Info(1):I01:startup(0):Genesis: loud\n\tmore\n");
}

TEST_F(Messages, NegativeSeverityPrintsButKeepsTheStatus) {
  sh.status = 100;
  // The sign is dropped from the result, but the status stays at 100, and the header therefore
  // says Warn rather than Error.
  EXPECT_EQ(error_print("E01", -200, "x\n"), 200);
  EXPECT_EQ(sh.status, 100);
  EXPECT_EQ(claimed(), "Warn(100):E01:startup(0):Genesis: x\n");
}

TEST_F(Messages, NcIgnoresOverridesAndStatus) {
  error_set_severity("N01", nullptr, 300);
  sh.status = 7;
  // The override to 300 is not applied, so the given 100 comes back. Severity 0 is still
  // suppressed, and the header shows the untouched status 7.
  EXPECT_EQ(error_print_nc("N01", 100, "nc\n"), 100);
  EXPECT_EQ(sh.status, 7);
  EXPECT_EQ(error_print_nc("N01", 0, "hidden\n"), 0);
  EXPECT_EQ(claimed(), "Info(7):N01:startup(0):Genesis: nc\n");
}

TEST_F(Messages, OverridesByIdAndCommand) {
  EXPECT_EQ(error_get_severity("U03", "bye"), -1);
  // A question mark or a null matches any id or command. The override for an exact id and command
  // wins over the one with a wildcard, so bye gets 300 while fwd falls back to 100. Without a
  // match the lookup returns -1.
  error_set_severity("U03", "?", 100);
  EXPECT_EQ(error_print("U03", 200, "w\n"), 100);
  EXPECT_EQ(sh.status, 100);
  error_set_severity("U03", "bye", 300);
  EXPECT_EQ(error_get_severity("U03", "bye"), 300);
  EXPECT_EQ(error_get_severity("U03", "fwd"), 100);
  sh.command = "bye";
  EXPECT_EQ(error_print("U03", 200, "b\n"), 300);
  // Setting with a null command first removes the id's command-specific overrides.
  error_set_severity("U03", nullptr, 1);
  EXPECT_EQ(error_get_severity("U03", "bye"), 1);
  // (?, ?) = 0 silences everything below the message severity.
  error_set_severity("?", "?", 0);
  EXPECT_EQ(error_get_severity("Z99", "fwd"), 0);
  sh.claim = std::tmpfile();
  EXPECT_EQ(error_print("Z99", 200, "gone\n"), 0);
  EXPECT_EQ(claimed(), "");
  // A negative severity only removes.
  error_set_severity("U03", nullptr, -1);
  EXPECT_EQ(error_get_severity("U03", "bye"), 0);  // the wildcard still applies
}

TEST_F(Messages, ListingReadsBackAsCommands) {
  error_set_severity("U03", "bye", 300);
  error_set_severity("U03", nullptr, 100);  // removes (U03, bye) first
  error_set_severity(nullptr, "fwd", 200);
  // Null arguments list everything, and wildcards are written as question marks so that the line
  // can be read back.
  error_list_severity(nullptr, nullptr);
  const std::string all = spoken();
  EXPECT_NE(all.find("setsvrt U03:? 100 ;\n"), std::string::npos) << all;
  EXPECT_NE(all.find("setsvrt ?:fwd 200 ;\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("bye"), std::string::npos) << all;
  sh.speak = std::tmpfile();
  error_list_severity("U03", nullptr);
  EXPECT_EQ(spoken(), "setsvrt U03:? 100 ;\n");
  sh.speak = std::tmpfile();
  // Removes the entry for fwd; the one for U03 under any command has to stay.
  error_unset_severity(nullptr, "fwd");
  error_list_severity(nullptr, nullptr);
  EXPECT_EQ(spoken(), "setsvrt U03:? 100 ;\n");
}

// Uses no fixture, so it installs the default functions itself. They send the message to standard
// error and supply startup(0) and Genesis.
TEST(MessagesDefaults, WorkWithoutAShell) {
  message_shell_set(message_shell{});
  test_support::CapturedOutput err(test_support::StdStream::err);
  error_print("T01", 100, "plain %s\n", "text");
  EXPECT_EQ(err.text(), "Warn(100):T01:startup(0):Genesis: plain text\n");
}

}  // namespace
}  // namespace velquor::runtime

namespace velquor::runtime {
namespace {

// Calls the formatter directly, with a null time for Genesis. A null id or command leaves its
// field empty, as in "Warn(150)::(-1)". The result is the length without the closing zero.
TEST(MessageHeader, FormattedWithoutStdio) {
  const std::uint32_t t = 4294967295u;
  struct Case {
    std::int32_t status;
    const char* id;
    const char* command;
    std::int32_t seq;
    const std::uint32_t* time;
    const char* want;
  };
  for (const Case c : {
           Case{0, "U90", "listen", 3, nullptr, "OK(0):U90:listen(3):Genesis: "},
           Case{-5, "U91", "eval", 0, nullptr, "Info(-5):U91:eval(0):Genesis: "},
           Case{300, "X00", "fwd", 12, &t, "Fatal(300):X00:fwd(12):4294967295: "},
           Case{150, nullptr, nullptr, -1, nullptr, "Warn(150)::(-1):Genesis: "},
       }) {
    char buf[128];
    const std::size_t n =
        format_message_header(buf, sizeof buf, c.status, c.id, c.command, c.seq, c.time);
    EXPECT_EQ(std::string(buf, n), c.want);
    EXPECT_EQ(buf[n], '\0');
  }
  char small[8];
  // Eight bytes hold seven characters and the zero; the returned length counts what was written,
  // not what was wanted.
  EXPECT_EQ(format_message_header(small, sizeof small, 200, "X11", "speak", 1, nullptr), 7u);
  EXPECT_STREQ(small, "Error(2");
}

}  // namespace
}  // namespace velquor::runtime
