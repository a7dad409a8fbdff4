/*
 * Implements the cube and cover operations on bit masks that the set computations build on.
 * Products, unions and complements return new covers and leave duplicates and contained cubes in
 * place, so callers minimize where size matters. The complement splits a cover on one variable,
 * solves both halves and joins them again. Cube order is part of each result.
 */
#include "logic/lorin/cube.h"

#include <algorithm>

#include "logic/lorin/fatal.h"

namespace velquor::lorin {

FuncPtr copy_func(const Func* f) {
  if (f == nullptr) report_error("no function copied <copy_func>");
  return std::make_unique<Func>(*f);
}

int count_lit(const Cover& c, int n) {
  // A shift by 32 is undefined for a 32-bit value, so the full mask is chosen separately; n = 3
  // gives 8 - 1 = 7.
  const uint32_t mask = n >= 32 ? kAllOnes : bit(n) - 1;
  int total = 0;
  for (const Cube& q : c) total += __builtin_popcount(q.literals() & mask);
  return total;
}

void print_c(std::FILE* out, const Cover& c, int n) {
  if (c.empty()) return;
  std::fprintf(out, ".p %d\n", static_cast<int>(c.size()));
  for (const Cube& q : c) {
    for (int i = 0; i < n; ++i) {
      const bool p = q.l0 & bit(i), m = q.l1 & bit(i);
      std::fputc(p ? (m ? '1' : '+') : (m ? '-' : '0'), out);
    }
    std::fputc('\n', out);
  }
}

void size_c(Cover& c, int n) {
  const uint32_t mask = n >= 32 ? kAllOnes : bit(n) - 1;
  // The two masks differ where a variable is absent, so with n = 4 the cube x0 x2' gets size 2.
  for (Cube& q : c) q.size = __builtin_popcount((q.l0 ^ q.l1) & mask);
}

void sort_c(Cover& c, int n) {
  if (c.empty()) return;
  size_c(c, n);
  for (const Cube& q : c) {
    // No literal among the n variables means that the cover is constant 1, and the other cubes add
    // nothing.
    if (q.size == n) {
      c.resize(1);
      c[0] = Cube{};
      return;
    }
  }
  std::stable_sort(c.begin(), c.end(), [](const Cube& a, const Cube& b) { return a.size > b.size; });
}

uint32_t dont_care(const Cover& c) {
  if (c.empty()) report_error("no function in <dont care>");
  uint32_t m = kAllOnes;
  for (const Cube& q : c) m &= q.l1 & ~q.l0;
  return m;
}

int select_bit(const Cover& c, int n) {
  int best = 0, best_count = -1;
  for (int i = 0; i < n; ++i) {
    int count = 0;
    for (const Cube& q : c) count += (q.literals() >> i) & 1;
    // The strict comparison keeps the lowest index on ties.
    if (count > best_count) best = i, best_count = count;
  }
  return best;
}

void partition_bit(Cover& c, Cover& neg, Cover& pos, int x) {
  neg.clear();
  pos.clear();
  const uint32_t b = bit(x);
  for (Cube q : c) {
    const bool p = q.l0 & b, m = q.l1 & b;
    q.l0 &= ~b;
    q.l1 |= b;
    q.size = 0;
    if (!p && !m) {
      neg.push_back(q);
    } else if (p && m) {
      pos.push_back(q);
    } else {
      // A cube without x holds for both values of x and goes to both halves, so the halves
      // together can have more cubes than c.
      neg.push_back(q);
      pos.push_back(q);
    }
  }
  c.clear();
}

Cover merge_bit(Cover neg, Cover pos, int x) {
  const uint32_t b = bit(x);
  // Expects x to be absent in both covers: clearing the l1 bit then gives x', setting the l0 bit
  // gives x.
  for (Cube& q : neg) q.l1 &= ~b;
  for (Cube& q : pos) q.l0 |= b;
  neg.insert(neg.end(), pos.begin(), pos.end());
  return neg;
}

Cover fAND(const Cover& a, const Cover& b) {
  Cover r;
  if (a.empty() || b.empty()) return r;
  for (const Cube& p : a)
    for (const Cube& q : b)
      if (cubes_meet(p, q)) r.push_back(cube_and(p, q));
  // With a = p1, p2 and b = q1, q2 that all meet, the result is p2q2, p2q1, p1q2, p1q1.
  std::reverse(r.begin(), r.end());
  return r;
}

Cover fOR(const Cover& a, const Cover& b) {
  Cover r;
  r.reserve(a.size() + b.size());
  for (const Cube& q : b) r.push_back(Cube{q.l0, q.l1, 0});
  for (const Cube& q : a) r.push_back(Cube{q.l0, q.l1, 0});
  return r;
}

bool intersect(const Cover& a, const Cover& b) {
  for (const Cube& p : a)
    for (const Cube& q : b)
      if (cubes_meet(p, q)) return true;
  return false;
}

namespace {

Cover complement(Cover c, int n) {
  if (c.empty()) return Cover{Cube{}};
  for (const Cube& q : c)
    if (q.universal()) return {};
  if (c.size() == 1) {
    Cover r;
    const Cube& q = c[0];
    // De Morgan on one cube: each literal becomes a cube of its own with opposite polarity,
    // highest variable first. x0 x1' gives x1, x0'.
    for (int i = 31; i >= 0; --i) {
      if (!((q.literals() >> i) & 1)) continue;
      Cube lit;
      if (q.l0 & bit(i))
        lit.l1 &= ~bit(i);  // x becomes x'
      else
        lit.l0 |= bit(i);
      r.push_back(lit);
    }
    return r;
  }
  // x0 x1 + x0' x2 splits on x0 into x2 and x1, whose complements join to x0' x2' + x0 x1'. The
  // recursion ends because the chosen variable is gone from both halves, which requires that the
  // literals lie below n.
  const int x = select_bit(c, n);
  Cover neg, pos;
  partition_bit(c, neg, pos, x);
  Cover cneg = complement(std::move(neg), n);
  Cover cpos = complement(std::move(pos), n);
  return merge_bit(std::move(cneg), std::move(cpos), x);
}

}  // namespace

Cover fNOT(const Cover& c, int n) {
  if (c.empty()) return Cover{Cube{}};
  if (c[0].universal()) return {};
  Cover copy;
  copy.reserve(c.size());
  for (const Cube& q : c) copy.push_back(Cube{q.l0, q.l1, 0});
  return complement(std::move(copy), n);
}

}  // namespace velquor::lorin
