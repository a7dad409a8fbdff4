// A small conflict-driven clause-learning satisfiability solver for the complete test search:
// two watched literals, first-unique-implication-point learning, activity-ordered decisions
// with saved phases, and restarts on the Luby sequence. One solver answers one question; the
// instances are the fan-in and fan-out cones of one fault, so no clause is ever deleted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velquor::vectora {

// A literal is 2 * variable + 1 for the negated variable.
inline int pos_lit(int var) { return 2 * var; }
inline int neg_lit(int lit) { return lit ^ 1; }

class SatSolver {
 public:
  enum Result { kSatisfiable, kUnsatisfiable, kUndecided };

  // Forgets every variable and clause, keeping the memory for the next question.
  void reset();
  int new_var();
  int var_count() const { return static_cast<int>(value_.size()); }
  void add_clause(std::initializer_list<int> lits) { add_clause(lits.begin(), lits.size()); }
  void add_clause(const std::vector<int>& lits) { add_clause(lits.data(), lits.size()); }
  void add_clause(const int* lits, std::size_t count);
  // Searches until an answer or until `conflict_limit` conflicts have been met.
  Result solve(long conflict_limit);
  // The value of a variable in the last satisfying assignment.
  bool model(int var) const { return value_[static_cast<std::size_t>(var)] == 1; }

 private:
  struct Clause {
    uint32_t start, size;
  };
  int lit_value(int lit) const;  // 1 true, 0 false, -1 unassigned
  void assign(int lit, int reason);
  int propagate();               // a conflicting clause, or -1
  int analyze(int conflict, std::vector<int>& learnt);
  void backtrack(int level);
  int pick_branch();
  void bump(int var);
  void heap_up(int i);
  void heap_down(int i);
  void heap_push(int var);
  int heap_pop();

  std::vector<int> lits_;  // clause literals, end to end
  std::vector<Clause> clauses_;
  std::vector<std::vector<int>> watches_;  // per literal: clauses that watch its negation
  std::vector<int8_t> value_;             // per variable: -1, 0, 1
  std::vector<int8_t> phase_;
  std::vector<int> level_, reason_;
  std::vector<double> activity_;
  std::vector<int> heap_, heap_pos_;
  std::vector<uint8_t> seen_;
  std::vector<int> trail_, trail_lim_;
  std::vector<int> scratch_, learnt_;
  std::size_t qhead_ = 0;
  double bump_by_ = 1.0;
  bool broken_ = false;  // an empty clause was added
};

}  // namespace velquor::vectora
