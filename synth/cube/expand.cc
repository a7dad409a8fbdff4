// Expansion of cubes against a blocking cover, and the final pass that keeps outputs.
#include <cstring>

#include "synth/cube/algorithms.h"
#include "synth/cube/flat_cover.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

enum class Mode { expand, last_exp_red, last_red, last_exp };

inline bool dropped(Obj c) { return hdr(c)->type == kDropped; }

// Grows c (starting as a copy of x) against R, part by part in the order of order_p over the
// cubes of `chain` from x on that lie inside the free positions. With `keep_last` the last part
// is never grown.
void grow(std::uint32_t* c, const std::vector<Obj>& chain, std::size_t xi,
          const std::vector<const std::uint32_t*>& R, bool keep_last) {
  const std::size_t nr = R.size();
  // zero[r]: parts in which r AND c is empty; r blocks part q while that is q alone. The free
  // positions: none that a cube of R, missing c in this part alone, uses there.
  std::vector<int> zero;
  std::vector<Word> blocked_words;
  blocking(c, R, zero, blocked_words);
  Scratch blocked, free;
  for (int w = 0; w < Cube_words; ++w) (*blocked)[w] = blocked_words[static_cast<std::size_t>(w)];
  for (int w = 0; w < Cube_words; ++w) (*free)[w] = ~(*blocked)[w];
  if (Nof_positions % 32 != 0) (*free)[Cube_words - 1] &= UPLM_tbl[Nof_positions % 32 - 1];

  std::vector<int> count(static_cast<std::size_t>(Nof_parts), 0);
  for (std::size_t j = xi; j < chain.size(); ++j) {
    if (dropped(chain[j])) continue;
    const std::uint32_t* y = words(chain[j]);
    if (!raw::covered(y, *free)) continue;
    for (int i = 0; i < Nof_parts; ++i)
      if (raw::sharp_part_zero(y, c, i)) ++count[i];
  }
  const std::vector<int> parts = parts_by_count(count, true);

  std::vector<char> was_zero(nr, 0);
  for (int q : parts) {
    if (keep_last && q == Nof_parts - 1) continue;
    const PartSpan& s = Part_spans[q];
    bool full = true;  // a full part cannot grow, and no cube of R changes against it
    for (int w = s.w0; w <= s.w1 && full; ++w) {
      const std::uint32_t m = raw::part_word_mask(s, w);
      full = (c[w] & m) == m;
    }
    if (full) continue;
    for (int w = s.w0; w <= s.w1; ++w) (*blocked)[w] = 0;
    for (std::size_t k = 0; k < nr; ++k) {
      was_zero[k] = 0;
      if (!raw::and_part_zero(R[k], c, q)) continue;
      was_zero[k] = 1;
      if (zero[k] == 1)
        for (int w = s.w0; w <= s.w1; ++w) (*blocked)[w] |= R[k][w];
    }
    for (int w = s.w0; w <= s.w1; ++w) {
      const std::uint32_t m = raw::part_word_mask(s, w);
      c[w] = (c[w] & ~m) | (~(*blocked)[w] & m);
    }
    for (std::size_t k = 0; k < nr; ++k)
      if (was_zero[k] && zero[k] > 1 && !raw::and_part_zero(R[k], c, q)) --zero[k];
  }
}

Obj expand_impl(Obj F, Obj R, Mode mode) {
  if (F == 0) return 0;
  Obj W = 0;
  replace(&W, order_copy(F, Cmp::descendingc));
  std::vector<const std::uint32_t*> rv;
  for (Obj r = R; r != 0; r = cdr(r)) rv.push_back(words(car(r)));
  // The working chain: W's cubes, then the results as they are made.
  std::vector<Obj> chain;
  for (Obj c = W; c != 0; c = cdr(c)) chain.push_back(car(c));
  const std::size_t nw = chain.size();
  const int last = Nof_parts - 1;
  Scratch c, a, s, t;
  for (std::size_t xi = 0; xi < nw; ++xi) {
    if (poll_point()) break;
    const Obj x = chain[xi];
    if (dropped(x)) continue;
    const std::uint32_t* xv = words(x);
    std::memcpy(*c, xv, 4 * static_cast<std::size_t>(Cube_words));
    if (mode != Mode::last_red) grow(*c, chain, xi, rv, mode != Mode::expand);
    std::memcpy(*a, xv, 4 * static_cast<std::size_t>(Cube_words));
    for (std::size_t j = xi + 1; j < chain.size(); ++j) {
      const Obj y = chain[j];
      if (dropped(y)) continue;
      std::uint32_t* yv = words(y);
      for (int w = 0; w < Cube_words; ++w) (*s)[w] = yv[w] & ~(*c)[w];
      if (raw::all_zero(*s)) {
        hdr(y)->type = kDropped;
        if (mode == Mode::expand)
          for (int w = 0; w < Cube_words; ++w) (*a)[w] |= yv[w];
        continue;
      }
      if (mode == Mode::last_exp) continue;
      int q = -1;
      if (raw::nonzero_parts(*s, &q) != 1) continue;
      if (mode == Mode::expand) {
        for (int w = 0; w < Cube_words; ++w) (*t)[w] = yv[w] & (*c)[w];
        raw::part_copy(*s, yv, q);
        if (!raw::is_null(*t))
          for (int w = 0; w < Cube_words; ++w) (*a)[w] |= (*t)[w];
      } else if (q == last) {
        raw::part_copy(*s, yv, q);
      }
    }
    Obj kept = cube_alloc();
    std::memcpy(words(kept), mode == Mode::expand ? *a : *c, 4 * static_cast<std::size_t>(Cube_words));
    chain.push_back(kept);
  }
  Obj head = 0, tail = 0;
  for (std::size_t j = nw; j < chain.size(); ++j) {
    if (dropped(chain[j])) {
      hdr(chain[j])->type = kCube;
      cube_free(chain[j]);
      continue;
    }
    tail = nconc(tail, chain[j]);
    if (head == 0) head = tail;
  }
  for (std::size_t j = 0; j < nw; ++j) hdr(chain[j])->type = kCube;
  clear(&W);
  return head;
}

}  // namespace

Obj expand(Obj F, Obj R) { return expand_impl(F, R, Mode::expand); }
Obj expand_last_exp_red(Obj F, Obj R) { return expand_impl(F, R, Mode::last_exp_red); }
Obj expand_last_red(Obj F, Obj R) { return expand_impl(F, R, Mode::last_red); }
Obj expand_last_exp(Obj F, Obj R) { return expand_impl(F, R, Mode::last_exp); }

}  // namespace velquor::cube
