#include "synth/multilevel/pass_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "prolog/tests/engine_session.h"
#include "synth/multilevel/synth_builtins.h"
#include "synth/multilevel/tests/block.h"
#include "synth/multilevel/tests/networks.h"

namespace velquor::multilevel {
namespace {

using prolog::testing::EngineSession;
using testing::Block;

// The setting is the process's: each test starts from a clean one and leaves it off.
struct CleanCheck {
  CleanCheck() { pass_check() = PassCheckSetting{}; }
  ~CleanCheck() { pass_check() = PassCheckSetting{}; }
};

TEST(PassCheckerTest, NamesThePassAfterWhichAnOutputChanged) {
  CleanCheck clean;
  Network& n = net();
  // y1 = a.b + c, y2 = a.b.
  std::vector<Gate*> ors = testing::build_outputs(n, 3, {{1, 2}, {3}}, {{0, 1}, {0}});
  PassChecker check(n, false);
  EXPECT_TRUE(check.after(n, "nothing"));
  // The product a.b loses b: both outputs read it.
  Gate* ab = ors[1]->fin_root->ref->parent;
  disconnect(n, ab->fin_root);
  EXPECT_FALSE(check.after(n, "broken pass"));
  ASSERT_EQ(pass_check().failures.size(), 2u);
  EXPECT_EQ(pass_check().failures[0], "broken pass: output 1 differs");
  EXPECT_EQ(pass_check().failures[1], "broken pass: output 2 differs");
  EXPECT_EQ(pass_check().passes_checked, 2);
  network_reset(n);
}

TEST(PassCheckerTest, ComparesOnlyWhereTheCareConditionHolds) {
  CleanCheck clean;
  Network& n = net();
  // y = a.b, cared for only where a is 1; the changed network reads b alone.
  std::vector<Gate*> ors = testing::build_outputs(n, 2, {{1, 2}}, {{0}});
  Gate* care = n.gates.make();
  care->kind = kDontCare;
  care->id = 1;
  n.dont_care_root = care;
  Pin* a = nullptr;
  for (Pin* p = n.pin_root; p; p = p->next)
    if (p->parent == nullptr && p->id == 2) a = p;
  connect(n, care, a);
  PassChecker check(n, true);
  PassChecker everywhere(n, false);
  Gate* ab = ors[0]->fin_root->ref->parent;
  for (Fin* f = ab->fin_root; f; f = f->next)
    if (f->ref == a) {
      disconnect(n, f);
      break;
    }
  EXPECT_TRUE(check.after(n, "within the care set"));
  EXPECT_TRUE(pass_check().failures.empty());
  EXPECT_FALSE(everywhere.after(n, "on every point"));
  network_reset(n);
}

// Random blocks through the whole driver, every pass checked: small ones on every point, one of
// eighteen inputs on random points.
class CheckedDriverTest : public ::testing::TestWithParam<int>, testing::InBuildTree {
 protected:
  CheckedDriverTest() { install_synthesis_builtins(); }
  CleanCheck clean_;
  EngineSession session_;
};

TEST_P(CheckedDriverTest, EveryPassKeepsTheFunctions) {
  pass_check().on = true;
  std::mt19937 rng(23 + static_cast<unsigned>(GetParam()));
  for (int round = 0; round < 6; ++round) {
    Block b;
    b.inputs = round == 5 ? 18 : 3 + static_cast<int>(rng() % 6);
    const int outs = 2 + static_cast<int>(rng() % 3);
    auto random_sop = [&](int terms) { return testing::random_sop(rng, b.inputs, terms); };
    for (int o = 0; o < outs; ++o) {
      b.outputs.push_back(random_sop(2 + static_cast<int>(rng() % 6)));
      b.cares.push_back(GetParam() != 2 && rng() % 2 ? random_sop(2) : testing::TestSop{});
    }
    SCOPED_TRACE(round);
    const int before = pass_check().passes_checked;
    testing::expect_same_on_care(b, testing::ReadBack::parse(session_.run(testing::program(b, GetParam()))));
    EXPECT_GT(pass_check().passes_checked, before + 5);
  }
  std::string all;
  for (const std::string& f : pass_check().failures) all += f + "\n";
  EXPECT_TRUE(pass_check().failures.empty()) << all;
}

INSTANTIATE_TEST_SUITE_P(Modes, CheckedDriverTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace velquor::multilevel
