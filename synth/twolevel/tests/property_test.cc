// Random small problems, checked point by point by the evaluator of problem_text.h.
#include <gtest/gtest.h>

#include <random>

#include "synth/cube/cube.h"
#include "synth/twolevel/tests/problem_text.h"

namespace velquor::twolevel {
namespace {
using namespace testing;

std::string random_problem(std::mt19937& rng, std::vector<int>* sizes_out) {
  std::uniform_int_distribution<int> inputs(1, 6), outputs(0, 3), count(0, 9), dc_count(0, 3);
  std::vector<int> sizes(static_cast<std::size_t>(inputs(rng)), 2);
  if (rng() % 4 == 0) sizes.push_back(3);  // a multiple-valued part
  if (const int m = outputs(rng)) sizes.push_back(m);
  std::string text = "#";
  for (int s : sizes) text += " " + std::to_string(s);
  text += "\n";
  auto cube = [&] {
    std::string c;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (i) c += ' ';
      std::string part;
      do {
        part.clear();
        for (int j = 0; j < sizes[i]; ++j) part += (rng() % 3 == 0) ? '0' : '1';
      } while (part.find('1') == std::string::npos && rng() % 8 != 0);
      c += part;
    }
    return c + "\n";
  };
  for (int n = count(rng); n > 0; --n) text += cube();
  text += "@\n";
  for (int n = dc_count(rng); n > 0; --n) text += cube();
  text += "@\n";
  for (int n = dc_count(rng); n > 0; --n) text += cube();  // an FB that the tools ignore
  text += "@\n";
  *sizes_out = sizes;
  return text;
}

void expect_valid_answer(const Problem& in, const Problem& ans, bool full_fb, const std::string& text) {
  ASSERT_EQ(ans.sizes, in.sizes) << text;
  ASSERT_EQ(ans.covers.size(), 3u);
  const auto& sizes = in.sizes;
  for_each_point(sizes, [&](const std::vector<int>& pt) {
    const bool on = in_cover(sizes, in.covers[0], pt);
    const bool dc = in_cover(sizes, in.covers[1], pt);
    const bool f = in_cover(sizes, ans.covers[0], pt);
    EXPECT_TRUE(!on || f || dc) << "on-set point lost\n" << text;
    EXPECT_TRUE(!f || on || dc) << "point outside on-set and don't-cares\n" << text;
    if (full_fb) {
      const bool fb = in_cover(sizes, ans.covers[2], pt);
      EXPECT_EQ(fb, !(on || dc)) << "off-set wrong\n" << text;
    }
  });
}

// Under the sanitizers every run costs ten times more; there the first fifth of the problems
// looks for memory faults, while the plain build proves the functions of all of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPropertyProblems = 600;
#else
constexpr int kPropertyProblems = 3000;
#endif

TEST(Property, PrimeKeepsTheFunctionAndGivesTheOffSet) {
  std::mt19937 rng(12345);
  for (int k = 0; k < kPropertyProblems; ++k) {
    std::vector<int> sizes;
    const std::string text = random_problem(rng, &sizes);
    Session s;
    const FilterRun r = run_problems(s, solve_problem, text);
    const auto in = parse_problems(text);
    const auto ans = parse_problems(r.out);
    ASSERT_EQ(ans.size(), 1u) << text << r.out;
    expect_valid_answer(in[0], ans[0], true, text);
    EXPECT_EQ(ans[0].covers[1], in[0].covers[1]) << "DC must pass through\n" << text;
    // No cube of the answer lies inside the others and the don't-cares.
    const auto& f = ans[0].covers[0];
    for (std::size_t k = 0; k < f.size(); ++k) {
      bool needed = false;
      for_each_point(sizes, [&](const std::vector<int>& pt) {
        if (needed || !holds(sizes, f[k], pt) || in_cover(sizes, in[0].covers[1], pt)) return;
        bool other = false;
        for (std::size_t j = 0; j < f.size() && !other; ++j) other = j != k && holds(sizes, f[j], pt);
        needed = !other;
      });
      EXPECT_TRUE(needed) << "redundant cube " << f[k] << "\n" << text << r.out;
    }
    EXPECT_EQ(cube::cube_inq_number(), 0) << text;
    EXPECT_EQ(cube::list_inq_number(), 0) << text;
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(Property, NegateAnswersTheExactComplement) {
  std::mt19937 rng(777);
  for (int k = 0; k < 3000; ++k) {
    std::vector<int> sizes;
    const std::string text = random_problem(rng, &sizes);
    Session s;
    s.name = "negate";
    const FilterRun r = run_problems(s, negate_problem, text);
    const auto in = parse_problems(text);
    const auto ans = parse_problems(r.out);
    ASSERT_EQ(ans.size(), 1u) << text << r.out;
    expect_valid_answer(in[0], ans[0], true, text);
    EXPECT_EQ(ans[0].covers[1], in[0].covers[1]) << text;
    EXPECT_EQ(cube::cube_inq_number(), 0) << text;
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(Property, PrimeNeverGivesMoreCubesThanTheMergedInputOnSmallProblems) {
  // Not a promise of the algorithm in general, but a cheap alarm on random small problems: the
  // answer is at most the number of on-set cubes.
  std::mt19937 rng(99);
  int worse = 0;
  for (int k = 0; k < 300; ++k) {
    std::vector<int> sizes;
    const std::string text = random_problem(rng, &sizes);
    Session s;
    const FilterRun r = run_problems(s, solve_problem, text);
    const auto in = parse_problems(text);
    const auto ans = parse_problems(r.out);
    if (ans[0].covers[0].size() > in[0].covers[0].size() + in[0].covers[1].size()) ++worse;
  }
  EXPECT_EQ(worse, 0);
}

}  // namespace
}  // namespace velquor::twolevel
