// The improvement loop on random small problems, checked point by point, and on covers whose
// best answers are known.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "synth/cube/algorithms.h"
#include "synth/cube/poll.h"
#include "synth/cube/tests/cube_fixture.h"

namespace velquor::cube {
namespace {
using namespace testing;

void each_point(const std::vector<int>& sizes, const std::function<void(const std::vector<int>&)>& fn) {
  std::vector<int> pt(sizes.size(), 0);
  for (;;) {
    fn(pt);
    std::size_t i = 0;
    while (i < pt.size() && ++pt[i] == sizes[i]) pt[i++] = 0;
    if (i == pt.size()) return;
  }
}

bool holds(Obj cube, const std::vector<int>& pt) {
  for (std::size_t i = 0; i < pt.size(); ++i)
    if (!posit_get(cube, static_cast<int>(i), pt[i])) return false;
  return true;
}

bool in(Obj cover, const std::vector<int>& pt) {
  for (Obj x = cover; x != 0; x = cdr(x))
    if (holds(car(x), pt)) return true;
  return false;
}

std::string point_cube(const std::vector<int>& sizes, const std::vector<int>& pt) {
  std::string s;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i) s += ' ';
    for (int j = 0; j < sizes[i]; ++j) s += j == pt[i] ? '1' : '0';
  }
  return s + "\n";
}

struct Problem {
  std::vector<int> sizes;
  std::string on, dc, off;  // cube lines; the off-set as single points
};

Problem random_problem(std::mt19937& rng) {
  Problem p;
  const int inputs = 1 + static_cast<int>(rng() % 6);
  p.sizes.assign(static_cast<std::size_t>(inputs), 2);
  if (rng() % 4 == 0) p.sizes.push_back(3);
  p.sizes.push_back(1 + static_cast<int>(rng() % 4));
  auto cube = [&] {
    std::string c;
    for (std::size_t i = 0; i < p.sizes.size(); ++i) {
      if (i) c += ' ';
      std::string part;
      do {
        part.clear();
        for (int j = 0; j < p.sizes[i]; ++j) part += rng() % 3 == 0 ? '0' : '1';
      } while (part.find('1') == std::string::npos && rng() % 8 != 0);
      c += part;
    }
    return c + "\n";
  };
  for (int n = static_cast<int>(rng() % 14); n > 0; --n) p.on += cube();
  for (int n = static_cast<int>(rng() % 4); n > 0; --n) p.dc += cube();
  return p;
}

// Checks `answer` against the problem's covers point by point.
void expect_same_function(const std::vector<int>& sizes, Obj on, Obj dc, Obj answer, const std::string& what) {
  each_point(sizes, [&](const std::vector<int>& pt) {
    const bool f = in(on, pt), d = in(dc, pt), a = in(answer, pt);
    EXPECT_TRUE(!f || a || d) << "on-set point lost\n" << what;
    EXPECT_TRUE(!a || f || d) << "point outside the on-set and don't-cares\n" << what;
  });
}

// The off-set of a problem, one cube per point outside the on-set and the don't-cares.
std::string off_set_text(const std::vector<int>& sizes, Obj on, Obj dc) {
  std::string off;
  each_point(sizes, [&](const std::vector<int>& pt) {
    if (!in(on, pt) && !in(dc, pt)) off += point_cube(sizes, pt);
  });
  return off;
}

int nonnull_cubes(Obj cover) {
  int n = 0;
  for (Obj x = cover; x != 0; x = cdr(x)) n += cube_is_null(car(x)) ? 0 : 1;
  return n;
}

