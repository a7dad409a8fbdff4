// Joining cubes that differ in a single part.
#include <cstring>

#include "synth/cube/algorithms.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

// One pass with merge part m. The other parts are taken in the order m + 1, ..., N - 1, 0, ...,
// m - 1 (the part order after the earlier rotations); cubes are listed in the order of their
// bits in that part order, a set position first, and cubes agreeing in all those parts become
// one cube, the OR of them.
Obj merge_pass(Obj cover, int m) {
  std::vector<Obj> cubes;
  for (Obj c = cover; c != 0; c = cdr(c)) cubes.push_back(car(c));
  const int after = Part_starts[m] + Part_sizes[m];
  const int tail_len = Nof_positions - after;
  const int head_len = Part_starts[m];
  const std::size_t kw = static_cast<std::size_t>((tail_len + head_len + 31) / 32) + 1;
  std::vector<std::uint32_t> keys(cubes.size() * kw, 0);
  for (std::size_t k = 0; k < cubes.size(); ++k) {
    const std::uint32_t* v = words(cubes[k]);
    copy_bits(&keys[k * kw], 0, v, after, tail_len);
    copy_bits(&keys[k * kw], tail_len, v, 0, head_len);
  }
  const std::vector<std::size_t> idx = sort_by_keys(keys, cubes.size(), kw);
  Obj head = 0, tail = 0;
  for (std::size_t t = 0; t < idx.size();) {
    std::size_t e = t + 1;
    while (e < idx.size() && std::memcmp(&keys[idx[e] * kw], &keys[idx[t] * kw], kw * 4) == 0) ++e;
    Obj out = cubes[idx[t]];
    if (e - t > 1) {
      // Later cubes join the one already in place; which one came first decides nothing.
      out = cube_cpy(out);
      std::uint32_t* o = words(out);
      for (std::size_t u = t + 1; u < e; ++u) {
        const std::uint32_t* v = words(cubes[idx[u]]);
        for (int w = 0; w < Cube_words; ++w) o[w] |= v[w];
      }
    }
    tail = nconc(tail, out);
    if (head == 0) head = tail;
    t = e;
  }
  return head;
}

}  // namespace

Obj merge_one_apart(Obj cover) {
  Obj cur = 0;
  replace(&cur, cover);
  for (int m = Nof_parts - 1; m >= 0 && !poll_point(); --m) replace(&cur, merge_pass(cur, m));
  return release_to_caller(&cur);
}

}  // namespace velquor::cube
