/*
 * Ranks the cubes of a cover, and the parts of a cube, by how often positions are set across the
 * cover. Position 0 is the top bit of word 0 throughout. position_counts supplies the column
 * totals: cube_weights adds them up per cube for order_c and order_copy, while dsj_order_c uses
 * them to rearrange each cube's bits into a key that it then sorts. The list results hold new
 * cells with a head count of 0.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "synth/cube/algorithms.h"
#include "synth/cube/order_internal.h"

namespace velquor::cube {

// Visits only the set bits, from the top down: 0x40000000 in word 1 gives b = 1, hence position
// 33. The loop test also keeps zero away from __builtin_clz, whose result is undefined there.
std::vector<int> position_counts(Obj cover) {
  std::vector<int> n(static_cast<std::size_t>(Nof_positions), 0);
  for (Obj c = cover; c != 0; c = cdr(c)) {
    const std::uint32_t* v = words(car(c));
    for (int w = 0; w < Cube_words; ++w) {
      std::uint32_t x = v[w];
      while (x) {
        const int b = __builtin_clz(x);
        ++n[static_cast<std::size_t>(w * 32 + b)];
        x &= ~(0x80000000u >> b);
      }
    }
  }
  return n;
}

// A cube's weight is the sum of the counts of its set positions. For cubes 110 and 010 the counts
// are 1, 2, 0, so the weights are 3 and 2. They come in list order, which order_impl relies on to
// pair them with cubes.
std::vector<int> cube_weights(Obj cover) {
  const std::vector<int> n = position_counts(cover);
  std::vector<int> out;
  for (Obj c = cover; c != 0; c = cdr(c)) {
    const std::uint32_t* v = words(car(c));
    int weight = 0;
    for (int w = 0; w < Cube_words; ++w) {
      std::uint32_t x = v[w];
      while (x) {
        const int b = __builtin_clz(x);
        weight += n[static_cast<std::size_t>(w * 32 + b)];
        x &= ~(0x80000000u >> b);
      }
    }
    out.push_back(weight);
  }
  return out;
}

namespace {

Obj order_impl(Obj cover, Cmp cmp, bool copy) {
  const std::vector<int> weight = cube_weights(cover);
  std::vector<std::pair<int, Obj>> table;
  std::size_t k = 0;
  for (Obj c = cover; c != 0; c = cdr(c)) table.emplace_back(weight[k++], car(c));
  if (cmp == Cmp::ascendingc)
    std::stable_sort(table.begin(), table.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  else
    std::stable_sort(table.begin(), table.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
  Obj result = 0;
  // Each cons puts its cube in front, so the list runs opposite to the table. With ascendingc,
  // weights 3, 1, 2 are sorted to 1, 2, 3 and the list reads 3, 2, 1 from its head; cubes of equal
  // weight also end up in reverse cover order.
  for (const auto& [key, cube] : table) result = cons(copy ? cube_cpy(cube) : cube, result);
  return result;
}

}  // namespace

Obj order_c(Obj cover, Cmp cmp) { return order_impl(cover, cmp, false); }
Obj order_copy(Obj cover, Cmp cmp) { return order_impl(cover, cmp, true); }

std::vector<int> parts_by_count(const std::vector<int>& count, bool ascending) {
  std::vector<int> parts(count.size());
  for (std::size_t i = 0; i < parts.size(); ++i) parts[i] = static_cast<int>(i);
  if (ascending)
    std::stable_sort(parts.begin(), parts.end(), [&](int a, int b) { return count[a] < count[b]; });
  else
    std::stable_sort(parts.begin(), parts.end(), [&](int a, int b) { return count[a] > count[b]; });
  return parts;
}

// Parts whose test holds for the fewest cover cubes come first; dsj_order_p, with its own test,
// puts the highest count first.
std::vector<int> order_p(Obj c, Obj cover) {
  std::vector<int> count(static_cast<std::size_t>(Nof_parts), 0);
  const std::uint32_t* cv = words(c);
  for (Obj y = cover; y != 0; y = cdr(y)) {
    const std::uint32_t* yv = words(car(y));
    for (int i = 0; i < Nof_parts; ++i)
      if (raw::sharp_part_zero(yv, cv, i)) ++count[i];
  }
  return parts_by_count(count, true);
}

std::vector<int> dsj_order_p(Obj c, Obj cover) {
  std::vector<int> count(static_cast<std::size_t>(Nof_parts), 0);
  const std::uint32_t* cv = words(c);
  for (Obj r = cover; r != 0; r = cdr(r)) {
    const std::uint32_t* rv = words(car(r));
    for (int i = 0; i < Nof_parts; ++i)
      if (raw::and_part_zero(cv, rv, i)) ++count[i];
  }
  return parts_by_count(count, false);
}

// Each round stops at the nearer word boundary of source or destination. From spos 30 to dpos 0
// with len 5, it moves 2 bits, then 3. As k is at least 1, no shift reaches 32. Bits are only ORed
// in, so the target range must be zero beforehand for an exact copy.
void copy_bits(std::uint32_t* dst, int dpos, const std::uint32_t* src, int spos, int len) {
  while (len > 0) {
    const int so = spos % 32, d_o = dpos % 32;
    int k = std::min({len, 32 - so, 32 - d_o});
    const std::uint32_t bits = (src[spos / 32] << so) >> (32 - k);
    dst[dpos / 32] |= bits << (32 - d_o - k);
    spos += k;
    dpos += k;
    len -= k;
  }
}

std::vector<std::size_t> sort_by_keys(const std::vector<std::uint32_t>& keys, std::size_t n,
                                      std::size_t kw) {
  std::vector<std::size_t> idx(n);
  for (std::size_t i = 0; i < n; ++i) idx[i] = i;
  const std::uint32_t* base = keys.data();
  // Comparing unsigned words from the first on equals comparing positions from 0 up, because the
  // lowest position is the most significant bit.
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    const std::uint32_t* x = base + a * kw;
    const std::uint32_t* y = base + b * kw;
    for (std::size_t w = 0; w < kw; ++w)
      if (x[w] != y[w]) return x[w] > y[w];  // a set position comes first
    return false;
  });
  return idx;
}

// Sorts by keys that put the parts with the lowest average count first, and drops repeated cubes.
// The result shares the cover's cubes rather than copying them.
Obj dsj_order_c(Obj cover) {
  if (cover == 0) return 0;
  // Part weights: positions set per cube, averaged over the part's size.
  std::vector<double> pw(static_cast<std::size_t>(Nof_parts), 0.0);
  const std::vector<int> n = position_counts(cover);
  for (int i = 0; i < Nof_parts; ++i) {
    long sum = 0;
    for (int j = 0; j < Part_sizes[i]; ++j) sum += n[static_cast<std::size_t>(Part_starts[i] + j)];
    pw[i] = static_cast<double>(sum) / Part_sizes[i];
  }
  std::vector<int> parts(static_cast<std::size_t>(Nof_parts));
  for (int i = 0; i < Nof_parts; ++i) parts[i] = i;
  std::stable_sort(parts.begin(), parts.end(), [&](int a, int b) { return pw[a] < pw[b]; });
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(Nof_positions));
  for (int i : parts) {
    std::vector<int> pos(static_cast<std::size_t>(Part_sizes[i]));
    for (int j = 0; j < Part_sizes[i]; ++j) pos[j] = Part_starts[i] + j;
    // Fewer cubes first; equal counts: the higher position first.
    std::sort(pos.begin(), pos.end(), [&](int a, int b) {
      // Positions within a part are distinct, so no two compare equal and an unstable sort still
      // gives one fixed order.
      if (n[a] != n[b]) return n[a] < n[b];
      return a > b;
    });
    order.insert(order.end(), pos.begin(), pos.end());
  }
  std::vector<Obj> cubes;
  for (Obj c = cover; c != 0; c = cdr(c)) cubes.push_back(car(c));
  const std::size_t kw = static_cast<std::size_t>(Cube_words);
  std::vector<std::uint32_t> keys(cubes.size() * kw, 0);
  for (std::size_t k = 0; k < cubes.size(); ++k) {
    const std::uint32_t* v = words(cubes[k]);
    std::uint32_t* key = keys.data() + k * kw;
    for (std::size_t t = 0; t < order.size(); ++t) {
      const int p = order[t];
      // Moves position p to key bit t: if order[33] is 5, bit 5 of word 0 becomes bit 1 of key
      // word 1.
      if ((v[p / 32] >> (31 - p % 32)) & 1u) key[t / 32] |= 0x80000000u >> (t % 32);
    }
  }
  const std::vector<std::size_t> idx = sort_by_keys(keys, cubes.size(), kw);
  Obj head = 0, tail = 0;
  for (std::size_t t = 0; t < idx.size(); ++t) {
    // Equal keys are neighbours after the sort, so comparing with the previous one is enough to
    // keep just the first of a run.
    if (t > 0 && std::memcmp(&keys[idx[t] * kw], &keys[idx[t - 1] * kw], kw * 4) == 0) continue;
    tail = nconc(tail, cubes[idx[t]]);
    if (head == 0) head = tail;
  }
  return head;
}

}  // namespace velquor::cube