TEST(Improve, RandomProblemsKeepTheFunctionAndNeverGrow) {
  std::mt19937 rng(2026);
  const int cubes = cube_inq_number(), cells = list_inq_number();
  for (int k = 0; k < 1500; ++k) {
    Problem p = random_problem(rng);
    set_part_table(p.sizes);
    Held on(cover_of(p.on)), dc(cover_of(p.dc));
    Held r(cover_of(off_set_text(p.sizes, on, dc)));
    replace(&DC_cover, dc.h);
    // A tiny budget stops the loop early: the answer must still be complete.
    for (long budget : {1L, 40L, 100000000L}) {
      const std::string what = "budget " + std::to_string(budget) + "\n" + p.on + "@\n" + p.dc + "@\n";
      Held a(improve_cover(on, dc, r, budget));
      expect_same_function(p.sizes, on, dc, a, what);
      EXPECT_LE(cover_nof_cubes(a), nonnull_cubes(on)) << what;
      // Never more literals than the start when no cube was saved.
      if (cover_nof_cubes(a) == nonnull_cubes(on)) {
        EXPECT_LE(cover_literals(a), cover_literals(on)) << what;
      }
    }
    clear(&DC_cover);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(cube_inq_number(), cubes);
  EXPECT_EQ(list_inq_number(), cells);
}

int g_calls = 0;
int g_stop_after = 0;
bool stop_later() { return ++g_calls > g_stop_after; }

TEST(Improve, AbandonedByThePollStillGivesACompleteCover) {
  std::mt19937 rng(31);
  const int cubes = cube_inq_number(), cells = list_inq_number();
  for (int k = 0; k < 300; ++k) {
    Problem p = random_problem(rng);
    set_part_table(p.sizes);
    Held on(cover_of(p.on)), dc(cover_of(p.dc));
    Held r(cover_of(off_set_text(p.sizes, on, dc)));
    g_calls = 0;
    g_stop_after = k % 5;
    set_poll_hook(stop_later);
    Held a(improve_cover(on, dc, r, 100000000L));
    set_poll_hook(nullptr);
    clear_abandon();
    expect_same_function(p.sizes, on, dc, a, p.on + "@\n" + p.dc + "@\n");
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(cube_inq_number(), cubes);
  EXPECT_EQ(list_inq_number(), cells);
}

// The off-set of a cover over binary parts and one output, as points.
Obj off_points(const std::vector<int>& sizes, Obj on) {
  std::string off;
  each_point(sizes, [&](const std::vector<int>& pt) {
    if (!in(on, pt)) off += point_cube(sizes, pt);
  });
  return cover_of(off);
}

TEST(Improve, KnownMinimumCovers) {
  struct Case {
    std::vector<int> sizes;
    std::string on;
    int cubes;
    long literals;
  };
  const Case cases[] = {
      // x0 x1 + x0' x2 + x1 x2: the consensus term goes.
      {{2, 2, 2, 1}, "01 01 11 1\n10 11 01 1\n11 01 01 1\n", 2, 4},
      // The cyclic function of three inputs given by all six of its primes: three suffice.
      {{2, 2, 2, 1},
       "10 10 11 1\n11 10 01 1\n01 11 01 1\n01 01 11 1\n11 01 10 1\n10 11 10 1\n", 3, 6},
      // Minterms of x0 + x1 x2 as single points.
      {{2, 2, 2, 1}, "01 10 10 1\n01 10 01 1\n01 01 10 1\n01 01 01 1\n10 01 01 1\n", 2, 3},
      // Two outputs sharing a term: x0 x1 feeds both, x0' x1' only the second.
      {{2, 2, 2}, "01 01 10\n01 01 01\n10 10 01\n", 2, 4},
      // A multiple-valued part: values 0 and 1 of the first part join.
      {{3, 2, 1}, "100 01 1\n010 01 1\n001 10 1\n", 2, 4},
  };
  for (const Case& c : cases) {
    set_part_table(c.sizes);
    Held on(cover_of(c.on));
    Held r(off_points(c.sizes, on));
    Held a(improve_cover(on, 0, r, 100000000L));
    expect_same_function(c.sizes, on, 0, a, c.on);
    EXPECT_EQ(cover_nof_cubes(a), c.cubes) << c.on << text_of(a);
    EXPECT_EQ(cover_literals(a), c.literals) << c.on << text_of(a);
  }
}

}  // namespace
}  // namespace velquor::cube
