/*
 * Decides whether a set of clauses can be satisfied by alternating between deduction and guessing.
 * The solve loop lets propagate draw forced values; a conflict goes to analyze, whose learned
 * clause sets how far backtrack undoes and which value follows, and without a conflict pick_branch
 * opens a new level. The trail, in order of assignment, ties these together: qhead_ marks how far
 * it has been propagated and trail_lim_ where each level starts. Variables must exist before
 * clauses use them, and clauses go in before solve, since a satisfiable answer leaves its
 * decisions standing for model.
 */
#include "test/vectora/sat_solver.h"

#include <algorithm>
#include <utility>

namespace velquor::vectora {

namespace {

int var_of(int lit) { return lit >> 1; }

// The Luby sequence 1 1 2 1 1 2 4 ...: restart intervals that grow without bound.
long luby(long i) {
  long size = 1, seq = 0;
  while (size < i + 1) {
    ++seq;
    size = 2 * size + 1;
  }
  long x = 1;
  // A block of size places is two half-sized blocks followed by 2^seq. When i is that last place
  // the answer is known, otherwise i is reduced into a half. For i = 5: size 7, seq 2; then size
  // 3, seq 1, i = 2, which is the last place, so the result is 2.
  while (size - 1 != i) {
    size = (size - 1) >> 1;
    --seq;
    i %= size;
  }
  for (; seq > 0; --seq) x *= 2;
  return x;
}

}  // namespace

void SatSolver::reset() {
  // Must run before value_ is cleared, because its size tells how many lists were in use.
  for (std::size_t i = 0; i < 2 * value_.size() && i < watches_.size(); ++i) watches_[i].clear();
  lits_.clear();
  clauses_.clear();
  value_.clear();
  phase_.clear();
  level_.clear();
  reason_.clear();
  activity_.clear();
  heap_.clear();
  heap_pos_.clear();
  seen_.clear();
  trail_.clear();
  trail_lim_.clear();
  qhead_ = 0;
  bump_by_ = 1.0;
  broken_ = false;
}

int SatSolver::new_var() {
  const int v = var_count();
  value_.push_back(-1);
  phase_.push_back(0);
  level_.push_back(0);
  reason_.push_back(-1);
  activity_.push_back(0.0);
  seen_.push_back(0);
  heap_pos_.push_back(-1);
  // Watch lists of earlier questions stay allocated (cleared) for reuse.
  while (watches_.size() < 2 * value_.size()) watches_.emplace_back();
  // Comes last because heap_up reads the activity and writes the heap position of the new
  // variable.
  heap_push(v);
  return v;
}

int SatSolver::lit_value(int lit) const {
  const int v = value_[static_cast<std::size_t>(var_of(lit))];
  // The low bit flips the variable's value: with variable 3 true, literal 6 gives 1 and literal 7
  // gives 0.
  return v < 0 ? -1 : v ^ (lit & 1);
}

void SatSolver::assign(int lit, int reason) {
  const auto v = static_cast<std::size_t>(var_of(lit));
  value_[v] = static_cast<int8_t>((lit & 1) ^ 1);
  // The number of open decisions is the level, so facts assigned before any decision get level 0.
  level_[v] = static_cast<int>(trail_lim_.size());
  reason_[v] = reason;
  trail_.push_back(lit);
}

void SatSolver::add_clause(const int* given, std::size_t count) {
  if (broken_) return;
  std::vector<int>& lits = scratch_;
  lits.assign(given, given + count);
  // Sorted, so that repeats and complementary pairs sit side by side. Most clauses are the two
  // to four literals of a gate, which insertion sorts quickest.
  if (count <= 8) {
    for (std::size_t i = 1; i < count; ++i) {
      const int x = lits[i];
      std::size_t j = i;
      for (; j > 0 && lits[j - 1] > x; --j) lits[j] = lits[j - 1];
      lits[j] = x;
    }
  } else {
    std::sort(lits.begin(), lits.end());
  }
  // A repeated literal must go, or {a, a} would be watched twice on one literal instead of being
  // treated as a unit clause.
  lits.erase(std::unique(lits.begin(), lits.end()), lits.end());
  for (std::size_t i = 1; i < lits.size(); ++i) {
    if (lits[i] == neg_lit(lits[i - 1])) return;  // always true
  }
  if (lits.empty()) {
    broken_ = true;
    return;
  }
  // A single literal cannot fill two watches, so it becomes a fact on the trail; if it is already
  // false, the clauses contradict each other.
  if (lits.size() == 1) {
    const int v = lit_value(lits[0]);
    if (v == 0) broken_ = true;
    else if (v < 0) assign(lits[0], -1);
    return;
  }
  const int index = static_cast<int>(clauses_.size());
  clauses_.push_back({static_cast<uint32_t>(lits_.size()), static_cast<uint32_t>(lits.size())});
  for (int l : lits) lits_.push_back(l);
  // The first two literals are the watched ones, and the clause is filed under each of them.
  // propagate opens the list of a literal when it turns false.
  watches_[static_cast<std::size_t>(lits[0])].push_back(index);
  watches_[static_cast<std::size_t>(lits[1])].push_back(index);
}

int SatSolver::propagate() {
  while (qhead_ < trail_.size()) {
    const int falsified = neg_lit(trail_[qhead_++]);
    std::vector<int>& ws = watches_[static_cast<std::size_t>(falsified)];
    // The list is compacted in place: i reads, j writes, and a clause that moves to another list
    // is simply not written back.
    std::size_t i = 0, j = 0;
    while (i < ws.size()) {
      const int c = ws[i++];
      const Clause& cl = clauses_[static_cast<std::size_t>(c)];
      int* l = &lits_[cl.start];
      // Puts the false watch in slot 1, so that an implied literal stands in slot 0, where analyze
      // expects it.
      if (l[0] == falsified) std::swap(l[0], l[1]);
      if (lit_value(l[0]) == 1) {
        ws[j++] = c;
        continue;
      }
      bool moved = false;
      for (uint32_t k = 2; k < cl.size; ++k) {
        if (lit_value(l[k]) != 0) {
          std::swap(l[1], l[k]);
          // Cannot be the list being walked, since the new watch is not false while falsified is.
          watches_[static_cast<std::size_t>(l[1])].push_back(c);
          moved = true;
          break;
        }
      }
      if (moved) continue;
      ws[j++] = c;
      // The other literals are all false here, so slot 0 either completes a conflict or is forced
      // true.
      if (lit_value(l[0]) == 0) {
        while (i < ws.size()) ws[j++] = ws[i++];
        ws.resize(j);
        // Ends propagation; the backtrack that follows a conflict sets qhead_ back to a valid
        // place.
        qhead_ = trail_.size();
        return c;
      }
      assign(l[0], c);
    }
    ws.resize(j);
  }
  return -1;
}

// Resolves the conflict backwards along the trail until one literal of the current level remains.
// Needs at least one open decision. Returns the level to go back to, with the asserting literal in
// learnt[0].
int SatSolver::analyze(int conflict, std::vector<int>& learnt) {
  learnt.assign(1, 0);
  const int current = static_cast<int>(trail_lim_.size());
  int counter = 0, p = -1;
  std::size_t idx = trail_.size();
  int c = conflict;
  do {
    const Clause& cl = clauses_[static_cast<std::size_t>(c)];
    // In a reason clause slot 0 is p itself, which is being resolved away, so only the conflict
    // clause is read from slot 0.
    for (uint32_t k = p < 0 ? 0 : 1; k < cl.size; ++k) {
      const int q = lits_[cl.start + k];
      const auto v = static_cast<std::size_t>(var_of(q));
      // Literals false at level 0 can never become true again, so the learned clause does without
      // them.
      if (seen_[v] || level_[v] == 0) continue;
      seen_[v] = 1;
      bump(static_cast<int>(v));
      if (level_[v] == current) ++counter;
      else learnt.push_back(q);
    }
    do --idx;
    while (!seen_[static_cast<std::size_t>(var_of(trail_[idx]))]);
    p = trail_[idx];
    // This is -1 for a decision, but a decision is the first entry of its level, so counter has
    // reached 0 by then and the loop ends.
    c = reason_[static_cast<std::size_t>(var_of(p))];
    seen_[static_cast<std::size_t>(var_of(p))] = 0;
    --counter;
  } while (counter > 0);
  learnt[0] = neg_lit(p);
  int back = 0;
  // Moves the literal with the highest level to slot 1 to be watched. With levels 2, 5, 3 the
  // result is 5, and that literal is among the first to be unassigned on a later backtrack.
  for (std::size_t k = 1; k < learnt.size(); ++k) {
    const int lv = level_[static_cast<std::size_t>(var_of(learnt[k]))];
    if (lv > back) {
      back = lv;
      std::swap(learnt[1], learnt[k]);
    }
  }
  for (std::size_t k = 1; k < learnt.size(); ++k) seen_[static_cast<std::size_t>(var_of(learnt[k]))] = 0;
  return back;
}

void SatSolver::backtrack(int level) {
  if (static_cast<int>(trail_lim_.size()) <= level) return;
  const std::size_t keep = static_cast<std::size_t>(trail_lim_[static_cast<std::size_t>(level)]);
  for (std::size_t i = trail_.size(); i-- > keep;) {
    const auto v = static_cast<std::size_t>(var_of(trail_[i]));
    phase_[v] = value_[v];
    value_[v] = -1;
    reason_[v] = -1;
    // Only variables that pick_branch took out are missing from the heap; pushing the others would
    // enter them twice.
    if (heap_pos_[v] < 0) heap_push(static_cast<int>(v));
  }
  trail_.resize(keep);
  trail_lim_.resize(static_cast<std::size_t>(level));
  // Everything kept was fully propagated before the next decision was made.
  qhead_ = keep;
}

// Assigned variables may linger in the heap and are dropped here. Since backtrack puts unassigned
// ones back, an empty heap means that every variable has a value.
int SatSolver::pick_branch() {
  while (!heap_.empty()) {
    const int v = heap_pop();
    if (value_[static_cast<std::size_t>(v)] < 0) return v;
  }
  return -1;
}

void SatSolver::bump(int var) {
  double& a = activity_[static_cast<std::size_t>(var)];
  a += bump_by_;
  // Scaling all activities and the increment by one factor keeps them from overflowing without
  // upsetting the heap order.
  if (a > 1e100) {
    for (double& x : activity_) x *= 1e-100;
    bump_by_ *= 1e-100;
  }
  const int pos = heap_pos_[static_cast<std::size_t>(var)];
  if (pos >= 0) heap_up(pos);
}

void SatSolver::heap_up(int i) {
  const int v = heap_[static_cast<std::size_t>(i)];
  const double a = activity_[static_cast<std::size_t>(v)];
  while (i > 0) {
    const int parent = (i - 1) / 2;
    const int pv = heap_[static_cast<std::size_t>(parent)];
    if (activity_[static_cast<std::size_t>(pv)] >= a) break;
    heap_[static_cast<std::size_t>(i)] = pv;
    heap_pos_[static_cast<std::size_t>(pv)] = i;
    i = parent;
  }
  heap_[static_cast<std::size_t>(i)] = v;
  heap_pos_[static_cast<std::size_t>(v)] = i;
}

void SatSolver::heap_down(int i) {
  const int n = static_cast<int>(heap_.size());
  const int v = heap_[static_cast<std::size_t>(i)];
  const double a = activity_[static_cast<std::size_t>(v)];
  for (;;) {
    int child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && activity_[static_cast<std::size_t>(heap_[static_cast<std::size_t>(child + 1)])] >
                             activity_[static_cast<std::size_t>(heap_[static_cast<std::size_t>(child)])])
      ++child;
    const int cv = heap_[static_cast<std::size_t>(child)];
    if (activity_[static_cast<std::size_t>(cv)] <= a) break;
    heap_[static_cast<std::size_t>(i)] = cv;
    heap_pos_[static_cast<std::size_t>(cv)] = i;
    i = child;
  }
  heap_[static_cast<std::size_t>(i)] = v;
  heap_pos_[static_cast<std::size_t>(v)] = i;
}

