/*
 * Replays small command lines through getopt and checks, call by call, the return value, optarg
 * and optind, then the whole text sent to standard error. Each table row runs twice, with messages
 * on and off, and must give the same answers both times. The parser keeps its position in globals
 * between calls, so optreset has to be set before a new argument vector is scanned. A separate
 * test covers a restart in mid-group and null arguments.
 */
#include "netlist/utils/getopt.h"

#include <unistd.h>  // the C library's getopt must stay apart from ours

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/captured_output.h"

namespace velquor::getopt {
namespace {

struct Step {
  int ret;
  const char* arg;  // expected optarg (null: none)
  // Moves on only when a word is used up: for -ab it is still 1 after a, and 2 after b.
  int ind;          // optind after the call
};

struct Case {
  const char* name;
  std::vector<std::string> words;  // without the program name
  const char* optstring;
  std::vector<Step> steps;         // the last one returns -1
  const char* err;                 // standard error with opterr 1
};

const Case kCases[] = {
    {"attached argument", {"-dout"}, "d:f:h", {{'d', "out", 2}, {-1, nullptr, 2}}, ""},
    {"argument in next word", {"-d", "out", "x"}, "d:f:h", {{'d', "out", 3}, {-1, nullptr, 3}}, ""},
    {"missing argument", {"-d"}, "d:f:h", {{'?', nullptr, 2}, {-1, nullptr, 2}},
     "getopt: missing option argument for `d'.\n"},
    {"unknown in a group", {"-hx", "-f", "a"}, "d:f:h",
     {{'h', nullptr, 1}, {'?', nullptr, 2}, {'f', "a", 4}, {-1, nullptr, 4}},
     "getopt: unknown option character `x' was specified.\n"},
    {"double dash ends", {"-h", "--", "-h"}, "h", {{'h', nullptr, 2}, {-1, nullptr, 2}}, ""},
    {"long word ends", {"--long"}, "h", {{-1, nullptr, 1}}, ""},
    {"lone dash ends", {"-", "-h"}, "h", {{-1, nullptr, 1}}, ""},
    {"plain word ends", {"file", "-h"}, "h", {{-1, nullptr, 1}}, ""},
    {"next word taken even with a dash", {"-d", "-f"}, "d:f:", {{'d', "-f", 3}, {-1, nullptr, 3}}, ""},
    {"grouped flags", {"-ab", "-c"}, "abc",
     {{'a', nullptr, 1}, {'b', nullptr, 2}, {'c', nullptr, 3}, {-1, nullptr, 3}}, ""},
    {"empty optstring", {"-a"}, "", {{'?', nullptr, 2}, {-1, nullptr, 2}},
     "getopt: unknown option character `a' was specified.\n"},
    {"colon is no option", {"-:"}, "d:", {{'?', nullptr, 2}},
     "getopt: unknown option character `:' was specified.\n"},
    {"nothing", {}, "h", {{-1, nullptr, 1}}, ""},
};

class GetoptCases : public ::testing::TestWithParam<Case> {};

void run(const Case& c, int err_flag, std::string* err) {
  std::vector<std::string> words = {"prog"};
  words.insert(words.end(), c.words.begin(), c.words.end());
  std::vector<char*> argv;
  // The pointers refer to the strings' own buffers, so words must not change from here on.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Without this, the scan could go on from where the previous row stopped.
  optreset = 1;
  opterr = err_flag;
  test_support::CapturedOutput captured(test_support::StdStream::err);
  for (const Step& s : c.steps) {
    const int r = getopt(static_cast<int>(words.size()), argv.data(), c.optstring);
    EXPECT_EQ(r, s.ret) << c.name;
    // At the end of the options only optind is compared, not optarg.
    if (r != -1) {
      if (s.arg == nullptr)
        EXPECT_EQ(optarg, nullptr) << c.name;
      else
        EXPECT_STREQ(optarg, s.arg) << c.name;
    }
    EXPECT_EQ(optind, s.ind) << c.name;
  }
  *err = captured.text();
}

TEST_P(GetoptCases, ReturnsArgumentsAndMessages) {
  std::string err;
  run(GetParam(), 1, &err);
  EXPECT_EQ(err, GetParam().err);
  run(GetParam(), 0, &err);  // the same answers, no message
  EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, GetoptCases, ::testing::ValuesIn(kCases));

TEST(Getopt, OptresetStartsAgainAndNullsEnd) {
  std::string a = "prog", b = "-ab";
  char* argv[] = {a.data(), b.data(), nullptr};
  optreset = 1;
  EXPECT_EQ(getopt(2, argv, "ab"), 'a');
  // The b of -ab is still pending here; the reset drops it, so the next call returns a again and
  // only the one after reaches b.
  optreset = 1;
  EXPECT_EQ(getopt(2, argv, "ab"), 'a');
  EXPECT_EQ(getopt(2, argv, "ab"), 'b');
  EXPECT_EQ(optopt, 'b');
  EXPECT_EQ(getopt(2, argv, "ab"), -1);
  optreset = 1;
  EXPECT_EQ(getopt(2, nullptr, "ab"), -1);
  EXPECT_EQ(getopt(2, argv, nullptr), -1);
  // The C library's state is untouched by ours.
  EXPECT_EQ(&optind == &::optind, false);
}

}  // namespace
}  // namespace velquor::getopt
