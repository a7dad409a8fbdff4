/*
 * Sends small logic blocks through multi_level in an engine session and checks the network that
 * comes back against the blocks' own sums of products. testing::program writes the Prolog text, a
 * session runs it, ReadBack::parse rebuilds the gates from the printed lines, and
 * expect_same_on_care evaluates both sides for each input value. The later tests swap prime or
 * negate for shell scripts in a temporary directory that VELQUOR names. The working directory and
 * VELQUOR belong to the whole process, so those tests set both before the session starts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "prolog/tests/engine_session.h"
#include "synth/multilevel/synth_builtins.h"
#include "synth/multilevel/tests/block.h"
#include "tests/support/temp_files.h"

namespace velquor::multilevel {
namespace {

using prolog::testing::EngineSession;
using testing::Block;
using testing::ReadBack;

// Bases are constructed before members, so the chdir of InBuildTree is done by the time session_
// starts. The test parameter is the mode, the last argument of multi_level(4, 0, mode).
class DontCareTest : public ::testing::TestWithParam<int>, testing::InBuildTree {
 protected:
  DontCareTest() { install_synthesis_builtins(); }

  // The raw text goes out through `out` for checks on printed messages, since parse keeps only the
  // "G " lines and notes "END".
  ReadBack run(const Block& b, int mode, std::string* out = nullptr) {
    std::string text = session_.run(testing::program(b, mode));
    if (out) *out = text;
    return ReadBack::parse(text);
  }

  EngineSession session_;
};

TEST_P(DontCareTest, PrimeRoadKeepsTheFunctionsWhereTheyMatter) {
  // The seed is fixed per mode, so a failing round comes back on the next run.
  std::mt19937 rng(11 + static_cast<unsigned>(GetParam()));
  for (int round = 0; round < 6; ++round) {
    Block b;
    // Two to five inputs keep the exhaustive comparison at 32 input values or fewer.
    b.inputs = 2 + static_cast<int>(rng() % 4);
    const int outs = 1 + static_cast<int>(rng() % 3);
    auto random_sop = [&](int terms) { return testing::random_sop(rng, b.inputs, terms); };
    for (int o = 0; o < outs; ++o) {
      b.outputs.push_back(random_sop(1 + static_cast<int>(rng() % 4)));
      // Half of the outputs get no care condition by choice. random_sop can also return an empty
      // sum, which counts as no don't-care here and as constant false in an output.
      b.cares.push_back(rng() % 2 ? random_sop(1 + static_cast<int>(rng() % 2)) : testing::TestSop{});
    }
    SCOPED_TRACE(round);
    testing::expect_same_on_care(b, run(b, GetParam()));
  }
}

TEST_P(DontCareTest, ActionLinesAndSharedGates) {
  // Two outputs with the same sum share one OR gate; the product a.b exists once.
  Block b{3, {{{1, 2}, {-3}}, {{1, 2}, {-3}}}, {}};
  std::string out;
  ReadBack r = run(b, GetParam(), &out);
  testing::expect_same_on_care(b, r);
  EXPECT_NE(out.find("** into post opt **\n** time limit is v20 **\n"), std::string::npos) << out;
  if (GetParam() == 1) {
    EXPECT_NE(out.find("** Action_id = 1 *****************************"), std::string::npos);
    EXPECT_NE(out.find("** Action_id = 2 *****************************"), std::string::npos);
  } else {
    EXPECT_NE(out.find("** Action_id = 0 *****************************"), std::string::npos);
  }
  EXPECT_NE(out.find("** into interface to multi **"), std::string::npos);
  // An ASSERT inside expect_same_on_care leaves only that helper, so the size must be checked
  // again before indexing.
  ASSERT_EQ(r.outputs.size(), 2u);
  EXPECT_EQ(r.outputs[0], r.outputs[1]);
}

TEST_P(DontCareTest, ConstantOutputsComeBackAsConstants) {
  // y0 = a + not a (true), y1 = a.not a (false, no product), y2 a product without literals
  // (true, never taken for nothing).
  Block b{2, {{{1}, {-1}}, {{1, -1}}, {{}}}, {}};
  testing::expect_same_on_care(b, run(b, GetParam()));
}

TEST_P(DontCareTest, DataCollisionIsReportedAndCounted) {
  // y = a where a holds: prime may make y constant true, which needs a select condition.
  Block b{2, {{{1}}}, {{{1}}}};
  // The extra query runs after the block's own program, which cleared error_flg first; its value
  // is therefore printed right after "END".
  std::string text = session_.run(testing::program(b, GetParam()) +
                                  ":- atom_value_read(error_flg, E), display(E), nl.\n");
  ReadBack r = ReadBack::parse(text);
  testing::expect_same_on_care(b, r);
  EXPECT_NE(text.find("??? ERROR data collision must occur, because select condition becomes 'true' in action(1) ???"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("END\n1\n"), std::string::npos) << text;
  // The constant-true product reads the constant-high pin.
  bool reads_high = false;
  // Source (0, 1) is pin 1, which ReadBack::value takes as true; block input a is pin 2. The pin
  // may feed the result gate directly or some gate below it.
  for (auto& s : r.outputs) reads_high |= s == std::make_pair(0, 1);
  for (auto& [key, src] : r.gates)
    for (auto& s : src) reads_high |= s == std::make_pair(0, 1);
  EXPECT_TRUE(reads_high);
}

INSTANTIATE_TEST_SUITE_P(Modes, DontCareTest, ::testing::Values(0, 1));

// A prime or negate that fails is never taken for an answer.
struct BadChild {
  const char* name;
  const char* prime;   // script text, or null: no prime at all
  const char* negate;  // script text, or null: the installed negate
};

// There is no session member here: the session has to start inside the exit test, after VELQUOR is
// changed.
class BadChildTest : public ::testing::TestWithParam<BadChild> {};

TEST_P(BadChildTest, EndsWithTheBridgeFailure) {
  test_support::TempDir root("velquor-synhost");
  const char* installed = std::getenv("VELQUOR");
  const std::filesystem::path real = installed ? installed : "";
  std::filesystem::create_directories(root / "com");
  auto script = [&](const char* name, const char* text) {
    const auto path = root.write(std::string("com/") + name, std::string("#!/bin/sh\n") + text + "\n");
    chmod(path.c_str(), 0755);
  };
  if (GetParam().prime) script("prime", GetParam().prime);
  if (GetParam().negate) script("negate", GetParam().negate);
  else std::filesystem::create_symlink(real / "com" / "negate", root / "com" / "negate");
  // The care condition a is what brings negate into play; without a don't-care it would not be
  // started.
  Block b{2, {{{1, 2}}}, {{{1}}}};
  const std::string program = testing::program(b, 0);
  ASSERT_EQ(chdir(VELQUOR_BUILD_TREE), 0);
  install_synthesis_builtins();
  // The statement runs in a child process, so neither the changed VELQUOR nor the exit reaches the
  // other tests. The message is matched against the child's stderr.
  EXPECT_EXIT(
      {
        setenv("VELQUOR", root.str().c_str(), 1);
        EngineSession s;
        s.run_to_stop(program);
      },
      ::testing::ExitedWithCode(255), "!!!! crash in netcube !!!!");
}

// The scripts drain their input before failing, so the writer does not meet a closed pipe. Three
// of them exit with 0 but give no output or a wrong one, so the exit status alone cannot decide.
// For the negate cases prime is plain cat, which hands its input back and lets the run get as far
// as negate.
INSTANTIATE_TEST_SUITE_P(
    Children, BadChildTest,
    ::testing::Values(BadChild{"prime_missing", nullptr, nullptr},
                      BadChild{"prime_exits_1", "cat >/dev/null; exit 1", nullptr},
                      BadChild{"prime_silent", "cat >/dev/null; exit 0", nullptr},
                      BadChild{"prime_killed", "cat >/dev/null; kill -9 $$", nullptr},
                      BadChild{"prime_header_only", "cat >/dev/null; echo '# 2 2 1'; exit 0", nullptr},
                      BadChild{"negate_fails", "cat", "cat >/dev/null; exit 2"},
                      BadChild{"negate_wrong_sizes", "cat", "cat >/dev/null; echo '# 2 1'; echo @; echo @; echo @"}),
    [](const ::testing::TestParamInfo<BadChild>& info) { return std::string(info.param.name); });

// Outputs without don't-cares have a care condition that is always true: its complement is
// known to be empty, so a broken negate is never started for it (prime still runs).
TEST(NoDontCares, NeedNoNegateRun) {
  test_support::TempDir root("velquor-synhost");
  const char* installed = std::getenv("VELQUOR");
  const std::filesystem::path real = installed ? installed : "";
  std::filesystem::create_directories(root / "com");
  const auto negate = root.write("com/negate", "#!/bin/sh\ncat >/dev/null; exit 2\n");
  chmod(negate.c_str(), 0755);
  std::filesystem::create_symlink(real / "com" / "prime", root / "com" / "prime");
  Block b{3, {{{1, 2}, {-3}}, {{1, -2}}}, {}};
  ASSERT_EQ(chdir(VELQUOR_BUILD_TREE), 0);
  install_synthesis_builtins();
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    setenv("VELQUOR", root.str().c_str(), 1);
    std::string text;
    {
      // The inner scope ends the session while VELQUOR still names the temporary directory; only
      // then is the variable put back for later tests.
      EngineSession s;
      text = s.run(testing::program(b, mode));
    }
    setenv("VELQUOR", real.c_str(), 1);
    EXPECT_EQ(text.find("crash"), std::string::npos) << text;
    testing::expect_same_on_care(b, ReadBack::parse(text));
  }
}

}  // namespace
}  // namespace velquor::multilevel
