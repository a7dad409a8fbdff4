// Expansion of cubes against a blocking cover, and the final pass that keeps outputs.
#include <cstring>
#include <memory>
#include <utility>

#include "synth/cube/algorithms.h"
#include "synth/cube/flat_cover.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

enum class Mode { expand, last_exp_red, last_red, last_exp };

// Chains from this many cubes on are scanned through an index.
constexpr std::size_t kIndexedChain = 512;

// Per value of each two-position part, a bit per cube of the working chain: whether the cube
// is restricted to that value; and a bit per cube not yet dropped. Over a chain of many cubes
// (an off-set of millions of pieces) it names, for each grown cube, the few cubes that a scan
// would act on, so that the scans keep their order and their results and visit only those.
class ChainIndex {
 public:
  ChainIndex() : rows_(2 * static_cast<std::size_t>(Binary_parts)) {}
  static unsigned pair_value(const std::uint32_t* v, int i) {
    return (v[(2 * i) / 32] >> (30 - (2 * i) % 32)) & 3u;
  }
  void add(std::size_t slot, const std::uint32_t* v) {
    if (slot / 64 >= live_.size()) {
      const std::size_t n = slot / 64 + 1;
      live_.resize(n, 0);
      for (auto& row : rows_) row.resize(n, 0);
    }
    live_[slot / 64] |= bit(slot);
    for (int i = 0; i < Binary_parts; ++i) set(slot, i, pair_value(v, i), true);
  }
  void drop(std::size_t slot) { live_[slot / 64] &= ~bit(slot); }
  // Part i of the cube at slot changed from `before` to v's value.
  void change(std::size_t slot, int i, unsigned before, const std::uint32_t* v) {
    set(slot, i, before, false);
    set(slot, i, pair_value(v, i), true);
  }
  // Slots from `from` on of the live cubes that lie outside c in at most one two-position part
  // (only they can be inside c, or outside it in one part alone).
  void near(const std::uint32_t* c, std::size_t from, std::vector<std::uint64_t>& out) const {
    std::vector<const std::uint64_t*> keep;  // rows of the cubes inside c in a part c restricts
    bool none_inside = false;                 // c has an empty two-position part
    for (int i = 0; i < Binary_parts; ++i) {
      const unsigned v = pair_value(c, i);
      if (v == 3) continue;
      if (v == 0)
        none_inside = true;
      else
        keep.push_back(rows_[2 * static_cast<std::size_t>(i) + v - 1].data());
    }
    out.assign(live_.size(), 0);
    for (std::size_t w = from / 64; w < live_.size(); ++w) {
      std::uint64_t m = live_[w];
      if (w == from / 64) m &= ~std::uint64_t{0} << (from % 64);
      if (m == 0) continue;
      std::uint64_t ones = none_inside ? ~std::uint64_t{0} : 0, twos = 0;
      for (const std::uint64_t* row : keep) {
        const std::uint64_t outside = ~row[w];
        twos |= ones & outside;
        ones |= outside;
      }
      out[w] = m & ~twos;
    }
  }
  // Slots from `from` on of the live cubes that may lie inside `free`: restricted to its value
  // in every two-position part where it holds one position. False when none can.
  bool inside(const std::uint32_t* free, std::size_t from, std::vector<std::uint64_t>& out) const {
    std::vector<const std::uint64_t*> keep;
    for (int i = 0; i < Binary_parts; ++i) {
      const unsigned v = pair_value(free, i);
      if (v == 0) return false;
      if (v != 3) keep.push_back(rows_[2 * static_cast<std::size_t>(i) + v - 1].data());
    }
    out.assign(live_.size(), 0);
    for (std::size_t w = from / 64; w < live_.size(); ++w) {
      std::uint64_t m = live_[w];
      if (w == from / 64) m &= ~std::uint64_t{0} << (from % 64);
      for (const std::uint64_t* row : keep) {
        if (m == 0) break;
        m &= row[w];
      }
      out[w] = m;
    }
    return true;
  }

 private:
  static std::uint64_t bit(std::size_t slot) { return std::uint64_t{1} << (slot % 64); }
  void set(std::size_t slot, int i, unsigned v, bool on) {
    if (v != 1 && v != 2) return;
    std::uint64_t& b = rows_[2 * static_cast<std::size_t>(i) + v - 1][slot / 64];
    b = on ? b | bit(slot) : b & ~bit(slot);
  }
  std::vector<std::vector<std::uint64_t>> rows_;
  std::vector<std::uint64_t> live_;
};