void SatSolver::heap_push(int var) {
  heap_.push_back(var);
  heap_up(static_cast<int>(heap_.size()) - 1);
}

int SatSolver::heap_pop() {
  const int top = heap_[0];
  // Marked as absent first, which also covers a heap of one, where top and last are the same
  // variable.
  heap_pos_[static_cast<std::size_t>(top)] = -1;
  const int last = heap_.back();
  heap_.pop_back();
  if (!heap_.empty()) {
    heap_[0] = last;
    heap_pos_[static_cast<std::size_t>(last)] = 0;
    heap_down(0);
  }
  return top;
}

SatSolver::Result SatSolver::solve(long conflict_limit) {
  if (broken_) return kUnsatisfiable;
  long conflicts = 0, restarts = 0, until_restart = 64 * luby(0);
  std::vector<int>& learnt = learnt_;
  for (;;) {
    const int conflict = propagate();
    if (conflict >= 0) {
      // A conflict without decisions refutes the clauses themselves, and broken_ makes later calls
      // answer at once.
      if (trail_lim_.empty()) {
        broken_ = true;
        return kUnsatisfiable;
      }
      ++conflicts;
      const int back = analyze(conflict, learnt);
      backtrack(back);
      // With one literal analyze returned level 0, so this is a lasting fact that needs no reason
      // clause.
      if (learnt.size() == 1) {
        assign(learnt[0], -1);
      } else {
        const int index = static_cast<int>(clauses_.size());
        clauses_.push_back({static_cast<uint32_t>(lits_.size()), static_cast<uint32_t>(learnt.size())});
        lits_.insert(lits_.end(), learnt.begin(), learnt.end());
        watches_[static_cast<std::size_t>(learnt[0])].push_back(index);
        watches_[static_cast<std::size_t>(learnt[1])].push_back(index);
        assign(learnt[0], index);
      }
      // Raising the increment favours recent conflicts just as shrinking every activity by 5
      // percent would, without touching them all.
      bump_by_ *= 1.0 / 0.95;
      // Tested once the learned clause is stored, so a further solve call continues with what was
      // learned.
      if (conflicts >= conflict_limit) {
        backtrack(0);
        return kUndecided;
      }
      if (--until_restart <= 0) {
        backtrack(0);
        until_restart = 64 * luby(++restarts);
      }
      continue;
    }
    const int v = pick_branch();
    if (v < 0) return kSatisfiable;
    // Recorded before the decision is assigned, so that undoing this level removes the decision
    // too.
    trail_lim_.push_back(static_cast<int>(trail_.size()));
    assign(2 * v + (phase_[static_cast<std::size_t>(v)] == 1 ? 0 : 1), -1);
  }
}

}  // namespace velquor::vectora
