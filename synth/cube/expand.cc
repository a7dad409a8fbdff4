// Expansion of cubes against a blocking cover, and the final pass that keeps outputs.
#include <cstring>
#include <utility>

#include "synth/cube/algorithms.h"
#include "synth/cube/flat_cover.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

enum class Mode { expand, last_exp_red, last_red, last_exp };

// Grows c (starting as a copy of x) against R, part by part in the order of order_p over the
// cubes of `chain` from x on that lie inside the free positions. With `keep_last` the last part
// is never grown.
void grow(std::uint32_t* c, const std::vector<std::uint32_t>& chain, const std::vector<char>& gone, std::size_t xi,
          const std::vector<const std::uint32_t*>& R, const std::vector<char>& empty_part, bool keep_last) {
  const std::size_t nr = R.size();
  // zero[r]: parts in which r AND c is empty; r blocks part q while that is q alone. The free
  // positions: none that a cube of R, missing c in this part alone, uses there.
  std::vector<int> zero;
  std::vector<Word> blocked_words;
  blocking(c, R, empty_part, zero, blocked_words);
  Scratch blocked, free;
  for (int w = 0; w < Cube_words; ++w) (*blocked)[w] = blocked_words[static_cast<std::size_t>(w)];
  for (int w = 0; w < Cube_words; ++w) (*free)[w] = ~(*blocked)[w];
  if (Nof_positions % 32 != 0) (*free)[Cube_words - 1] &= UPLM_tbl[Nof_positions % 32 - 1];

  std::vector<int> count(static_cast<std::size_t>(Nof_parts), 0);
  for (std::size_t j = xi; j < gone.size(); ++j) {
    if (gone[j]) continue;
    const std::uint32_t* y = chain.data() + j * static_cast<std::size_t>(Cube_words);
    if (!raw::covered(y, *free)) continue;
    for (int i = 0; i < Nof_parts; ++i)
      if (raw::sharp_part_zero(y, c, i)) ++count[i];
  }
  const std::vector<int> parts = parts_by_count(count, true);

  // The cubes of R that miss c in each part, gathered once: growing part q changes only part
  // q, so when q's turn comes these are still the cubes that miss c there.
  std::vector<int> first(static_cast<std::size_t>(Nof_parts) + 1, 0), missing;
  {
    std::vector<std::pair<int, int>> hits;  // (part, cube)
    const int pairs_words = (2 * Binary_parts + 31) / 32;
    const OpenParts open(c);
    for (std::size_t k = 0; k < nr; ++k) {
      const std::uint32_t* r = R[k];
      if (!empty_part[k]) {
        for (const auto& [w, m] : open.pairs) {
          const Word x = r[w] & c[w];
          for (Word miss = ~(x | (x << 1)) & m; miss != 0; miss &= miss - 1)
            hits.emplace_back(16 * w + (31 - __builtin_ctz(miss)) / 2, static_cast<int>(k));
        }
        for (std::size_t q = 0; q < open.wide.size(); ++q)
          if (open.misses(r, q)) hits.emplace_back(open.wide[q], static_cast<int>(k));
        continue;
      }
      for (int w = 0; w < pairs_words; ++w) {
        const int left = Binary_parts - 16 * w;
        const Word valid = left >= 16 ? 0xAAAAAAAAu : (0xAAAAAAAAu & ~(0xFFFFFFFFu >> (2 * left)));
        const Word x = r[w] & c[w];
        for (Word miss = ~(x | (x << 1)) & valid; miss != 0; miss &= miss - 1)
          hits.emplace_back(16 * w + (31 - __builtin_ctz(miss)) / 2, static_cast<int>(k));
      }
      for (int i = Binary_parts; i < Nof_parts; ++i)
        if (raw::and_part_zero(r, c, i)) hits.emplace_back(i, static_cast<int>(k));
    }
    for (const auto& h : hits) ++first[static_cast<std::size_t>(h.first) + 1];
    for (int i = 0; i < Nof_parts; ++i) first[static_cast<std::size_t>(i) + 1] += first[static_cast<std::size_t>(i)];
    missing.resize(hits.size());
    std::vector<int> at(first.begin(), first.end() - 1);
    // In cube order within each part, as the scan over R would meet them.
    for (const auto& h : hits) missing[static_cast<std::size_t>(at[static_cast<std::size_t>(h.first)]++)] = h.second;
  }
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
    const int* m0 = missing.data() + first[static_cast<std::size_t>(q)];
    const int* m1 = missing.data() + first[static_cast<std::size_t>(q) + 1];
    for (const int* k = m0; k != m1; ++k)
      if (zero[static_cast<std::size_t>(*k)] == 1)
        for (int w = s.w0; w <= s.w1; ++w) (*blocked)[w] |= R[static_cast<std::size_t>(*k)][w];
    for (int w = s.w0; w <= s.w1; ++w) {
      const std::uint32_t m = raw::part_word_mask(s, w);
      c[w] = (c[w] & ~m) | (~(*blocked)[w] & m);
    }
    for (const int* k = m0; k != m1; ++k)
      if (zero[static_cast<std::size_t>(*k)] > 1 && !raw::and_part_zero(R[static_cast<std::size_t>(*k)], c, q))
        --zero[static_cast<std::size_t>(*k)];
  }
}

