// Reshaping: pairs of cubes traded for pairs that cover the same points.
#include "synth/cube/algorithms.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

inline std::uint16_t& type(Obj c) { return hdr(c)->type; }

// Parts in which a and b differ; i and j get the first two.
int differing_parts(const std::uint32_t* a, const std::uint32_t* b, int* i, int* j) {
  int n = 0;
  for (int p = 0; p < Nof_parts; ++p) {
    const PartSpan& s = Part_spans[p];
    bool differ = false;
    for (int w = s.w0; w <= s.w1 && !differ; ++w) {
      const std::uint32_t m = raw::part_word_mask(s, w);
      differ = ((a[w] ^ b[w]) & m) != 0;
    }
    if (!differ) continue;
    if (n == 0)
      *i = p;
    else if (n == 1)
      *j = p;
    if (++n > 2) return n;
  }
  return n;
}

enum class Step { next, merged, reshaped };

// The tests shared by both phases, for x against a later y.
Step try_pair(Obj x, Obj y, bool mark) {
  std::uint32_t* a = words(x);
  std::uint32_t* b = words(y);
  if (raw::covered(b, a)) {
    type(y) = kDropped;
    return Step::next;
  }
  int i = -1, j = -1;
  const int nd = differing_parts(a, b, &i, &j);
  if (nd == 1) {
    for (int w = 0; w < Cube_words; ++w) b[w] |= a[w];
    type(x) = kDropped;
    if (mark) type(y) = kReshaped;
    return Step::merged;
  }
  if (nd != 2) return Step::next;
  int u, v;
  if (raw::sharp_part_zero(b, a, i)) {
    u = i;
    v = j;
  } else if (raw::sharp_part_zero(b, a, j)) {
    u = j;
    v = i;
  } else {
    return Step::next;
  }
  // x = (a_u, a_v), y = (b_u, b_v) with b_u inside a_u become (b_u, a_v | b_v) and
  // (a_u & ~b_u, a_v): the same points, now disjoint.
  const PartSpan& su = Part_spans[u];
  for (int w = su.w0; w <= su.w1; ++w) {
    const std::uint32_t m = raw::part_word_mask(su, w);
    const std::uint32_t au = a[w] & m, bu = b[w] & m;
    a[w] = (a[w] & ~m) | bu;
    b[w] = (b[w] & ~m) | (au & ~bu);
  }
  const PartSpan& sv = Part_spans[v];
  for (int w = sv.w0; w <= sv.w1; ++w) {
    const std::uint32_t m = raw::part_word_mask(sv, w);
    const std::uint32_t av = a[w] & m, bv = b[w] & m;
    a[w] = (a[w] & ~m) | av | bv;
    b[w] = (b[w] & ~m) | av;
  }
  if (mark) {
    type(x) = kReshaped;
    type(y) = kReshaped;
  }
  return Step::reshaped;
}

}  // namespace

Obj reshape(Obj F) {
  if (F == 0) return 0;
  Obj W = 0;
  replace(&W, order_copy(F, Cmp::ascendingc));
  std::vector<Obj> w;
  for (Obj c = W; c != 0; c = cdr(c)) w.push_back(car(c));
  std::vector<Obj> A, B;
  for (std::size_t k = 0; k < w.size(); ++k) {
    if (poll_point()) break;
    const Obj x = w[k];
    if (type(x) == kDropped) continue;
    for (std::size_t l = k + 1; l < w.size() && type(x) != kDropped; ++l)
      if (try_pair(x, w[l], true) != Step::next) break;
    if (type(x) == kReshaped) {
      type(x) = kCube;
      A.push_back(x);
    } else if (type(x) == kCube) {
      B.push_back(x);
    }
  }
  for (Obj x : A) {
    if (poll_point()) break;
    for (Obj y : B) {
      if (type(x) == kDropped) break;
      // Nothing is marked in this phase, so a dropped y taking points of x would lose them.
      if (type(y) == kDropped) continue;
      if (try_pair(x, y, false) != Step::next) break;
    }
  }
  Obj result = 0;
  for (Obj x : A)
    if (type(x) != kDropped) result = cons(x, result);
  for (Obj y : B)
    if (type(y) != kDropped) result = cons(y, result);
  for (Obj c : w) type(c) = kCube;
  clear(&W);
  return result;
}

}  // namespace velquor::cube
