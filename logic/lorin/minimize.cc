#include "logic/lorin/minimize.h"

#include <utility>

namespace velquor::lorin {
namespace {

uint32_t input_mask(int n) { return n >= 32 ? kAllOnes : bit(n) - 1; }

// The cubes kept so far, indexed per variable by what they hold there (absent, negative,
// positive), as bit sets over the kept cubes: the cubes that can contain q are those that, at
// every variable, are absent or hold q's literal.
class ContainIndex {
 public:
  explicit ContainIndex(int n) : n_(n), sets_(static_cast<size_t>(3 * n)) {}

  void insert(const Cube& q) {
    if (count_ % 64 == 0)
      for (auto& s : sets_) s.push_back(0);
    const size_t word = count_ / 64;
    const uint64_t mask = uint64_t{1} << (count_ % 64);
    for (int v = 0; v < n_; ++v) sets_[static_cast<size_t>(3 * v + branch(q, v))][word] |= mask;
    ++count_;
  }

  bool contains(const Cube& q) const {
    const size_t words = (count_ + 63) / 64;
    size_t low = 0, high = words;  // the words that may still hold a candidate
    scratch_.assign(words, ~uint64_t{0});
    if (count_ % 64 != 0) scratch_[words - 1] = (uint64_t{1} << (count_ % 64)) - 1;
    for (int v = 0; v < n_ && low < high; ++v) {
      const int k = branch(q, v);
      const auto& absent = sets_[static_cast<size_t>(3 * v)];
      const auto& same = sets_[static_cast<size_t>(3 * v + k)];
      for (size_t w = low; w < high; ++w) scratch_[w] &= k == 0 ? absent[w] : (absent[w] | same[w]);
      while (low < high && scratch_[low] == 0) ++low;
      while (high > low && scratch_[high - 1] == 0) --high;
    }
    return low < high;
  }

 private:
  static int branch(const Cube& q, int v) {
    const bool p = q.l0 & bit(v), m = q.l1 & bit(v);
    return p == m ? (p ? 2 : 1) : 0;
  }

  int n_;
  size_t count_ = 0;
  std::vector<std::vector<uint64_t>> sets_;  // 3 per variable: absent, negative, positive
  mutable std::vector<uint64_t> scratch_;
};

// After the sort by decreasing size only a later cube can lie in an earlier one; a cube that
// lies in a removed one lies in the cube that removed it, so the kept cubes decide.
void contain_c(Cover& c, int n) {
  sort_c(c, n);
  if (c.size() < 2) return;
  Cover kept;
  kept.reserve(c.size());
  if (c.size() <= 16) {
    for (const Cube& q : c) {
      bool covered = false;
      for (const Cube& k : kept) covered = covered || cube_contains(k, q);
      if (!covered) kept.push_back(q);
    }
  } else {
    ContainIndex index(n);
    for (const Cube& q : c) {
      if (index.contains(q)) continue;
      index.insert(q);
      kept.push_back(q);
    }
  }
  c = std::move(kept);
}

void expand_cube(Cube& q, const Cover& off, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (!((q.literals() >> i) & 1)) continue;
    const Cube saved = q;
    q.l0 &= ~bit(i);
    q.l1 |= bit(i);
    for (const Cube& o : off)
      if (cubes_meet(q, o)) {
        q = saved;
        break;
      }
  }
}

}  // namespace

bool merge_c(Cover& c, int n) {
  sort_c(c, n);
  const uint32_t inputs = input_mask(n);
  bool changed = false;
  for (size_t i = 0; i < c.size(); ++i) {
    for (size_t j = i + 1; j < c.size();) {
      Cube& a = c[i];
      Cube& b = c[j];
      const uint32_t lit_a = a.literals(), lit_b = b.literals();
      const uint32_t conflict = lit_a & lit_b & (a.l0 ^ b.l0);
      const uint32_t open = ~lit_a & lit_b;   // a absent, b a literal
      const uint32_t other = lit_a & ~lit_b;  // a a literal, b absent
      const bool one_conflict = (conflict & inputs) != 0 && __builtin_popcount(conflict) == 1;
      if (conflict == 0 && other == 0) {
        c.erase(c.begin() + static_cast<long>(j));
        continue;
      }
      if (open == 0 && other == 0 && one_conflict) {
        a.l0 &= ~conflict;
        a.l1 |= conflict;
        c.erase(c.begin() + static_cast<long>(j));
        changed = true;
        continue;
      }
      if (other == 0 && one_conflict) {
        b.l0 &= ~conflict;
        b.l1 |= conflict;
        changed = true;
      }
      ++j;
    }
  }
  return changed;
}

bool tautology_c(Cover c, int n) {
  if (c.empty()) return false;
  if (c.size() == 1) return c[0].universal();
  for (const Cube& q : c)
    if (q.universal()) return true;
  // A variable that is the same literal in every cube leaves a point uncovered.
  uint32_t all_pos = input_mask(n), all_neg = input_mask(n);
  for (const Cube& q : c) {
    const uint32_t lit = q.literals();
    all_pos &= lit & q.l0;
    all_neg &= lit & ~q.l0;
  }
  if (all_pos | all_neg) return false;
  const int x = select_bit(c, n);
  Cover neg, pos;
  partition_bit(c, neg, pos, x);
  if (!tautology_c(std::move(neg), n)) return false;
  return tautology_c(std::move(pos), n);
}

void irredundant_c(Cover& c, int n) {
  if (c.size() < 2) return;
  Cover copy(c.rbegin(), c.rend());
  std::vector<char> redundant(copy.size(), 0);
  for (size_t i = 0; i < copy.size(); ++i) {
    const Cube& q = copy[i];
    const uint32_t free_bits = q.l0 ^ q.l1;
    Cover rest;
    for (size_t j = 0; j < copy.size(); ++j) {
      if (j == i || redundant[j] || !cubes_meet(copy[j], q)) continue;
      const Cube& d = copy[j];
      rest.push_back(Cube{d.l0 & free_bits, d.l1 | ~free_bits, 0});
    }
    if (tautology_c(std::move(rest), n)) redundant[i] = 1;
  }
  c.clear();
  for (size_t i = 0; i < copy.size(); ++i)
    if (!redundant[i]) c.push_back(Cube{copy[i].l0, copy[i].l1, 0});
}

void minimize(Cover& c, const Cover* off, MinMode mode, int n) {
  if (c.empty()) return;
  contain_c(c, n);
  if (mode == MinMode::kContain) return;
  if (off == nullptr) {
    while (merge_c(c, n)) {
    }
  } else {
    for (Cube& q : c) expand_cube(q, *off, n);
    contain_c(c, n);
  }
  irredundant_c(c, n);
}

}  // namespace velquor::lorin
