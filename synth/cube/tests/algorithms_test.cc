#include "synth/cube/algorithms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"
#include "synth/cube/tests/cube_fixture.h"

namespace velquor::cube {
namespace {
using namespace testing;

TEST(DisjointSharp, UniverseMinusNothingIsTheUniverseItself) {
  set_part_table({2});
  Held uni(cover_of("11\n"));
  Obj r = dsj_cover(uni, 0);
  EXPECT_EQ(r, uni.h);
  Held c(cover_of("01\n"));
  EXPECT_EQ(take(dsj_cover(uni, c)), "10\n@\n");
}

TEST(DisjointSharp, OrderListsEqualCubesOnceAndNeighboursBoth) {
  set_part_table({2, 2});
  Held c(cover_of("01 01\n01 01\n01 10\n"));
  EXPECT_EQ(cover_nof_cubes(Held(dsj_order_c(c))), 2);
}

TEST(DisjointSharp, ComplementOfTwoCubes) {
  set_part_table({2, 2, 2});
  Held uni(cover_of("11 11 11\n"));
  Held c(cover_of("01 01 11\n10 11 01\n"));
  // Six of the eight points lie outside: a disjoint cover of them.
  Held r(dsj_cover(uni, c));
  int points = 0;
  for (Obj x = r; x != 0; x = cdr(x)) {
    int n = 1;
    for (int i = 0; i < 3; ++i) n *= posit_get(car(x), i, 0) + posit_get(car(x), i, 1);
    points += n;
  }
  EXPECT_EQ(points, 4);
}

// A floor of the complement's size and the value expected of it for a cover.
struct FloorCase {
  std::vector<int> parts;
  const char* cover;
  double floor;
};
template <std::size_t N>
void expect_floors(double (*floor_of)(Obj), const FloorCase (&cases)[N]) {
  for (const FloorCase& c : cases) {
    set_part_table(c.parts);
    EXPECT_EQ(floor_of(Held(cover_of(c.cover))), c.floor) << c.cover;
  }
}

TEST(DisjointSharp, ComplementFloor) {
  const FloorCase cases[] = {
      {{2, 2, 2, 2}, "01 01 11 11\n11 11 10 01\n", 4},  // two products over disjoint inputs
      {{2, 2, 2, 2}, "01 01 11 11\n11 10 01 11\n", 0},  // a shared input: no floor found
      {{2, 2, 2}, "11 11 11\n", 0},                      // the universe: nothing outside
      {{2, 2, 2}, "01 11 11\n00 01 11\n11 11 01\n", 1},  // the empty cube adds nothing
      {{3, 2}, "100 11\n011 01\n", 0},
      {{3, 2, 2}, "110 01 11\n", 2},                     // a multiple-valued part counts once
      {{2, 2}, "", 1},                                    // all of the universe is outside
      {{2, 2, 2, 2, 2}, "01 11 10 11 01\n11 01 11 01 01\n", 4},  // one output, restricted alike
      {{2, 2, 2, 2}, "01 11 11 01\n11 01 11 01\n11 11 01 11\n", 0},  // not by every cube
      {{2, 2, 2}, "01 11 01\n11 01 10\n", 0},            // restricted otherwise
  };
  expect_floors(complement_floor, cases);
  // Sixty-five products of two: the bound grows past what any memory holds.
  set_part_table(std::vector<int>(130, 2));
  std::string text;
  for (int k = 0; k < 65; ++k) {
    for (int i = 0; i < 130; ++i) text += (i == k || i == 65 + k) ? "01 " : "11 ";
    text.back() = '\n';
  }
  EXPECT_EQ(complement_floor(Held(cover_of(text.c_str()))), std::ldexp(1.0, 65));
}

// Covers of random cubes from a fixed generator: each part of a cube loses one position with
// chance 1 / clear_in (a part is never emptied).
struct RandomCovers {
  std::uint32_t seed;
  std::uint32_t next(std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  }
  Obj cover(int n, std::uint32_t clear_in) {
    Obj cover = 0, tail = 0;
    for (int k = 0; k < n; ++k) {
      Obj c = cube_one();
      for (int i = 0; i < Nof_parts; ++i) {
        if (next(clear_in) != 0) continue;
        const int p = Part_starts[i] + static_cast<int>(next(static_cast<std::uint32_t>(Part_sizes[i])));
        if (Part_sizes[i] > 1) words(c)[p / 32] &= ~(0x80000000u >> (p % 32));
      }
      tail = nconc(tail, c);
      if (cover == 0) cover = tail;
    }
    return cover;
  }
};

// The index that skips pieces missing the cutting cube changes nothing: the same pieces in
// the same order as a cut that visits every piece, for the universe and for a cover of
// several cubes as R.
TEST(DisjointSharp, IndexedCutsGiveTheScanningResult) {
  RandomCovers covers{777};
  auto rnd = [&](std::uint32_t n) { return covers.next(n); };
  const std::vector<std::vector<std::int32_t>> tables = {
      {2, 2, 2, 2, 2, 2, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 4}, {2, 3, 2, 5}, std::vector<std::int32_t>(40, 2)};
  for (const auto& sizes : tables) {
    set_part_table(sizes);
    for (int trial = 0; trial < 30; ++trial) {
      auto random_cover = [&](int n, std::uint32_t clear_in) { return covers.cover(n, clear_in); };
      Held C(random_cover(1 + static_cast<int>(rnd(40)), 3));
      // R: the universe (a cube with nothing cleared), or a few cubes.
      Held R(trial % 3 == 0 ? random_cover(1 + static_cast<int>(rnd(4)), 4) : random_cover(1, 1 << 30));
      EXPECT_EQ(take(dsj_cover(R, C)), take(dsj_cover_scanning(R, C))) << "parts " << sizes.size() << " trial " << trial;
    }
  }
}

// Expanding a chain long enough for its index (the disjoint off-set of a random cover) gives,
// in both the first and the final form, what scans of every later cube give.
TEST(Expand, IndexedScansGiveTheScanningResult) {
  RandomCovers covers{4242};
  const std::vector<std::vector<std::int32_t>> tables = {
      std::vector<std::int32_t>(16, 2), {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3}, std::vector<std::int32_t>(24, 2)};
  int long_chains = 0;
  for (const auto& sizes : tables) {
    set_part_table(sizes);
    for (int trial = 0; trial < 6; ++trial) {
      Held C(covers.cover(10 + static_cast<int>(covers.next(20)), 3));
      Held uni(cons(cube_one(), 0));
      Held R(dsj_cover(uni, C));
      if (cover_nof_cubes(R) < 512) continue;
      ++long_chains;
      EXPECT_EQ(take(expand(R, C)), take(expand_scanning(R, C))) << "parts " << sizes.size() << " trial " << trial;
      EXPECT_EQ(take(expand_last_exp_red(R, C)), take(expand_last_exp_red_scanning(R, C)))
          << "parts " << sizes.size() << " trial " << trial;
    }
  }
  EXPECT_GT(long_chains, 6);
}

TEST(DisjointSharp, CofactorFloor) {
  const FloorCase cases[] = {
      {{2, 2, 2, 2, 1}, "01 01 11 11 1\n11 11 10 01 1\n", 4},  // disjoint inputs: the whole floor
      // A shared input: the second product is left out of the subcube by its other input, the
      // first keeps its two literals.
      {{2, 2, 2, 2}, "01 01 11 11\n11 10 01 11\n", 2},
      {{2, 2, 2}, "11 11 11\n", 0},   // the universe: nothing outside
      {{3, 2}, "100 11\n", 0},        // a wide part restricted: not handled
      {{2, 2}, "", 1},                 // all of the universe is outside
  };
  expect_floors(cofactor_floor, cases);
  // Sixty-five products of two, each with an input in common with the next: a subcube still
  // holds dozens of them over disjoint inputs, far past what any memory holds.
  set_part_table(std::vector<int>(131, 2));
  std::string text;
  for (int k = 0; k < 65; ++k) {
    for (int i = 0; i < 131; ++i) text += (i == 2 * k || i == 2 * k + 1 || i == 2 * k + 2) ? "01 " : "11 ";
    text.back() = '\n';
  }
  EXPECT_EQ(complement_floor(Held(cover_of(text.c_str()))), 0);
  EXPECT_GT(cofactor_floor(Held(cover_of(text.c_str()))), 1e9);
}

TEST(MergeOneApart, JoinsCubesOneApart) {
  set_part_table({2, 2});
  EXPECT_EQ(take(merge_one_apart(Held(cover_of("01 01\n01 10\n")))), "01 11\n@\n");
  // Listed in tree order: a set position before a clear one.
  EXPECT_EQ(take(merge_one_apart(Held(cover_of("01 01\n10 10\n")))), "10 10\n01 01\n@\n");
  set_part_table({4});
  EXPECT_EQ(take(merge_one_apart(Held(cover_of("1000\n0100\n0001\n")))), "1101\n@\n");
}

// The merge pass by pass as its definition reads: cubes sorted on their bits in the part order
// m + 1, ..., N - 1, 0, ..., m - 1 (a set position first), equal keys joined. `passes` stops it
// early as an abandon between passes does.
std::vector<std::string> merge_by_definition(std::vector<std::string> cubes, int passes) {
  for (int m = Nof_parts - 1; m >= 0 && passes-- > 0; --m) {
    const int lo = Part_starts[m], hi = lo + Part_sizes[m];
    auto key = [&](const std::string& c) { return c.substr(static_cast<std::size_t>(hi)) + c.substr(0, static_cast<std::size_t>(lo)); };
    std::stable_sort(cubes.begin(), cubes.end(), [&](const std::string& a, const std::string& b) { return key(a) > key(b); });
    std::vector<std::string> out;
    for (const std::string& c : cubes) {
      if (!out.empty() && key(out.back()) == key(c)) {
        for (std::size_t p = 0; p < c.size(); ++p)
          if (c[p] == '1') out.back()[p] = '1';
      } else {
        out.push_back(c);
      }
    }
    cubes = out;
  }
  return cubes;
}

std::string bits_of(Obj c) {
  std::string b;
  for (int p = 0; p < Nof_positions; ++p) b.push_back((words(c)[p / 32] >> (31 - p % 32)) & 1u ? '1' : '0');
  return b;
}

long g_polls_left = 0;
bool countdown() { return g_polls_left-- <= 0; }

TEST(MergeOneApart, SameAsPassByPassOnRandomCovers) {
  std::uint32_t seed = 12345;
  auto rnd = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Two-valued, one-valued and wide parts, a part across a word boundary.
  const std::vector<std::vector<std::int32_t>> tables = {{2, 2, 2, 2}, {1, 2, 1, 3}, {30, 5, 40}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3}};
  for (const auto& sizes : tables) {
    set_part_table(sizes);
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<std::string> cubes;
      Obj cover = 0, tail = 0;
      const int n = 1 + static_cast<int>(rnd(12));
      for (int k = 0; k < n; ++k) {
        Obj c = cube_one();
        // Few positions cleared, so that many cubes are one part apart; some are equal.
        for (int p = 0; p < Nof_positions; ++p)
          if (rnd(4) == 0) words(c)[p / 32] &= ~(0x80000000u >> (p % 32));
        if (k > 0 && rnd(5) == 0) std::memcpy(words(c), words(car(tail)), 4 * static_cast<std::size_t>(Cube_words));
        cubes.push_back(bits_of(c));
        tail = nconc(tail, c);
        if (cover == 0) cover = tail;
      }
      Held held(cover);
      for (int polls = 0; polls <= Nof_parts; ++polls) {
        g_polls_left = polls;
        set_poll_hook(polls == Nof_parts ? nullptr : countdown);
        Held merged(merge_one_apart(held));
        set_poll_hook(nullptr);
        clear_abandon();
        std::vector<std::string> got;
        for (Obj x = merged; x != 0; x = cdr(x)) got.push_back(bits_of(car(x)));
        EXPECT_EQ(got, merge_by_definition(cubes, polls)) << "parts " << sizes.size() << " trial " << trial << " polls " << polls;
      }
    }
  }
}

