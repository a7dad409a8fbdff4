/*
 * Runs the command-line parser and both tools in-process and checks their text, exit status and
 * leftover objects. run_main writes the input to a temporary file, points the session's streams at
 * temporary files and hands back what was printed in a FilterRun. The time-out tests put a
 * StepTimer in the session and raise its budget run by run, so that the stop moves through the
 * work look by look. Answers are parsed back and compared with the input point by point, which
 * leaves the choice of cubes free.
 */
#include "synth/twolevel/filter.h"

#include <gtest/gtest.h>

#include <random>

#include "synth/cube/cube.h"
#include "runtime/arena.h"
#include "synth/twolevel/tests/problem_text.h"

namespace velquor::twolevel {
namespace {
using namespace testing;

struct OptionCase {
  const char* arg;
  int status;
  const char* message;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, MessagesAndStatus) {
  const OptionCase& c = GetParam();
  Session s;
  s.err = std::tmpfile();
  char name[] = "prime";
  std::string arg = c.arg;
  char* argv[] = {name, arg.data(), nullptr};
  int first = 0;
  EXPECT_EQ(parse_command_line(s, 2, argv, &first), c.status);
  EXPECT_EQ(contents(s.err), c.message);
  std::fclose(s.err);
  if (c.status == 0) {
    // The index of the first input: "-" is itself an input and stays at 1, while an accepted
    // option is consumed and moves it to 2.
    EXPECT_EQ(first, arg == "-" ? 1 : 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Options,
    ::testing::Values(OptionCase{"-tv0", 1, "'0' seconds is illegal time-out value\n"},
                      OptionCase{"-tv", 1, "'0' seconds is illegal time-out value\n"},
                      OptionCase{"-tr-3", 1, "'-3' seconds is illegal time-out value\n"},
                      OptionCase{"-x", 1, "'-x' is unknown option\n"},
                      OptionCase{"-tq10", 1,
                                 "'q' is invalid for timer specification 'r','v','p' is available\n"},
                      OptionCase{"-tV100", 0, ""}, OptionCase{"-tp7x", 0, ""},
                      OptionCase{"-", 0, ""}));

TEST(Options, TimeoutKindAndSeconds) {
  Session s;
  char name[] = "negate", opt[] = "-tR25";
  char* argv[] = {name, opt, nullptr};
  int first = 0;
  ASSERT_EQ(parse_command_line(s, 2, argv, &first), 0);
  EXPECT_TRUE(s.has_timeout);
  EXPECT_EQ(s.kind, 'r');
  EXPECT_EQ(s.seconds, 25);
}

// A clock that runs out after a given number of looks: the time-out lands at every poll
// point in turn, whatever the speed of the machine.
class StepTimer : public Timer {
 public:
  explicit StepTimer(long budget) : budget_(budget) {}
  void arm(char, int) override { left_ = budget_; }
  void disarm() override {}
  // The count drops after the test, so a budget of 2 answers false, false, then true from the
  // third look on, and 0 expires at once.
  bool expired() override { return left_-- <= 0; }

 private:
  long budget_, left_ = 0;
};

// Under the sanitizers every run costs ten times more; there a sample of the time-out points
// looks for memory faults, while the plain build tries every point.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizedStride = 10;
#else
constexpr long kSanitizedStride = 1;
#endif

// Part sizes come first, then the F, DC and FB covers, each closed by @. Here F has seven cubes,
// DC one and FB none, over 2*2*2*2*2*3 = 96 points, few enough to check one by one after each run.
const char* kHard =
    "# 2 2 2 2 2 3\n"
    "01 01 11 11 10 110\n10 11 01 10 11 011\n11 10 10 01 01 101\n01 11 11 01 11 111\n"
    "10 01 01 11 01 100\n11 11 10 10 10 010\n01 10 01 01 11 001\n@\n"
    "11 01 01 01 11 111\n@\n@\n";

// "FILE" among the arguments stands for the path of the written input. Element 0 of the command
// line is s.name, so the negate tests set the name before the call.
int run_main(int (*main_fn)(int, char**, Session&), Session& s, const std::string& file_text,
             std::vector<std::string> args, FilterRun* r) {
  const test_support::TempDir dir("velquor-filter");
  const std::string path = dir.write("problem", file_text).string();
  std::vector<std::string> all = {s.name};
  for (auto& a : args) all.push_back(a == "FILE" ? path : a);
  std::vector<char*> argv;
  // argv points into the strings of `all`, so `all` must be complete before this loop: growing it
  // later could move them.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  s.out = std::tmpfile();
  s.err = std::tmpfile();
  s.prompt_in = nullptr;
  const int status = main_fn(static_cast<int>(all.size()), argv.data(), s);
  r->out = contents(s.out);
  r->err = contents(s.err);
  std::fclose(s.out);
  std::fclose(s.err);
  return status;
}

TEST(Timeout, EveryPollPointGivesAValidFallbackAndTheNextProblemIsSolved) {
  const auto in = parse_problems(kHard)[0];
  Session full_session;
  FilterRun full;
  ASSERT_EQ(run_main(prime_main, full_session, std::string(kHard), {"FILE"}, &full), 0);
  bool reached_end = false;
  for (long budget = 0; budget < 4000 && !reached_end; ++budget) {
    StepTimer timer(budget);
    Session s;
    s.timer = &timer;
    FilterRun r;
    // Two problems: the time-out of the first must not touch the second.
    ASSERT_EQ(run_main(prime_main, s, std::string(kHard) + kHard, {"-tv9", "FILE"}, &r), 0);
    const auto answers = parse_problems(r.out);
    ASSERT_EQ(answers.size(), 2u) << r.out;
    const bool expired = r.err.find("(prime)Timer Expired!!!\n") != std::string::npos;
    // The first run without the message had looks to spare, so the sweep has passed the last stop
    // and can end.
    reached_end = !expired;
    for (const auto& ans : answers) {
      for_each_point(in.sizes, [&](const std::vector<int>& pt) {
        const bool on = in_cover(in.sizes, in.covers[0], pt);
        const bool dc = in_cover(in.sizes, in.covers[1], pt);
        const bool f = in_cover(in.sizes, ans.covers[0], pt);
        // F may differ from the input only on don't-care points: an on point outside DC has to be
        // covered, and a covered point has to be on or don't-care.
        ASSERT_TRUE(!on || f || dc) << budget;
        ASSERT_TRUE(!f || on || dc) << budget;
      });
    }
    if (expired) {
      EXPECT_TRUE(answers[0].covers[1].empty() && answers[0].covers[2].empty()) << budget;
      EXPECT_NE(r.err.find("\tF-cover  = " + std::to_string(answers[0].covers[0].size()) +
                           " : DC-cover = 0 : FB-cover = 0\n"),
                std::string::npos);
    }
    // The counters belong to no session, so a cube or cell kept by one run would show here and
    // carry over into the next.
    EXPECT_EQ(cube::cube_inq_number(), 0) << budget;
    EXPECT_EQ(cube::list_inq_number(), 0) << budget;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(reached_end);
}

TEST(Timeout, DuringTheImprovementLoopTheFinishedAnswerStands) {
  // The first look at which the time-out no longer lands in the minimization loop, then every
  // later one: those land in the improvement loop or after it, where an answer is finished.
  const auto in = parse_problems(kHard)[0];
  long first = -1;
  for (long budget = 0; budget < 4000 && first < 0; ++budget) {
    StepTimer timer(budget);
    Session s;
    s.timer = &timer;
    FilterRun r;
    ASSERT_EQ(run_main(prime_main, s, std::string(kHard), {"-tv9", "FILE"}, &r), 0);
    if (r.err.find("Timer Expired") == std::string::npos) first = budget;
  }
  ASSERT_GE(first, 0);
  // The plain build makes 3000 runs here, a stride of 10 only 300.
  for (long budget = first; budget < first + 3000; budget += kSanitizedStride) {
    StepTimer timer(budget);
    Session s;
    s.timer = &timer;
    FilterRun r;
    ASSERT_EQ(run_main(prime_main, s, std::string(kHard), {"-tv9", "FILE"}, &r), 0);
    EXPECT_EQ(r.err.find("Timer Expired"), std::string::npos) << budget;
    const auto answers = parse_problems(r.out);
    ASSERT_EQ(answers.size(), 1u) << r.out;
    const auto& ans = answers[0];
    for_each_point(in.sizes, [&](const std::vector<int>& pt) {
      const bool on = in_cover(in.sizes, in.covers[0], pt);
      const bool dc = in_cover(in.sizes, in.covers[1], pt);
      const bool f = in_cover(in.sizes, ans.covers[0], pt);
      const bool fb = in_cover(in.sizes, ans.covers[2], pt);
      ASSERT_TRUE(!on || f || dc) << budget;
      ASSERT_TRUE(!f || on || dc) << budget;
      // A complete answer also prints the off-set, so FB is compared for equality: it holds a
      // point exactly when neither the input's F nor its DC does.
      ASSERT_EQ(fb, !(on || dc)) << budget;
    });
    EXPECT_EQ(cube::cube_inq_number(), 0) << budget;
    EXPECT_EQ(cube::list_inq_number(), 0) << budget;
    if (HasFailure()) break;
  }
}

// The time-out holds in the merges too: their answer is the input merged as far as it got.
TEST(Timeout, DuringTheMergesAnswersTheInputMergedSoFar) {
  // The two cubes differ only in the second field, so the merge joins 01 and 10 into 11 and one
  // cube remains.
  const char* in = "# 2 2 1\n01 01 1\n01 10 1\n@\n@\n@\n";
  // polls is the StepTimer budget. Reading costs no looks, because timed_out returns before asking
  // the timer while timer_live is false. The first merge takes three, so budget 3 outlasts it; DC
  // is empty and needs no second merge, and the next look, the poll_point after the merges,
  // expires.
  struct Case {
    long polls;
    const char* out;
    const char* err;
  } cases[] = {
      // The answer is a copy of the cover, which lists it in reverse.
      {0, "# 2 2 1\n01 10 1\n01 01 1\n@\n@\n@\n",
       "(prime)initially merging F cover....(prime)Timer Expired!!!\n"
       "\tF-cover  = 2 : DC-cover = 0 : FB-cover = 0\n"},
      // After the pass over the last part, then after the one that joins the two cubes.
      {1, "# 2 2 1\n01 01 1\n01 10 1\n@\n@\n@\n",
       "(prime)initially merging F cover....(prime)Timer Expired!!!\n"
       "\tF-cover  = 2 : DC-cover = 0 : FB-cover = 0\n"},
      {2, "# 2 2 1\n01 11 1\n@\n@\n@\n",
       "(prime)initially merging F cover....(prime)Timer Expired!!!\n"
       "\tF-cover  = 1 : DC-cover = 0 : FB-cover = 0\n"},
      {3, "# 2 2 1\n01 11 1\n@\n@\n@\n",
       "(prime)initially merging F cover....Done!\n"
       "(prime)merging F and DC cover....Done!\n"
       "(prime)Timer Expired!!!\n"
       "\tF-cover  = 1 : DC-cover = 0 : FB-cover = 0\n"},
  };
  for (const Case& c : cases) {
    StepTimer timer(c.polls);
    Session s;
    s.timer = &timer;
    FilterRun r;
    ASSERT_EQ(run_main(prime_main, s, in, {"-tr1", "FILE"}, &r), 0);
    EXPECT_EQ(r.out, c.out) << c.polls;
    // After the stopped problem the tool reads on and meets the end of the input, hence the
    // closing "End of data".
    EXPECT_EQ(r.err, std::string("(prime)reading cubes....Done!\n"
                                 "\tF-cover  = 2 : DC-cover = 0 : FB-cover = 0\n") +
                         c.err + "(prime)reading cubes....End of data\n")
        << c.polls;
  }
}

TEST(Timeout, NegateAnswersWhatItHasAtEveryPollPoint) {
  const auto in = parse_problems(kHard)[0];
  bool reached_end = false;
  for (long budget = 0; budget < 2000 && !reached_end; ++budget) {
    StepTimer timer(budget);
    Session s;
    s.name = "negate";
    s.timer = &timer;
    FilterRun r;
    ASSERT_EQ(run_main(negate_main, s, kHard, {"-tp3", "FILE"}, &r), 0);
    const auto answers = parse_problems(r.out);
    ASSERT_EQ(answers.size(), 1u) << r.out;
    reached_end = r.err.find("Timer Expired") == std::string::npos;
    const auto& ans = answers[0];
    EXPECT_EQ(ans.covers[1], in.covers[1]);
    for_each_point(in.sizes, [&](const std::vector<int>& pt) {
      const bool on = in_cover(in.sizes, in.covers[0], pt);
      const bool dc = in_cover(in.sizes, in.covers[1], pt);
      const bool fb = in_cover(in.sizes, ans.covers[2], pt);
      ASSERT_FALSE(fb && (on || dc)) << budget;  // whatever FB it got is outside F and DC
      // Only a finished run must cover the whole off-set; a stopped one may leave points of it
      // out.
      if (reached_end) {
        ASSERT_TRUE(fb || on || dc) << budget;
      }
    });
    if (budget == 0) {
      EXPECT_TRUE(ans.covers[2].empty());
      EXPECT_EQ(ans.covers[0], in.covers[0]);  // not merged yet
    }
    EXPECT_EQ(cube::cube_inq_number(), 0) << budget;
    if (HasFailure()) break;
  }
  EXPECT_TRUE(reached_end);
}

TEST(Inputs, MissingFileIsReportedTheOthersAnsweredAndTheRunFails) {
  Session s;
  FilterRun r;
  EXPECT_EQ(run_main(prime_main, s, "# 2\n01\n@\n@\n@\n", {"/nonexistent/x.cov", "FILE"}, &r), 1);
  // rfind from position 0 matches only at the start, so the message has to come first.
  EXPECT_EQ(r.err.rfind("/nonexistent/x.cov is not found.\n", 0), 0u);
  EXPECT_EQ(r.out, "# 2\n01\n@\n@\n10\n@\n");
}

TEST(Inputs, BadHeaderEndsThatInputAndTheRunFails) {
  Session s;
  s.name = "negate";
  FilterRun r;
  // A part size of 0 is refused and begin_problem sets failed, which ends as status 1. The solver
  // returns before "Done!" and prints no cover.
  EXPECT_EQ(run_main(negate_main, s, "# 2 0\n01\n@\n@\n@\n", {"FILE"}, &r), 1);
  EXPECT_EQ(r.err, "(negate)reading cubes....bad part sizes in the header\n");
  EXPECT_EQ(r.out, "");
}

TEST(Report, LinesWhileIdleCountNoPlaceholder) {
  Session s;
  s.err = std::tmpfile();
  s.prompt_in = nullptr;
  status_report(s);
  const std::string text = contents(s.err);
  std::fclose(s.err);
  const std::string rule(71, '-');
  EXPECT_EQ(text.rfind(rule + "\nmemory                    = ", 0), 0u) << text;
  // The placeholder is 0 outside a problem, so status_report subtracts nothing and both counts are
  // 0.
  EXPECT_NE(text.find("strings                   =                0::               0\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nCURRENT PROCESS       =             idle\nITERATION             =                0\n"
                      "SOLUTION( nof cubes ) =                0\n***F_cover***\n@\n***DC_cover***\n@\n"
                      "***FB_cover***\n@\n" + rule + "\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace velquor::twolevel

namespace velquor::twolevel {
namespace {

TEST(LackOfMemory, ArenaExhaustionReportsAndExitsWithTwo) {
  const std::string big = [] {
    // Eighteen two-literal products on disjoint inputs: the complement has 2^18 pieces.
    std::string t = "#";
    for (int i = 0; i < 36; ++i) t += " 2";
    t += " 1\n";
    for (int k = 0; k < 18; ++k) {
      // Product k needs 01 in inputs 2k and 2k+1, so k = 3 uses inputs 6 and 7. A point escapes it
      // through either one, two choices per product, hence 2^18 = 262144 pieces.
      for (int i = 0; i < 36; ++i) t += (i / 2 == k) ? "01 " : "11 ";
      t += "1\n";
    }
    return t + "@\n@\n@\n";
  }();
  // The statement runs in a child process, so neither the exit nor the lowered limit reaches other
  // tests. The limit is what the arena already uses plus 8 MiB. The empty pattern accepts any
  // stderr text, as the tool's own message goes to the temporary file.
  EXPECT_EXIT(
      {
        runtime::arena_set_limit(static_cast<std::size_t>(static_cast<char*>(runtime::arena_break()) -
                                                          static_cast<char*>(runtime::arena_base())) +
                                 (8u << 20));
        Session s;
        FilterRun r;
        run_main(prime_main, s, big, {"FILE"}, &r);
      },
      ::testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace velquor::twolevel
