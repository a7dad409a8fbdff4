/*
 * Runs blocks of sums of products through the multi_level builtin as Prolog programs and checks
 * what the engine prints. The tests that compare functions parse the network from that text and
 * hold it against the block, so restructuring may change the gates but not the outputs. Other
 * tests match parts of the text: step headings, statistics and the level drawing. The refusal
 * cases give bad command sequences and run in a child process, because each must end that process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "prolog/tests/engine_session.h"
#include "synth/multilevel/synth_builtins.h"
#include "synth/multilevel/tests/block.h"

namespace velquor::multilevel {
namespace {

using prolog::testing::EngineSession;
using testing::Block;
using testing::ReadBack;

// InBuildTree is a base, so it is constructed before session_ and destroyed after it.
class MultiLevelTest : public ::testing::Test, testing::InBuildTree {
 protected:
  MultiLevelTest() { install_synthesis_builtins(); }

  // The text is parsed even when the caller only wants it through `out`; `out` is filled first, so
  // it can be shown when a check on the result fails.
  ReadBack run(const Block& b, int mode, std::string* out = nullptr, const std::string& before = "") {
    std::string text = session_.run(testing::program(b, mode, before));
    if (out) *out = text;
    return ReadBack::parse(text);
  }

  EngineSession session_;
};

// y1 = a.b + not c and y2 = a.b, so the two outputs have a product in common.
const Block kSmall{3, {{{1, 2}, {-3}}, {{1, 2}}}, {}};

TEST_F(MultiLevelTest, NoPrimeRoadKeepsTheFunctionsAndPrintsItsSteps) {
  std::string out;
  ReadBack r = run(kSmall, 2, &out);
  testing::expect_same_on_care(kSmall, r);
  // Four inputs for a block of three: the constant-high pin is counted too.
  EXPECT_NE(out.find("** input     4 **\n** output    2 **\n"), std::string::npos) << out;
  EXPECT_NE(out.find("** start weak division **"), std::string::npos);
  EXPECT_NE(out.find("** start factorization <1> **"), std::string::npos);
  EXPECT_NE(out.find("** start and extraction <1> **"), std::string::npos);
  EXPECT_NE(out.find("** start or extraction <1> **"), std::string::npos);
  EXPECT_NE(out.find("** start gate reshaping **"), std::string::npos);
  EXPECT_NE(out.find("** fin "), std::string::npos);
  // After the renumbering AND and OR ids run from 1 in list order.
  for (int list : {2, 3}) {
    const auto& ids = r.lists[list];
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<int>(i) + 1);
  }
}

TEST_F(MultiLevelTest, OneOutputSkipsTheWeakDivision) {
  std::string out;
  Block b{2, {{{1, -2}, {-1, 2}}}, {}};
  testing::expect_same_on_care(b, run(b, 2, &out));
  EXPECT_EQ(out.find("weak division"), std::string::npos);
}

// The AND's two fan-ins and the OR's two make 4. The literal c goes straight into the OR; an AND
// gate of its own would make it 5 fins and 3 gates.
TEST_F(MultiLevelTest, StatisticsLineCountsGatesFinsAndLevels) {
  // y = a.b + c: one AND of two, one OR of two; two levels.
  std::string out;
  Block b{3, {{{1, 2}, {3}}}, {}};
  testing::expect_same_on_care(b, run(b, 2, &out));
  EXPECT_NE(out.find("                               ** fin    4 **  ** gate    2 **  ** level  2 **"),
            std::string::npos)
      << out;
}

// Comparing functions cannot show this, as both forms are equal; the gates themselves must be
// counted. The second output is there because a block with one output skips the weak division.
TEST_F(MultiLevelTest, ImpliedTermLeavesTheOrGate) {
  // x.y + x.y.z is x.y: the longer term goes with the weak division's imply reduction.
  Block b{3, {{{1, 2}, {1, 2, 3}}, {{3}}}, {}};
  ReadBack r = run(b, 2);
  testing::expect_same_on_care(b, r);
  int ands_of_three = 0;
  for (auto& [key, src] : r.gates)
    if (key.first == 2 && src.size() == 3) ++ands_of_three;
  EXPECT_EQ(ands_of_three, 0);
}

TEST_F(MultiLevelTest, ConstantOutputsAndDirectInputs) {
  // An output that is an input; one that is a product without literals (constant true).
  Block b{2, {{{1}}, {{}}, {{-2}}}, {}};
  testing::expect_same_on_care(b, run(b, 2));
}

// The fixed seed and plain remainders give the same 80 blocks on each run. They share one session,
// so state left over from an earlier block would show as well.
TEST_F(MultiLevelTest, RandomBlocksKeepTheirFunctions) {
  std::mt19937 rng(7);
  for (int round = 0; round < 80; ++round) {
    Block b;
    b.inputs = 2 + static_cast<int>(rng() % 6);
    const int outs = 1 + static_cast<int>(rng() % 4);
    for (int o = 0; o < outs; ++o) {
      testing::TestSop s;
      const int terms = 1 + static_cast<int>(rng() % 7);
      for (int t = 0; t < terms; ++t) {
        testing::TestTerm term;
        // Each input is visited once, so a term cannot hold both polarities of it. A term may stay
        // empty, which makes its output constant true; with two inputs that happens in about 4 of
        // 9 terms.
        for (int k = 1; k <= b.inputs; ++k)
          if (rng() % 3 == 0) term.push_back(rng() % 2 ? k : -k);
        s.push_back(term);
      }
      b.outputs.push_back(s);
    }
    SCOPED_TRACE(round);
    testing::expect_same_on_care(b, run(b, 2));
  }
}

TEST_F(MultiLevelTest, DrawingOfTheFinalNetwork) {
  // y1 = a.b + not c, y2 = a.b + b.c, y2 factorized into b.(a + c): gates at levels 1 and 3,
  // the outputs' sources in the rightmost column, an inverter only as a label; the last row is
  // blank.
  Block b{3, {{{1, 2}, {-3}}, {{1, 2}, {2, 3}}}, {}};
  std::string out;
  testing::expect_same_on_care(b, run(b, 2, &out));
  // A gate's label stands beside its first source, with its other sources below: P003<A002> over
  // P002 is A002 = b.a, and P003<A001> over O001 is y2. The match is exact, so the padding of each
  // column to 13 characters counts.
  const std::string drawing =
      "** start gate reshaping **\n"
      "                               ** fin    9 **  ** gate    5 **  ** level  2 **\n"
      "P003<A002>   N004<O002>   A001         \n"
      "P002         A002         O002         \n"
      "P004<O001>   P003<A001>                \n"
      "P002         O001                      \n"
      "                                       \n";
  EXPECT_NE(out.find(drawing), std::string::npos) << out;
}

TEST_F(MultiLevelTest, TraceLevelOneGivesTheFullTrace) {
  std::string out;
  run(kSmall, 2, &out, "multi_level(100, 0, 1)");
  EXPECT_NE(out.find("++ into gate_classify ++"), std::string::npos);
  EXPECT_NE(out.find("<<< cpu time"), std::string::npos);
  EXPECT_NE(out.find("\nfin "), std::string::npos);
  // The same session now asks for level 2, so the trace that the first run turned on must stop.
  std::string quiet;
  run(kSmall, 2, &quiet, "multi_level(100, 0, 2)");
  EXPECT_EQ(quiet.find("++ into"), std::string::npos);
}

// Both answers are 0: the first step of a walk over an empty list, and the kind and id of a fan-in
// when the gate has none.
TEST_F(MultiLevelTest, WalkOfAnEmptyListAndOfAGateWithoutFanIns) {
  std::string out = session_.run(
      "first(X) :- multi_level(5, 1, _), multi_level(5, 10, X).\n"
      ":- multi_level(1, 0, 0), first(X), display(X), nl.\n"
      ":- multi_level(1, 0, 2), multi_level(1, 2, 1), multi_level(6, K, I), display(K), display(i), display(I), nl.\n");
  EXPECT_EQ(out, "0\n0i0\n");
}

// Refusals: each ends the run with the crash line, never a crash of the process.
struct Refusal {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Written without the final period, which the test appends.
  const char* goal;
};

class MultiLevelRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(MultiLevelRefusalTest, EndsInTheOrderlyAbort) {
  testing::InBuildTree here;
  install_synthesis_builtins();
  // Every goal starts with AND gate 1 just made. The clause w passes its argument on, so w(3)
  // hands the walk step a result that is already bound.
  const std::string program = std::string(
                                  "w(X) :- multi_level(5, 1, _), multi_level(5, 10, X).\n"
                                  "w2 :- multi_level(5, 1, _), multi_level(5, 20, _).\n"
                                  "w7 :- multi_level(5, 7, _).\n") +
                              ":- multi_level(1, 0, 3), multi_level(1, 2, 1), " + GetParam().goal + ".\n";
  // The session is created inside the statement, so it lives and dies in the child process; the
  // pattern is matched against the child's stderr.
  EXPECT_EXIT(
      {
        EngineSession s;
        s.run_to_stop(program);
      },
      ::testing::ExitedWithCode(255), "prolog: crash in multi_level\\(\\)\\. arguments are miss match");
}

// In "cycle", the first multi_level(3, 2, 1) makes AND gate 1 read its own output; the result gate
// then reads that AND, so the run started by command 4 meets the loop.
INSTANTIATE_TEST_SUITE_P(
    Commands, MultiLevelRefusalTest,
    ::testing::Values(Refusal{"unknown_command", "multi_level(7, 0, 0)"},
                      Refusal{"atom_command", "multi_level(a, 0, 0)"},
                      Refusal{"bound_walk_result", "w(3)"},
                      Refusal{"named_walk_start", "multi_level(5, 1, X)"},
                      Refusal{"bad_walk_list", "w7"},
                      Refusal{"select_missing_gate", "multi_level(2, 3, 9)"},
                      Refusal{"fanin_missing_pin", "multi_level(3, 0, 9)"},
                      Refusal{"fanin_of_result", "multi_level(1, 4, 1), multi_level(3, 4, 1)"},
                      Refusal{"kind_seven", "multi_level(1, 7, 1)"},
                      Refusal{"id_zero", "multi_level(1, 3, 0)"},
                      Refusal{"second_result", "multi_level(1, 4, 1), multi_level(1, 4, 2)"},
                      Refusal{"step_past_end", "w2"},
                      Refusal{"no_result_gate", "multi_level(4, 0, 2)"},
                      Refusal{"mode_three", "multi_level(1, 4, 1), multi_level(3, 2, 1), multi_level(4, 0, 3)"},
                      Refusal{"not_of_gate",
                              "multi_level(1, 1, 1), multi_level(3, 2, 1), multi_level(1, 4, 1), "
                              "multi_level(3, 1, 1), multi_level(4, 0, 2)"},
                      Refusal{"cycle",
                              "multi_level(3, 2, 1), multi_level(1, 4, 1), multi_level(3, 2, 1), "
                              "multi_level(4, 0, 2)"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::multilevel