// Each pass costs a step per cube, whatever the number of parts: 300,000 parts merge at once.
TEST(MergeOneApart, ManyOneValuedParts) {
  set_part_table(std::vector<std::int32_t>(300000, 1));
  Obj a = cube_one(), b = cube_one(), c = cube_one();
  posit_clr(a, 7, 0);  // a (twice) and b are one part apart
  posit_clr(c, 7, 0);
  Held cover(cons(a, cons(b, cons(c, 0))));
  Held merged(merge_one_apart(cover));
  ASSERT_EQ(cover_nof_cubes(merged), 1);
  EXPECT_EQ(bits_of(car(merged)).find('0'), std::string::npos) << "the universe";
}

TEST(Expand, AgainstOwnOffSetNothingChanges) {
  set_part_table({2, 2});
  Held f(cover_of("01 01\n"));
  Held r(cover_of("10 11\n01 10\n"));
  EXPECT_EQ(take(expand(f, r)), "01 01\n@\n");
  EXPECT_EQ(take(expand(f, 0)), "01 01\n@\n");
  EXPECT_EQ(take(expand(Held(cover_of("01 01\n10 01\n")), 0)), "11 01\n@\n");
  EXPECT_EQ(expand(0, r), 0u);
}

TEST(Expand, LastPassKeepsOutputsAndReducesThem) {
  set_part_table({2, 2, 2});
  // Off-set: x0=0 for output 0 only. The first cube grows in part 1 but keeps its output;
  // the second loses output 0 to it and then grows in both inputs.
  Held r(cover_of("10 11 10\n"));
  Held f(cover_of("01 01 10\n01 01 11\n"));
  EXPECT_EQ(take(expand_last_exp_red(f, r)), "01 11 10\n11 11 01\n@\n");
}

