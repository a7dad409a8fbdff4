// The satisfiability solver of the complete test search against exhaustive enumeration on
// random small formulas, and its model checked clause by clause.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "test/vectora/sat_solver.h"

namespace velquor::vectora {
namespace {

// A literal is twice its variable, plus 1 when negated: literal 5 is "not variable 2" and holds
// when bit 2 of the assignment is 0. An empty clause is never satisfied, an empty formula always
// is.
bool satisfied(const std::vector<std::vector<int>>& cnf, uint32_t assignment) {
  for (const auto& clause : cnf) {
    bool any = false;
    for (int lit : clause) any = any || (((assignment >> (lit >> 1)) & 1) != static_cast<uint32_t>(lit & 1));
    if (!any) return false;
  }
  return true;
}

TEST(SatSolver, AgreesWithEnumerationOnRandomFormulas) {
  std::mt19937 random(7);
  constexpr int kVars = 12;
  int sat_count = 0, unsat_count = 0;
  for (int round = 0; round < 400; ++round) {
    // From 10 to 69 clauses over 12 variables, so that the rounds cover both loose and
    // overconstrained formulas.
    const int clauses = 10 + round % 60;
    std::vector<std::vector<int>> cnf;
    SatSolver solver;
    for (int v = 0; v < kVars; ++v) solver.new_var();
    for (int c = 0; c < clauses; ++c) {
      std::vector<int> clause;
      const int width = 2 + static_cast<int>(random() % 2);
      // Literals are drawn independently, so a clause may repeat one or hold both signs of a
      // variable, and add_clause has to cope with that.
      for (int k = 0; k < width; ++k) clause.push_back(static_cast<int>(random() % (2 * kVars)));
      cnf.push_back(clause);
      solver.add_clause(clause);
    }
    bool expected = false;
    // At most 4096 assignments, stopping at the first that satisfies the formula.
    for (uint32_t a = 0; a < (1u << kVars) && !expected; ++a) expected = satisfied(cnf, a);
    const SatSolver::Result r = solver.solve(1000000);
    ASSERT_NE(r, SatSolver::kUndecided);
    ASSERT_EQ(r == SatSolver::kSatisfiable, expected) << "round " << round;
    if (!expected) {
      ++unsat_count;
      continue;
    }
    ++sat_count;
    // Packed in the bit order satisfied reads, variable v at bit v.
    uint32_t model = 0;
    for (int v = 0; v < kVars; ++v) model |= solver.model(v) ? 1u << v : 0;
    EXPECT_TRUE(satisfied(cnf, model)) << "round " << round;
  }
  // Guards against a one-sided sample, in which a solver that gives one fixed answer could pass.
  EXPECT_GT(sat_count, 50);
  EXPECT_GT(unsat_count, 50);
}

TEST(SatSolver, PigeonholeIsUnsatisfiableAndALimitLeavesItUndecided) {
  // Six pigeons in five holes.
  auto build = [](SatSolver& s) {
    int var[6][5];
    for (auto& row : var) {
      for (int& v : row) v = s.new_var();
    }
    // Each pigeon sits in some hole: 6 clauses of 5 literals. The loops below add 15 pairs for
    // each of 5 holes, 75 clauses that forbid sharing.
    for (auto& row : var) {
      std::vector<int> some;
      for (int v : row) some.push_back(pos_lit(v));
      s.add_clause(some);
    }
    for (int h = 0; h < 5; ++h) {
      for (int p = 0; p < 6; ++p) {
        for (int q = p + 1; q < 6; ++q) s.add_clause({neg_lit(pos_lit(var[p][h])), neg_lit(pos_lit(var[q][h]))});
      }
    }
  };
  // Separate solvers, so the full proof owes nothing to the work of the limited one.
  SatSolver limited;
  build(limited);
  EXPECT_EQ(limited.solve(3), SatSolver::kUndecided);
  SatSolver full;
  build(full);
  EXPECT_EQ(full.solve(1000000), SatSolver::kUnsatisfiable);
}

}  // namespace
}  // namespace velquor::vectora