Obj expand_impl(Obj F, Obj R, Mode mode) {
  if (F == 0) return 0;
  Obj W = 0;
  replace(&W, order_copy(F, Cmp::descendingc));
  // R's cubes side by side: every cube of F scans all of them, and a scan over one block runs
  // at memory speed where one over cubes spread across the arena waits on each.
  std::vector<std::uint32_t> r_words;
  for (Obj r = R; r != 0; r = cdr(r)) {
    const std::uint32_t* v = words(car(r));
    r_words.insert(r_words.end(), v, v + Cube_words);
  }
  std::vector<const std::uint32_t*> rv;
  rv.reserve(r_words.size() / static_cast<std::size_t>(Cube_words));
  for (std::size_t k = 0; k < r_words.size(); k += static_cast<std::size_t>(Cube_words)) rv.push_back(&r_words[k]);
  const std::vector<char> empty_part = rows_with_empty_part(rv);
  // The working chain: W's cubes, then the results as they are made; their words side by side
  // (every cube scans all those after it), the results' written back to their cubes at the end.
  std::vector<Obj> chain;
  std::vector<std::uint32_t> cw;
  for (Obj c = W; c != 0; c = cdr(c)) {
    chain.push_back(car(c));
    const std::uint32_t* v = words(car(c));
    cw.insert(cw.end(), v, v + Cube_words);
  }
  const std::size_t nw = chain.size();
  cw.reserve(2 * cw.size());
  // Which cubes of the chain are dropped.
  std::vector<char> gone(nw, 0);
  gone.reserve(2 * nw);
  const int last = Nof_parts - 1;
  Scratch c, a, s, t;
  const int words_per_cube = Cube_words;  // a local: stores through the scratch could alias it
  for (std::size_t xi = 0; xi < nw; ++xi) {
    if (poll_point()) break;
    if (gone[xi]) continue;
    const std::uint32_t* xv = cw.data() + xi * static_cast<std::size_t>(words_per_cube);
    std::memcpy(*c, xv, 4 * static_cast<std::size_t>(Cube_words));
    if (mode != Mode::last_red) grow(*c, cw, gone, xi, rv, empty_part, mode != Mode::expand);
    std::memcpy(*a, xv, 4 * static_cast<std::size_t>(Cube_words));
    for (std::size_t j = xi + 1; j < chain.size(); ++j) {
      if (gone[j]) continue;
      std::uint32_t* yv = cw.data() + j * static_cast<std::size_t>(words_per_cube);
      // One pass makes y's positions outside c and tells whether there are any.
      std::uint32_t outside = 0;
      std::uint32_t* sv = *s;
      const std::uint32_t* cv = *c;
      for (int w = 0; w < words_per_cube; ++w) outside |= (sv[w] = yv[w] & ~cv[w]);
      if (outside == 0) {
        gone[j] = 1;
        if (mode == Mode::expand)
          for (int w = 0; w < Cube_words; ++w) (*a)[w] |= yv[w];
        continue;
      }
      if (mode == Mode::last_exp) continue;
      int q = -1;
      if (!raw::one_nonzero_part(*s, &q)) continue;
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
    const std::uint32_t* made = mode == Mode::expand ? *a : *c;
    cw.insert(cw.end(), made, made + Cube_words);
    chain.push_back(kept);
    gone.push_back(0);
  }
  Obj head = 0, tail = 0;
  for (std::size_t j = nw; j < chain.size(); ++j) {
    if (gone[j]) {
      cube_free(chain[j]);
      continue;
    }
    std::memcpy(words(chain[j]), cw.data() + j * static_cast<std::size_t>(Cube_words), 4 * static_cast<std::size_t>(Cube_words));
    tail = nconc(tail, chain[j]);
    if (head == 0) head = tail;
  }
  clear(&W);
  return head;
}

}  // namespace

Obj expand(Obj F, Obj R) { return expand_impl(F, R, Mode::expand); }
Obj expand_last_exp_red(Obj F, Obj R) { return expand_impl(F, R, Mode::last_exp_red); }
Obj expand_last_red(Obj F, Obj R) { return expand_impl(F, R, Mode::last_red); }
Obj expand_last_exp(Obj F, Obj R) { return expand_impl(F, R, Mode::last_exp); }

}  // namespace velquor::cube