TEST(Reduce, FirstCubeLosesWhatTheSecondCovers) {
  set_part_table({2, 2});
  // Weights: 11 01 has 4, 01 11 has 4 too; the later cube of equal weight comes first.
  Held f(cover_of("01 11\n11 01\n"));
  EXPECT_EQ(take(reduce(f)), "10 01\n01 11\n@\n");
  // Equal weights: the last cube comes first and lies inside the other two.
  Held g(cover_of("01 11\n10 11\n11 01\n"));
  EXPECT_EQ(take(reduce(g)), "10 11\n01 11\n@\n");
  // The heavier cube is reduced first and keeps only what the lighter one lacks.
  Held h(cover_of("01 01\n01 11\n"));
  EXPECT_EQ(take(reduce(h)), "01 10\n01 01\n@\n");
}

TEST(Reduce, DontCaresTakePoints) {
  set_part_table({2, 2});
  Held dc(cover_of("01 11\n"));
  replace(&DC_cover, dc.h);
  Held f(cover_of("11 01\n"));
  EXPECT_EQ(take(reduce(f)), "10 01\n@\n");
  clear(&DC_cover);
}

TEST(Reshape, TradesPositionsBetweenTwoCubes) {
  set_part_table({2, 2});
  EXPECT_EQ(take(reshape(Held(cover_of("11 01\n01 10\n")))), "10 01\n01 11\n@\n");
  EXPECT_EQ(take(reshape(Held(cover_of("01 01\n01 10\n")))), "01 11\n@\n");
  EXPECT_EQ(take(reshape(Held(cover_of("11 11\n01 10\n")))), "11 11\n@\n");
}

