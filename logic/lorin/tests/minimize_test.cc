/*
 * Checks the cover minimizer and the function that splits a target over several inputs.
 * Hand-worked covers pin the exact text of the result, order included, while random covers are
 * compared at every input vector through a small evaluator that uses none of the minimizer's cube
 * operations. The generators have fixed seeds, so a round number in a failure message names the
 * same covers on every run.
 */
#include "logic/lorin/minimize.h"

#include <gtest/gtest.h>

#include "logic/lorin/tests/cube_text.h"

#include <random>
#include <string>

namespace velquor::lorin {
namespace {

using testing_text::C;
using testing_text::text;

// Our own evaluator: the cover's value at one input vector.
bool covers(const Cover& c, uint32_t point, int n) {
  for (const Cube& q : c) {
    bool in = true;
    for (int i = 0; i < n && in; ++i) {
      const bool v = point & bit(i);
      // The two bits together encode the literal: both set asks for 1, both clear asks for 0, any
      // other pair leaves the variable free. With n = 3, l0 = 001 and l1 = 011 in binary, x0 must
      // be 1, x1 is free and x2 must be 0, so points 1 and 3 are covered.
      const bool p = q.l0 & bit(i), m = q.l1 & bit(i);
      if (p && m && !v) in = false;
      if (!p && !m && v) in = false;
    }
    if (in) return true;
  }
  return false;
}

Cover random_cover(std::mt19937& rng, int n, int most) {
  Cover c;
  // The count runs from 0 to `most` inclusive, so empty covers, the constant 0, are drawn too.
  const int cubes = static_cast<int>(rng() % static_cast<unsigned>(most + 1));
  for (int k = 0; k < cubes; ++k) {
    Cube q;
    for (int i = 0; i < n; ++i) {
      const int r = static_cast<int>(rng() % 3);
      if (r == 0) q.l0 |= bit(i);
      if (r == 1) q.l1 &= ~bit(i);
    }
    c.push_back(q);
  }
  return c;
}

TEST(MinimizeTest, TheWorkedExamples) {
  struct Case {
    Cover in;
    std::string want;
  } cases[] = {
      {{C("11-"), C("10-")}, "1-- "},              // x0 x1 + x0 x1' = x0
      {{C("1--"), C("01-")}, "-1- 1-- "},          // x0 + x0' x1 = x1, x0
      {{C("11-"), C("0-1"), C("-11")}, "0-1 11- "},  // the consensus term goes
      {{C("1-0")}, "1-0 "},                          // one cube stays
  };
  for (Case& c : cases) {
    minimize(c.in, nullptr, MinMode::kFull, 3);
    EXPECT_EQ(text(c.in, 3), c.want);
  }
}

TEST(MinimizeTest, ExpansionAgainstTheOffCoverDropsUnusedVariables) {
  // On-set x0 x1 x2, off-set x0': x1 and x2 do not separate the two.
  Cover on{C("111")};
  // x0 has to stay: without it the cube would be -11, which meets the off-set at 011.
  const Cover off{C("0--")};
  minimize(on, &off, MinMode::kExpand, 3);
  EXPECT_EQ(text(on, 3), "1-- ");
}

TEST(MinimizeTest, RandomCoversKeepTheirFunction) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(rng() % 6);
    Cover c = random_cover(rng, n, 7);
    const Cover original = c;
    // The complement is proved point by point first, because the expansion below relies on it as
    // its off-cover.
    const Cover complement = fNOT(original, n);
    for (uint32_t p = 0; p < (1u << n); ++p)
      ASSERT_NE(covers(original, p, n), covers(complement, p, n)) << "complement at " << p;
    Cover plain = c;
    minimize(plain, nullptr, MinMode::kFull, n);
    Cover expanded = c;
    minimize(expanded, &complement, MinMode::kExpand, n);
    for (uint32_t p = 0; p < (1u << n); ++p) {
      ASSERT_EQ(covers(plain, p, n), covers(original, p, n)) << "round " << round;
      ASSERT_EQ(covers(expanded, p, n), covers(original, p, n)) << "round " << round;
    }
    EXPECT_TRUE(tautology_c(fOR(original, complement), n) || n == 0);
  }
}

TEST(MinimizeTest, ContainmentOfLargeCoversKeepsTheFirstOfEveryChain) {
  std::mt19937 rng(3);
  for (int round = 0; round < 100; ++round) {
    const int n = 3 + static_cast<int>(rng() % 8);
    Cover c = random_cover(rng, n, 80);
    Cover naive = c;
    // The reference result depends on this order: a cube goes only when one kept before it
    // contains it, and a later, larger cube does not evict an earlier one.
    sort_c(naive, n);
    Cover kept;
    for (const Cube& q : naive) {
      bool covered = false;
      for (const Cube& k : kept) covered = covered || cube_contains(k, q);
      if (!covered) kept.push_back(q);
    }
    minimize(c, nullptr, MinMode::kContain, n);
    ASSERT_EQ(text(c, n), text(kept, n)) << "round " << round;
  }
}

TEST(FuncMinTest, DistributesTheTargetExactlyWhenTheInputsCoverIt) {
  std::mt19937 rng(5);
  int successes = 0;
  for (int round = 0; round < 400; ++round) {
    const int n = 1 + static_cast<int>(rng() % 5);
    const Cover target = random_cover(rng, n, 4);
    std::vector<Cover> inputs;
    const int count = static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) inputs.push_back(random_cover(rng, n, 3));
    // True when every point of the target lies in some input; with no inputs that holds only for a
    // target that is 0 everywhere.
    bool covered = true;
    for (uint32_t p = 0; p < (1u << n); ++p) {
      if (!covers(target, p, n)) continue;
      bool some = false;
      for (const Cover& c : inputs) some = some || covers(c, p, n);
      covered = covered && some;
    }
    std::vector<Cover> parts;
    const bool ok = func_min(target, inputs, parts, n);
    ASSERT_EQ(ok, covered) << "round " << round;
    if (!ok) continue;
    ++successes;
    ASSERT_EQ(parts.size(), inputs.size());
    for (uint32_t p = 0; p < (1u << n); ++p) {
      bool some = false;
      // Parts may overlap and may reach outside the target; they need only stay within their own
      // inputs and together cover the target.
      for (size_t i = 0; i < parts.size(); ++i) {
        if (!covers(parts[i], p, n)) continue;
        some = true;
        ASSERT_TRUE(covers(inputs[i], p, n)) << "a part leaves its input, round " << round;
      }
      if (!covers(target, p, n)) continue;
      ASSERT_TRUE(some) << "round " << round;
    }
  }
  // Guards against a run in which nearly every round fails to split and the checks on the parts
  // are hardly reached.
  EXPECT_GT(successes, 50);
}

TEST(FuncMinTest, EmptyTargetsSucceedWithEmptyParts) {
  std::vector<Cover> parts;
  EXPECT_TRUE(func_min({}, {{C("1--")}, {}}, parts, 3));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(parts[0].empty() && parts[1].empty());
  // Inputs that are 0 on part of the target fail.
  EXPECT_FALSE(func_min({C("---")}, {{C("1--")}}, parts, 3));
}

}  // namespace
}  // namespace velquor::lorin