// Calls f(slot) for each set bit of `bits`, in slot order.
template <class Fn>
void for_each_slot(const std::vector<std::uint64_t>& bits, Fn&& f) {
  for (std::size_t w = 0; w < bits.size(); ++w)
    for (std::uint64_t b = bits[w]; b != 0; b &= b - 1) f(w * 64 + static_cast<std::size_t>(__builtin_ctzll(b)));
}

// Grows c (starting as a copy of x) against R, part by part in the order of order_p over the
// cubes of `chain` from x on that lie inside the free positions. With `keep_last` the last part
// is never grown.
void grow(std::uint32_t* c, const std::vector<std::uint32_t>& chain, const std::vector<char>& gone, std::size_t xi,
          const std::vector<const std::uint32_t*>& R, const std::vector<char>& empty_part, bool keep_last,
          const ChainIndex* index, std::vector<std::uint64_t>& slots) {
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
  auto count_cube = [&](std::size_t j) {
    const std::uint32_t* y = chain.data() + j * static_cast<std::size_t>(Cube_words);
    if (!raw::covered(y, *free)) return;
    for (int i = 0; i < Nof_parts; ++i)
      if (raw::sharp_part_zero(y, c, i)) ++count[i];
  };
  if (index != nullptr) {
    if (index->inside(*free, xi, slots)) for_each_slot(slots, count_cube);
  } else {
    for (std::size_t j = xi; j < gone.size(); ++j)
      if (!gone[j]) count_cube(j);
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

Obj expand_impl(Obj F, Obj R, Mode mode, bool indexed = true) {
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
  // Over a long chain the scans visit only the cubes the index names (the same ones, in the
  // same order, that act in a scan of all).
  std::unique_ptr<ChainIndex> index;
  if (indexed && nw >= kIndexedChain) {
    index = std::make_unique<ChainIndex>();
    for (std::size_t j = 0; j < nw; ++j) index->add(j, cw.data() + j * static_cast<std::size_t>(Cube_words));
  }
  std::vector<std::uint64_t> slots;
  Scratch c, a, s, t;
  const int words_per_cube = Cube_words;  // a local: stores through the scratch could alias it
  for (std::size_t xi = 0; xi < nw; ++xi) {
    if (poll_point()) break;
    if (gone[xi]) continue;
    const std::uint32_t* xv = cw.data() + xi * static_cast<std::size_t>(words_per_cube);
    std::memcpy(*c, xv, 4 * static_cast<std::size_t>(Cube_words));
    if (mode != Mode::last_red) grow(*c, cw, gone, xi, rv, empty_part, mode != Mode::expand, index.get(), slots);
    std::memcpy(*a, xv, 4 * static_cast<std::size_t>(Cube_words));
    auto visit = [&](std::size_t j) {
      std::uint32_t* yv = cw.data() + j * static_cast<std::size_t>(words_per_cube);
      // One pass makes y's positions outside c and tells whether there are any.
      std::uint32_t outside = 0;
      std::uint32_t* sv = *s;
      const std::uint32_t* cv = *c;
      for (int w = 0; w < words_per_cube; ++w) outside |= (sv[w] = yv[w] & ~cv[w]);
      if (outside == 0) {
        gone[j] = 1;
        if (index) index->drop(j);
        if (mode == Mode::expand)
          for (int w = 0; w < Cube_words; ++w) (*a)[w] |= yv[w];
        return;
      }
      if (mode == Mode::last_exp) return;
      int q = -1;
      if (!raw::one_nonzero_part(*s, &q)) return;
      if (mode == Mode::expand) {
        for (int w = 0; w < Cube_words; ++w) (*t)[w] = yv[w] & (*c)[w];
      } else if (q != last) {
        return;
      }
      const unsigned before = q < Binary_parts ? ChainIndex::pair_value(yv, q) : 0;
      raw::part_copy(*s, yv, q);
      if (index && q < Binary_parts) index->change(j, q, before, yv);
      if (mode == Mode::expand && !raw::is_null(*t))
        for (int w = 0; w < Cube_words; ++w) (*a)[w] |= (*t)[w];
    };
    if (index) {
      index->near(*c, xi + 1, slots);
      for_each_slot(slots, visit);
    } else {
      for (std::size_t j = xi + 1; j < chain.size(); ++j)
        if (!gone[j]) visit(j);
    }
    Obj kept = cube_alloc();
    const std::uint32_t* made = mode == Mode::expand ? *a : *c;
    cw.insert(cw.end(), made, made + Cube_words);
    if (index) index->add(chain.size(), made);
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
Obj expand_scanning(Obj F, Obj R) { return expand_impl(F, R, Mode::expand, false); }
Obj expand_last_exp_red_scanning(Obj F, Obj R) { return expand_impl(F, R, Mode::last_exp_red, false); }

}  // namespace velquor::cube