TEST(DsjReduce, SmallestCubeOutsideTheRest) {
  set_part_table({2, 2});
  Held x(cover_of("11 11\n"));
  Held rest(cover_of("11 01\n01 10\n"));
  Obj r = dsj_reduce(car(x), rest);
  EXPECT_EQ(cube_text(r), "10 10");
  cube_free(r);
}

TEST(Orders, WeightsAndPartOrders) {
  set_part_table({2, 2});
  Held f(cover_of("11 01\n01 10\n01 01\n"));
  EXPECT_EQ((cube_weights(f)), (std::vector<int>{1 + 3 + 2, 3 + 1, 3 + 2}));
  EXPECT_EQ(take(order_c(f, Cmp::ascendingc)), "11 01\n01 01\n01 10\n@\n");
  EXPECT_EQ(take(order_copy(f, Cmp::descendingc)), "01 10\n01 01\n11 01\n@\n");
  Held c(cover_of("01 11\n"));
  // Cubes disjoint from 01 11 in part 0: none of them; in part 1: none.
  EXPECT_EQ(dsj_order_p(car(c), f), (std::vector<int>{0, 1}));
  EXPECT_EQ(order_p(car(c), f), (std::vector<int>{0, 1}));
}

bool always() { return true; }

TEST(Poll, AbandonedWorkLeavesNoObjectsBehind) {
  set_part_table({2, 2, 2});
  const int cubes = cube_inq_number(), cells = list_inq_number();
  {
    Held uni(cover_of("11 11 11\n"));
    Held c(cover_of("01 01 11\n10 11 01\n"));
    set_poll_hook(always);
    Obj r = dsj_cover(uni, c);
    EXPECT_TRUE(abandoned());
    take(r);
    take(expand(c, uni));
    take(reduce(c));
    take(reshape(c));
    take(merge_one_apart(c));
    set_poll_hook(nullptr);
    clear_abandon();
  }
  EXPECT_EQ(cube_inq_number(), cubes);
  EXPECT_EQ(list_inq_number(), cells);
}

}  // namespace
}  // namespace velquor::cube

namespace velquor::cube {
namespace {
using namespace testing;

TEST(Irredundant, DropsACubeThatTheOthersCoverTogether) {
  set_part_table({2, 2, 2});
  // x0 x1 + x0' x2 + x1 x2: the consensus term goes.
  Held f(cover_of("11 01 01\n01 01 11\n10 11 01\n"));
  EXPECT_EQ(take(irredundant(f)), "01 01 11\n10 11 01\n@\n");
  Held g(cover_of("01 11 11\n10 11 11\n"));
  EXPECT_EQ(take(irredundant(g)), "01 11 11\n10 11 11\n@\n");
}

TEST(Irredundant, DontCaresCountAndMultipleValuedParts) {
  set_part_table({3, 2});
  Held dc(cover_of("100 11\n"));
  replace(&DC_cover, dc.h);
  Held f(cover_of("110 01\n011 11\n"));
  EXPECT_EQ(take(irredundant(f)), "011 11\n@\n");
  clear(&DC_cover);
  Held c(cover_of("111 01\n"));
  Held parts(cover_of("100 11\n010 01\n001 11\n"));
  std::vector<const std::uint32_t*> u;
  for (Obj x = parts; x != 0; x = cdr(x)) u.push_back(words(car(x)));
  EXPECT_TRUE(cube_in_union(words(car(c)), u));
  u.pop_back();
  EXPECT_FALSE(cube_in_union(words(car(c)), u));
}

}  // namespace
}  // namespace velquor::cube
