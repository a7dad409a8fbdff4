// The containment, reduction and blocking tests against enumeration on random covers.
#include "synth/cube/flat_cover.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velquor::cube {
namespace {

// A xorshift generator with a fixed start, so a failing trial comes back on every run. The state
// must not be zero, because the shifts and xors would then give zero for ever; n must not be zero
// either, as it is a divisor.
struct Random {
  std::uint32_t s = 2463534242u;
  std::uint32_t next(std::uint32_t n) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s % n;
  }
};

// Position 0 is the top bit of the first word, so position 33 is bit 30 of the second.
bool bit(const Word* c, int p) { return (c[p / 32] >> (31 - p % 32)) & 1u; }

// Calls fn(point) for every point of the space (a position per part).
template <typename Fn>
void each_point(Fn fn) {
  std::vector<int> pt(static_cast<std::size_t>(Nof_parts), 0);
  for (;;) {
    fn(pt);
    // Counts up with carry, the first part fastest: with sizes 2 and 3, (1, 0) becomes (0, 1). A
    // carry out of the last part means that every point has been given.
    int i = 0;
    while (i < Nof_parts && ++pt[static_cast<std::size_t>(i)] == Part_sizes[i]) pt[static_cast<std::size_t>(i++)] = 0;
    if (i == Nof_parts) return;
  }
}

bool holds(const Word* c, const std::vector<int>& pt) {
  for (int i = 0; i < Nof_parts; ++i)
    if (!bit(c, Part_starts[i] + pt[static_cast<std::size_t>(i)])) return false;
  return true;
}

std::vector<Word> random_cube(Random& r, int clear_one_in) {
  std::vector<Word> c(static_cast<std::size_t>(Cube_words), 0);
  for (int i = 0; i < Nof_parts; ++i) {
    bool any = false;
    for (int j = 0; j < Part_sizes[i]; ++j) {
      const int p = Part_starts[i] + j;
      if (r.next(static_cast<std::uint32_t>(clear_one_in)) != 0) {
        c[static_cast<std::size_t>(p / 32)] |= 0x80000000u >> (p % 32);
        any = true;
      }
    }
    // An empty part would leave the cube without points, so one position is put back.
    if (!any) {
      const int p = Part_starts[i] + static_cast<int>(r.next(static_cast<std::uint32_t>(Part_sizes[i])));
      c[static_cast<std::size_t>(p / 32)] |= 0x80000000u >> (p % 32);
    }
  }
  return c;
}

TEST(FlatCover, ContainmentAndReductionAgreeWithEveryPoint) {
  Random r;
  // Two-valued parts, wide parts and a part across a word boundary.
  const std::vector<std::vector<std::int32_t>> tables = {{2, 2, 2, 2, 2}, {3, 2, 4, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 5}, {30, 7}};
  for (const auto& sizes : tables) {
    set_part_table(sizes);
    for (int trial = 0; trial < 100; ++trial) {
      const std::vector<Word> c = random_cube(r, 3);
      FlatCover others, dc;
      const int n = static_cast<int>(r.next(9)), m = static_cast<int>(r.next(3));
      // push has to copy the words, since the vector from random_cube is gone after the statement.
      for (int k = 0; k < n; ++k) others.push(random_cube(r, 2 + static_cast<int>(r.next(3))).data());
      for (int k = 0; k < m; ++k) dc.push(random_cube(r, 3).data());
      // By enumeration: whether c lies inside the union, and the smallest cube holding c's
      // points outside it.
      bool inside = true;
      std::vector<Word> hull(static_cast<std::size_t>(Cube_words), 0);
      each_point([&](const std::vector<int>& pt) {
        if (!holds(c.data(), pt)) return;
        bool covered = false;
        for (int k = 0; k < n && !covered; ++k) covered = holds(others.at(k), pt);
        for (int k = 0; k < m && !covered; ++k) covered = holds(dc.at(k), pt);
        if (covered) return;
        inside = false;
        for (int i = 0; i < Nof_parts; ++i) {
          const int p = Part_starts[i] + pt[static_cast<std::size_t>(i)];
          // Each point outside sets its position in every part; the union of these bits is the
          // smallest cube around the points.
          hull[static_cast<std::size_t>(p / 32)] |= 0x80000000u >> (p % 32);
        }
      });
      std::vector<const Word*> ptrs;
      for (int k = 0; k < n; ++k) ptrs.push_back(others.at(k));
      FlatRun run;
      EXPECT_EQ(covered_by(run, c.data(), others, -1, dc), inside) << trial;
      EXPECT_EQ(covered_by(run, c.data(), ptrs, dc), inside) << trial;
      std::vector<Word> out;
      reduce_cube(run, c.data(), ptrs, dc, out);
      // With c inside the union, hull is all zero, but out need only have an empty part, so the
      // words are not compared.
      if (inside)
        EXPECT_TRUE(raw::is_null(out.data())) << trial;
      else
        EXPECT_EQ(out, hull) << trial;
      // Built on a copy, because ptrs still points into the rows of others and blocking uses it
      // below.
      FlatCover all = others;
      all.w.insert(all.w.end(), dc.w.begin(), dc.w.end());
      FlatCover with_c = all;
      with_c.push(c.data());
      // The union with c is the whole space exactly when c's outside is, enumerated again.
      bool everything = true;
      each_point([&](const std::vector<int>& pt) {
        bool covered = false;
        for (int k = 0; k < with_c.n() && !covered; ++k) covered = holds(with_c.at(k), pt);
        everything = everything && covered;
      });
      EXPECT_EQ(tautology(run, with_c), everything) << trial;
      // Per cube the parts it misses c in, and the positions of those missing it in one part.
      std::vector<int> misses;
      std::vector<Word> blocked, want(static_cast<std::size_t>(Cube_words), 0);
      blocking(c.data(), ptrs, misses, blocked);
      for (int k = 0; k < n; ++k) {
        int missed = 0, where = -1;
        for (int i = 0; i < Nof_parts; ++i) {
          bool meet = false;
          for (int j = 0; j < Part_sizes[i]; ++j) meet = meet || (bit(c.data(), Part_starts[i] + j) && bit(others.at(k), Part_starts[i] + j));
          if (!meet) ++missed, where = i;
        }
        EXPECT_EQ(misses[static_cast<std::size_t>(k)], missed) << trial;
        if (missed == 1)
          for (int j = 0; j < Part_sizes[where]; ++j) {
            const int p = Part_starts[where] + j;
            // Setting one of these positions in c would make the two cubes meet: for c with 10 and
            // the other cube with 01 in that part, the second position is blocked.
            if (bit(others.at(k), p)) want[static_cast<std::size_t>(p / 32)] |= 0x80000000u >> (p % 32);
          }
      }
      EXPECT_EQ(blocked, want) << trial;
      // A stopped run makes tautology answer no even for the full space, so the comparisons above
      // count only if the budget lasted.
      EXPECT_FALSE(run.stop);
    }
  }
}

