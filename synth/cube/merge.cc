// Joining cubes that differ in a single part.
//
// A pass with merge part m joins the cubes that agree in every part but m into their OR, and
// lists the cover in the order of the cubes' bits in the part order m + 1, ..., N - 1, 0, ...,
// m - 1 (a set position first). Which cubes a pass joins does not depend on the order it gets
// them in, and the last pass leaves no two cubes with the same key, so the passes are run on
// the set of cubes and the cover is sorted once, after the last pass done. Each pass finds the
// cubes to join through a hash of the cube without part m, updated from the whole-cube hash in
// the words of part m alone: a pass costs one step per cube, however many parts there are.
#include <cstring>

#include "synth/cube/algorithms.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

std::uint64_t word_hash(std::size_t w, std::uint32_t x) {
  std::uint64_t z = (static_cast<std::uint64_t>(w) << 32 | x) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct Cubes {
  std::size_t cw = 0;
  std::vector<std::uint32_t> bits;  // cw words per cube
  std::vector<std::uint64_t> hash;  // sum of word_hash over the words
  std::vector<Obj> source;          // the input cube, or null once the cube has been joined
  std::vector<std::size_t> live;    // indices of the cubes not joined into another
  std::vector<std::size_t> kept;    // scratch of a pass
  std::uint32_t* at(std::size_t k) { return &bits[k * cw]; }
};

// Whether cubes a and b agree outside part m.
bool same_outside(Cubes& c, std::size_t a, std::size_t b, int m) {
  const PartSpan& s = Part_spans[m];
  const std::uint32_t* x = c.at(a);
  const std::uint32_t* y = c.at(b);
  const std::size_t w0 = static_cast<std::size_t>(s.w0), w1 = static_cast<std::size_t>(s.w1);
  if (std::memcmp(x, y, 4 * w0) != 0) return false;
  if (std::memcmp(x + w1 + 1, y + w1 + 1, 4 * (c.cw - w1 - 1)) != 0) return false;
  for (int w = s.w0; w <= s.w1; ++w) {
    const std::uint32_t pm = raw::part_word_mask(m, w);
    if ((x[w] & ~pm) != (y[w] & ~pm)) return false;
  }
  return true;
}

// Open addressing over the live cubes; a slot is empty unless its stamp is the current pass's.
struct Table {
  std::vector<std::uint32_t> stamp, index;
  std::vector<std::uint64_t> key;
  std::uint32_t now = 0;
  std::size_t mask = 0;
  explicit Table(std::size_t n) {
    std::size_t cap = 16;
    while (cap < 2 * n) cap <<= 1;
    stamp.assign(cap, 0);
    index.assign(cap, 0);
    key.assign(cap, 0);
    mask = cap - 1;
  }
};

void run_pass(Cubes& c, Table& t, int m) {
  const PartSpan& s = Part_spans[m];
  ++t.now;
  std::vector<std::size_t>& kept = c.kept;
  kept.clear();
  for (std::size_t k : c.live) {
    std::uint32_t* v = c.at(k);
    std::uint64_t outside = c.hash[k];
    for (int w = s.w0; w <= s.w1; ++w)
      outside += word_hash(static_cast<std::size_t>(w), v[w] & ~raw::part_word_mask(m, w)) -
                 word_hash(static_cast<std::size_t>(w), v[w]);
    std::size_t slot = static_cast<std::size_t>(outside) & t.mask;
    bool joined = false;
    while (t.stamp[slot] == t.now) {
      const std::size_t r = t.index[slot];
      if (t.key[slot] == outside && same_outside(c, r, k, m)) {
        std::uint32_t* into = c.at(r);
        std::uint64_t h = c.hash[r];
        for (int w = s.w0; w <= s.w1; ++w) {
          h -= word_hash(static_cast<std::size_t>(w), into[w]);
          into[w] |= v[w];
          h += word_hash(static_cast<std::size_t>(w), into[w]);
        }
        c.hash[r] = h;
        c.source[r] = 0;
        joined = true;
        break;
      }
      slot = (slot + 1) & t.mask;
    }
    if (joined) continue;
    t.stamp[slot] = t.now;
    t.index[slot] = static_cast<std::uint32_t>(k);
    t.key[slot] = outside;
    kept.push_back(k);
  }
  c.live.swap(kept);
}

// The live cubes as a cover in the order of pass m.
Obj ordered_cover(Cubes& c, int m) {
  const int after = Part_starts[m] + Part_sizes[m];
  const int tail_len = Nof_positions - after;
  const int head_len = Part_starts[m];
  const std::size_t kw = static_cast<std::size_t>((tail_len + head_len + 31) / 32) + 1;
  std::vector<std::uint32_t> keys(c.live.size() * kw, 0);
  for (std::size_t k = 0; k < c.live.size(); ++k) {
    const std::uint32_t* v = c.at(c.live[k]);
    copy_bits(&keys[k * kw], 0, v, after, tail_len);
    copy_bits(&keys[k * kw], tail_len, v, 0, head_len);
  }
  const std::vector<std::size_t> idx = sort_by_keys(keys, c.live.size(), kw);
  Obj head = 0, tail = 0;
  for (std::size_t i : idx) {
    const std::size_t k = c.live[i];
    Obj out = c.source[k];
    if (out == 0) {
      out = cube_alloc();
      std::memcpy(words(out), c.at(k), 4 * c.cw);
    }
    tail = nconc(tail, out);
    if (head == 0) head = tail;
  }
  return head;
}

}  // namespace

Obj merge_one_apart(Obj cover) {
  if (poll_point()) return cover;
  Cubes c;
  c.cw = static_cast<std::size_t>(Cube_words);
  for (Obj x = cover; x != 0; x = cdr(x)) {
    const std::uint32_t* v = words(car(x));
    c.bits.insert(c.bits.end(), v, v + c.cw);
    std::uint64_t h = 0;
    for (std::size_t w = 0; w < c.cw; ++w) h += word_hash(w, v[w]);
    c.hash.push_back(h);
    c.source.push_back(car(x));
    c.live.push_back(c.live.size());
  }
  Table t(c.live.size());
  int m = Nof_parts - 1;
  for (; m >= 0; --m) {
    run_pass(c, t, m);
    if (m > 0 && poll_point()) break;
  }
  if (m < 0) m = 0;
  // The cubes joined by no pass stay the input's objects.
  Obj cur = 0;
  replace(&cur, cover);
  replace(&cur, ordered_cover(c, m));
  return release_to_caller(&cur);
}

}  // namespace velquor::cube
