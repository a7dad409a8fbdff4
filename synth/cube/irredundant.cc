// Removal of redundant cubes: a cube that lies inside the union of the other cubes and the
// don't-care cubes goes.
#include <algorithm>
#include <cstring>

#include "synth/cube/algorithms.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

using Words = std::vector<std::uint32_t>;

bool part_full(const std::uint32_t* v, int i) {
  const PartSpan& s = Part_spans[i];
  for (int w = s.w0; w <= s.w1; ++w) {
    std::uint32_t m = 0xFFFFFFFFu;
    if (w == s.w0) m &= s.m0;
    if (w == s.w1) m &= s.m1;
    if ((v[w] & m) != m) return false;
  }
  return true;
}

int part_count(const std::uint32_t* v, int i) {
  int n = 0;
  for (int j = 0; j < Part_sizes[i]; ++j) {
    const int p = Part_starts[i] + j;
    n += (v[p / 32] >> (31 - p % 32)) & 1u;
  }
  return n;
}

void set_part_full(std::uint32_t* v, int i) {
  const PartSpan& s = Part_spans[i];
  for (int w = s.w0; w <= s.w1; ++w) {
    std::uint32_t m = 0xFFFFFFFFu;
    if (w == s.w0) m &= s.m0;
    if (w == s.w1) m &= s.m1;
    v[w] |= m;
  }
}

// Whether the union of the cubes (cw words each) is the whole space.
bool tautology(const Words& cubes, std::size_t cw) {
  const std::size_t n = cubes.size() / cw;
  if (n == 0) return false;
  const int parts = Nof_parts;
  std::vector<int> non_full(static_cast<std::size_t>(parts), 0);
  Words column(cw, 0);
  double volume = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t* v = &cubes[k * cw];
    bool full = true;
    double share = 1;
    for (int i = 0; i < parts; ++i) {
      if (part_full(v, i)) continue;
      full = false;
      ++non_full[i];
      share *= static_cast<double>(part_count(v, i)) / Part_sizes[i];
    }
    if (full) return true;
    volume += share;
    for (std::size_t w = 0; w < cw; ++w) column[w] |= v[w];
  }
  for (int i = 0; i < parts; ++i)
    if (!part_full(column.data(), i)) return false;  // a position that no cube holds
  if (volume < 1.0 - 1e-9) return false;
  int split = -1;
  for (int i = 0; i < parts; ++i)
    if (non_full[i] > 0 && (split < 0 || non_full[i] > non_full[split])) split = i;
  // A binary part in which every cube that is not full holds the same value: only the other
  // value can fail, and its cofactor holds the fewer cubes.
  int only = -1;
  if (Part_sizes[split] == 2) {
    bool seen[2] = {false, false};
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t* v = &cubes[k * cw];
      if (part_full(v, split)) continue;
      const int p = Part_starts[split];
      seen[(v[p / 32] >> (31 - p % 32)) & 1u ? 0 : 1] = true;
    }
    if (seen[0] != seen[1]) only = seen[0] ? 1 : 0;
  }
  Words sub;
  for (int j = 0; j < Part_sizes[split]; ++j) {
    if (only >= 0 && j != only) continue;
    const int p = Part_starts[split] + j;
    sub.clear();
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t* v = &cubes[k * cw];
      if (!((v[p / 32] >> (31 - p % 32)) & 1u)) continue;
      sub.insert(sub.end(), v, v + cw);
      set_part_full(&sub[sub.size() - cw], split);
    }
    if (!tautology(sub, cw)) return false;
  }
  return true;
}

}  // namespace

bool cube_in_union(const std::uint32_t* c, const std::vector<const std::uint32_t*>& cover) {
  const std::size_t cw = static_cast<std::size_t>(Cube_words);
  Words cof;
  Scratch t;
  for (const std::uint32_t* d : cover) {
    for (std::size_t w = 0; w < cw; ++w) (*t)[w] = c[w] & d[w];
    if (raw::is_null(*t)) continue;
    const std::size_t at = cof.size();
    cof.resize(at + cw);
    for (std::size_t w = 0; w < cw; ++w) cof[at + w] = d[w] | ~c[w];
    if (Nof_positions % 32 != 0) cof[at + cw - 1] &= UPLM_tbl[Nof_positions % 32 - 1];
  }
  return tautology(cof, cw);
}

Obj irredundant(Obj F) {
  std::vector<Obj> cubes;
  for (Obj c = F; c != 0; c = cdr(c)) cubes.push_back(car(c));
  std::vector<double> size(cubes.size());
  for (std::size_t k = 0; k < cubes.size(); ++k) {
    double s = 1;
    for (int i = 0; i < Nof_parts; ++i) s *= part_count(words(cubes[k]), i);
    size[k] = s;
  }
  // The smallest cubes are tried first: they are the likeliest to be covered by the others.
  std::vector<std::size_t> order(cubes.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return size[a] < size[b]; });
  std::vector<char> gone(cubes.size(), 0);
  std::vector<const std::uint32_t*> others;
  for (std::size_t k : order) {
    if (poll_point()) break;
    others.clear();
    for (std::size_t j = 0; j < cubes.size(); ++j)
      if (j != k && !gone[j]) others.push_back(words(cubes[j]));
    for (Obj d = DC_cover; d != 0; d = cdr(d)) others.push_back(words(car(d)));
    if (cube_in_union(words(cubes[k]), others)) gone[k] = 1;
  }
  Obj head = 0, tail = 0;
  for (std::size_t k = 0; k < cubes.size(); ++k) {
    if (gone[k]) continue;
    tail = nconc(tail, cubes[k]);
    if (head == 0) head = tail;
  }
  return head;
}

}  // namespace velquor::cube
