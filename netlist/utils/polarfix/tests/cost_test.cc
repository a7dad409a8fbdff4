// The incremental cost evaluation against a measure from scratch, on random flat designs: a
// reversal measured without changing anything must equal the one made and measured, and the
// totals kept up to date move by move must equal a count over every net.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "netlist/utils/polarfix/reduction.h"

namespace velquor::polarfix {
namespace {

// A flat top module of `n` random gates, each input read plain or through a new inverter.
// With `shuffled`, the nets are written in random order rather than from inputs to outputs.
std::string random_design(int n, unsigned seed, bool shuffled = false) {
  std::mt19937 rng(seed);
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  std::vector<std::string> signals = {"a", "b", "c"};
  std::vector<std::vector<std::string>> readers(3);
  std::string comps, nets;
  std::vector<std::string> net_forms;
  const char* families[] = {"and", "nand", "or", "nor", "eor", "enor"};
  int inverters = 0;
  for (int g = 0; g < n; ++g) {
    std::string fam = families[pick(6)];
    std::string name = "g" + std::to_string(g);
    comps += " (def-comp " + fam + "--2 " + name + ")";
    for (const char* pin : {"in1", "in2"}) {
      int s = pick(static_cast<int>(signals.size()));
      if (pick(3) == 0) {
        std::string inv = "i" + std::to_string(inverters++);
        comps += " (def-comp inv- " + inv + ")";
        readers[s].push_back(inv + ".in");
        signals.push_back(inv + ".nout");
        readers.emplace_back();
        s = static_cast<int>(signals.size()) - 1;
      }
      readers[s].push_back(name + "." + pin);
    }
    bool plain = fam == "and" || fam == "or" || fam == "eor";
    signals.push_back(name + (plain ? ".out" : ".nout"));
    readers.emplace_back();
  }
  readers.back().push_back("y");
  for (std::size_t s = 0; s < signals.size(); ++s) {
    if (readers[s].empty()) continue;
    std::string net = " (def-net " + signals[s];
    for (const std::string& r : readers[s]) net += " " + r;
    net_forms.push_back(net + ")");
  }
  if (shuffled) std::shuffle(net_forms.begin(), net_forms.end(), rng);
  for (const std::string& f : net_forms) nets += f;
  return "(def-module top (def-pin a type input) (def-pin b type input) (def-pin c type input)"
         " (def-pin y type output)" + comps + nets + ")\n";
}

class CostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/polarfix-cost.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir = dir_template;
    null = std::fopen("/dev/null", "w");
  }
  void TearDown() override {
    std::remove((dir + "/top.nld").c_str());
    rmdir(dir.c_str());
    std::fclose(null);
  }
  // Reads `text` as the top module and flattens it; the design stays with the fixture.
  ReductionPtr flat(const std::string& text, bool all) {
    std::ofstream(dir + "/top.nld") << text;
    Options o;
    o.top = "top";
    o.rewritable = {dir};
    o.all = all;
    design = read_design(o, null);
    return flatten(design, o, null);
  }
  std::string dir;
  std::FILE* null = nullptr;
  Design design;
};

TEST_F(CostTest, MeasuredReversalsMatchMadeOnes) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    ReductionPtr r = flat(random_design(60, seed), seed % 2 == 0);
    ASSERT_TRUE(r) << "seed " << seed;
    build_components(*r);
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
      std::vector<int> members;
      for (std::size_t i = 0; i < r->insts.size(); ++i)
        if (r->insts[i].alive && rng() % 4 == 0) members.push_back(static_cast<int>(i));
      long cost0 = r->total_cost, wt0 = r->total_wt, dcost, dwt;
      r->measure_reversal(members, dcost, dwt);
      std::vector<int> touched;
      for (int e : members)
        if (is_gate(r->insts[e].cls.code)) r->rev_instance(e, touched);
      r->update(touched);
      ASSERT_EQ(r->total_cost, cost0 + dcost) << "seed " << seed << " round " << round;
      ASSERT_EQ(r->total_wt, wt0 + dwt) << "seed " << seed << " round " << round;
      if (rng() % 2) {  // keep it: the next measures start from a new state
        long cost = r->total_cost, wt = r->total_wt;
        r->update_all();
        ASSERT_EQ(r->total_cost, cost);
        ASSERT_EQ(r->total_wt, wt);
      } else {
        touched.clear();
        for (int e : members)
          if (is_gate(r->insts[e].cls.code)) r->rev_instance(e, touched);
        r->update(touched);
        ASSERT_EQ(r->total_cost, cost0);
        ASSERT_EQ(r->total_wt, wt0);
      }
    }
  }
}

// The sub-components kept from one global move to the next, refreshed where moves changed
// nets, must be those built anew from the whole component: the same representatives, sums and
// candidates, through the whole search.
TEST_F(CostTest, KeptSubComponentsMatchRebuiltOnes) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    ReductionPtr r = flat(random_design(40 + 5 * static_cast<int>(seed), seed, seed % 2 == 1),
                          seed % 3 == 0);
    ASSERT_TRUE(r) << "seed " << seed;
    r->check_subs = true;
    reduce(*r);
    EXPECT_GT(r->subs_checks, 0) << "seed " << seed;
    EXPECT_EQ(r->subs_mismatches, 0) << "seed " << seed;
  }
}

}  // namespace
}  // namespace velquor::polarfix