// The form that reads only c's open parts agrees with the full one, also on rows with an empty
// part and on cubes of many words.
TEST(FlatCover, BlockingOnOpenPartsAgrees) {
  Random r;
  const std::vector<std::vector<std::int32_t>> tables = {
      std::vector<std::int32_t>(40, 2), [] { std::vector<std::int32_t> t(37, 2); t.push_back(45); return t; }(),
      {2, 2, 3, 2, 70, 2, 5}, {1, 2, 1, 33}};
  for (const auto& sizes : tables) {
    set_part_table(sizes);
    for (int trial = 0; trial < 200; ++trial) {
      const std::vector<Word> c = random_cube(r, 2 + static_cast<int>(r.next(8)));
      FlatCover rows;
      const int n = 1 + static_cast<int>(r.next(30));
      for (int k = 0; k < n; ++k) {
        std::vector<Word> x = random_cube(r, 2 + static_cast<int>(r.next(4)));
        if (r.next(5) == 0) {  // an empty part
          const int i = static_cast<int>(r.next(static_cast<std::uint32_t>(Nof_parts)));
          for (int j = 0; j < Part_sizes[i]; ++j) {
            const int p = Part_starts[i] + j;
            x[static_cast<std::size_t>(p / 32)] &= ~(0x80000000u >> (p % 32));
          }
        }
        rows.push(x.data());
      }
      std::vector<const Word*> ptrs;
      for (int k = 0; k < n; ++k) ptrs.push_back(rows.at(k));
      std::vector<int> misses, misses_open;
      std::vector<Word> blocked, blocked_open;
      blocking(c.data(), ptrs, misses, blocked);
      // A part that is full in c meets every non-empty part, so a miss there can come only from an
      // empty part of a row. The rows that have one are therefore passed in separately.
      blocking(c.data(), ptrs, rows_with_empty_part(ptrs), misses_open, blocked_open);
      EXPECT_EQ(misses_open, misses) << trial;
      EXPECT_EQ(blocked_open, blocked) << trial;
    }
  }
}

TEST(FlatCover, ABudgetSpentAnswersNo) {
  set_part_table({2, 2});
  FlatRun run(0);
  FlatCover u;
  const Word full = 0xF0000000u;
  u.push(&full);
  // One unit of work overspends a budget of 0 and sets stop. The cover is the full cube, so the
  // true answer is yes, yet tautology must give no.
  run.work(1);
  EXPECT_TRUE(run.stop);
  EXPECT_FALSE(tautology(run, u));
}

}  // namespace
}  // namespace velquor::cube
