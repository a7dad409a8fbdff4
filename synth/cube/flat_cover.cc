#include "synth/cube/flat_cover.h"

#include <algorithm>

#include "synth/cube/poll.h"

namespace velquor::cube {

FlatRun::FlatRun(long work_budget) : W(Cube_words), budget(work_budget) {
  full.assign(static_cast<std::size_t>(W), 0xFFFFFFFFu);
  if (Nof_positions % 32 != 0) full[static_cast<std::size_t>(W - 1)] = UPLM_tbl[Nof_positions % 32 - 1];
  part_of.assign(static_cast<std::size_t>(Nof_positions), 0);
  for (int i = 0; i < Nof_parts; ++i)
    for (int j = 0; j < Part_sizes[i]; ++j) {
      const int p = Part_starts[i] + j;
      part_of[static_cast<std::size_t>(p)] = i;
    }
  literal_parts = Nof_parts > 1 ? Nof_parts - 1 : Nof_parts;
}

void FlatRun::work(long units) {
  const long before = work_done;
  work_done += units;
  if (work_done > budget) stop = true;
  if ((before >> 12) != (work_done >> 12) && poll_point()) stop = true;
}

int distance(const Word* a, const Word* b, int cap) {
  int d = 0;
  const int pairs_words = (2 * Binary_parts + 31) / 32;
  for (int w = 0; w < pairs_words; ++w) {
    const int left = Binary_parts - 16 * w;
    const Word valid = left >= 16 ? 0xAAAAAAAAu : (0xAAAAAAAAu & ~(0xFFFFFFFFu >> (2 * left)));
    const Word x = a[w] & b[w];
    const Word miss = ~(x | (x << 1)) & valid;
    if (miss) {
      d += raw::bit_count(miss);
      if (d >= cap) return d;
    }
  }
  for (int i = Binary_parts; i < Nof_parts; ++i)
    if (raw::and_part_zero(a, b, i) && ++d >= cap) return d;
  return d;
}

void blocking(const Word* c, const std::vector<const Word*>& rows, std::vector<int>& misses,
              std::vector<Word>& blocked) {
  misses.resize(rows.size());
  blocked.assign(static_cast<std::size_t>(Cube_words), 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Word* x = rows[r];
    misses[r] = distance(c, x, Nof_parts + 1);
    if (misses[r] != 1) continue;
    for (int i = 0; i < Nof_parts; ++i)
      if (raw::and_part_zero(c, x, i)) {
        for (int w = Part_spans[i].w0; w <= Part_spans[i].w1; ++w)
          blocked[static_cast<std::size_t>(w)] |= x[w] & raw::part_word_mask(i, w);
        break;
      }
  }
}

std::vector<char> rows_with_empty_part(const std::vector<const Word*>& rows) {
  std::vector<char> out(rows.size(), 0);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int i = 0; i < Nof_parts && !out[r]; ++i) out[r] = raw::part_zero(rows[r], i) ? 1 : 0;
  return out;
}

OpenParts::OpenParts(const Word* c) {
  const int pairs_words = (2 * Binary_parts + 31) / 32;
  for (int w = 0; w < pairs_words; ++w) {
    const int left = Binary_parts - 16 * w;
    const Word valid = left >= 16 ? 0xAAAAAAAAu : (0xAAAAAAAAu & ~(0xFFFFFFFFu >> (2 * left)));
    const Word open = valid & ~(c[w] & (c[w] << 1));
    if (open != 0) pairs.emplace_back(w, open);
  }
  for (int i = Binary_parts; i < Nof_parts; ++i) {
    const PartSpan& s = Part_spans[i];
    bool whole = true;
    for (int w = s.w0; w <= s.w1 && whole; ++w) {
      const Word m = raw::part_word_mask(s, w);
      whole = (c[w] & m) == m;
    }
    if (whole) continue;
    wide.push_back(i);
    wide_start.push_back(static_cast<int>(wide_words.size()));
    for (int w = s.w0; w <= s.w1; ++w)
      if (const Word m = c[w] & raw::part_word_mask(s, w)) wide_words.emplace_back(w, m);
  }
  wide_start.push_back(static_cast<int>(wide_words.size()));
}

void blocking(const Word* c, const std::vector<const Word*>& rows, const std::vector<char>& empty_part,
              std::vector<int>& misses, std::vector<Word>& blocked) {
  misses.resize(rows.size());
  blocked.assign(static_cast<std::size_t>(Cube_words), 0);
  const OpenParts open(c);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Word* x = rows[r];
    int d = 0, where = -1;
    if (empty_part[r]) {
      d = distance(c, x, Nof_parts + 1);
      if (d == 1)
        for (int i = 0; i < Nof_parts && where < 0; ++i)
          if (raw::and_part_zero(c, x, i)) where = i;
    } else {
      for (const auto& [w, m] : open.pairs) {
        const Word y = c[w] & x[w];
        const Word miss = ~(y | (y << 1)) & m;
        if (miss != 0) {
          d += raw::bit_count(miss);
          where = 16 * w + (31 - __builtin_ctz(miss)) / 2;
        }
      }
      for (std::size_t q = 0; q < open.wide.size(); ++q)
        if (open.misses(x, q)) ++d, where = open.wide[q];
    }
    misses[r] = d;
    if (d != 1) continue;
    for (int w = Part_spans[where].w0; w <= Part_spans[where].w1; ++w)
      blocked[static_cast<std::size_t>(w)] |= x[w] & raw::part_word_mask(where, w);
  }
}

namespace {

// The cofactor of the cubes at(0), ..., at(n - 1) but cube `skip`, appended to out.
template <typename At>
void cofactor_into(FlatRun& x, int n, At at, const Word* c, int skip, FlatCover& out) {
  const int W = x.W;
  // c's words of the wide parts, each part's entries ending at a mark: a cube meets c there
  // when it holds one of these positions. On the stack when they fit: this runs at every step
  // of the recursions.
  std::pair<int, Word> small[32];
  std::vector<std::pair<int, Word>> big;
  std::pair<int, Word>* wide = small;
  const int wide_parts = Nof_parts - Binary_parts;
  const int max_entries = Cube_words + 2 * wide_parts;
  if (max_entries > 32) {
    big.resize(static_cast<std::size_t>(max_entries));
    wide = big.data();
  }
  int entries = 0;
  for (int i = Binary_parts; i < Nof_parts; ++i) {
    const PartSpan& s = Part_spans[i];
    for (int w = s.w0; w <= s.w1; ++w)
      if (const Word m = c[w] & raw::part_word_mask(s, w)) wide[entries++] = {w, m};
    wide[entries++] = {-1, 0};
  }
  const int pairs_words = (2 * Binary_parts + 31) / 32;
  const int full_pairs = Binary_parts / 16;
  const Word last_valid =
      full_pairs < pairs_words ? 0xAAAAAAAAu & ~(0xFFFFFFFFu >> (2 * (Binary_parts - 16 * full_pairs))) : 0;
  // The rows are made in the run's scratch and added at once: a cofactor is made at every step
  // of the recursions, and growing it cube by cube cost more than the cubes themselves.
  std::vector<Word>& buf = x.cofactor_rows;
  if (buf.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(W))
    buf.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(W));
  Word* t = buf.data();
  const Word* full = x.full.data();
  for (int k = 0; k < n; ++k) {
    if (k == skip) continue;
    const Word* d = at(k);
    bool meets = true;
    for (int w = 0; w < full_pairs && meets; ++w) {
      const Word y = d[w] & c[w];
      meets = (~(y | (y << 1)) & 0xAAAAAAAAu) == 0;
    }
    if (meets && last_valid != 0) {
      const Word y = d[full_pairs] & c[full_pairs];
      meets = (~(y | (y << 1)) & last_valid) == 0;
    }
    if (meets && entries > 0) {
      bool hit = false;
      for (int j = 0; j < entries && meets; ++j) {
        if (wide[j].first < 0) {
          meets = hit;
          hit = false;
        } else if (!hit && (d[wide[j].first] & wide[j].second)) {
          hit = true;
        }
      }
    }
    if (!meets) continue;
    for (int j = 0; j < W; ++j) t[j] = (d[j] | ~c[j]) & full[j];
    t += W;
  }
  out.w.insert(out.w.end(), buf.data(), t);
  x.work(n / 8 + 1);
}

void cofactor(FlatRun& x, const std::vector<const Word*>& cover, const Word* c, FlatCover& out) {
  out.clear();
  cofactor_into(x, static_cast<int>(cover.size()), [&](int k) { return cover[static_cast<std::size_t>(k)]; }, c, -1, out);
}

}  // namespace

void cofactor(FlatRun& x, const FlatCover& cover, const Word* c, int skip, FlatCover& out) {
  out.clear();
  cofactor_into(x, cover.n(), [&](int k) { return cover.at(k); }, c, skip, out);
}

namespace {

using Level = FlatRun::Level;

// Keeps only the cubes that are full in every unate part (a part in which the cubes that are not
// full there miss some position): a point with that position is covered by those cubes alone,
// and the cover is a tautology only if they are. Returns false when some position is held by
// no cube (a point is missed).
bool simplify(FlatRun& x, Level& L, bool* changed) {
  *changed = false;
  FlatCover& F = L.F;
  const int n = F.n();
  std::vector<Word>& any = L.any;
  std::vector<Word>& partial = L.partial;
  any.assign(static_cast<std::size_t>(x.W), 0);
  partial.assign(static_cast<std::size_t>(x.W), 0);
  for (int k = 0; k < n; ++k) {
    const Word* c = F.at(k);
    for (int j = 0; j < x.W; ++j) any[static_cast<std::size_t>(j)] |= c[j];
  }
  for (int j = 0; j < x.W; ++j)
    if (any[static_cast<std::size_t>(j)] != x.full[static_cast<std::size_t>(j)]) return false;
  // Positions held by cubes that are not full in their part: a part where these miss a position
  // only needs the cubes full in it.
  std::vector<char>& unate = L.unate;
  unate.assign(static_cast<std::size_t>(Nof_parts), 0);
  for (int k = 0; k < n; ++k) {
    const Word* c = F.at(k);
    each_open_part(x, c, [&](int i) {
      const PartSpan& s = Part_spans[i];
      for (int w = s.w0; w <= s.w1; ++w) partial[static_cast<std::size_t>(w)] |= c[w] & raw::part_word_mask(i, w);
    });
  }
  bool any_unate = false;
  for (int i = 0; i < Nof_parts; ++i)
    if (!part_full(x, partial.data(), i)) unate[static_cast<std::size_t>(i)] = 1, any_unate = true;
  if (!any_unate) return true;
  // The kept cubes move forward in place, in their order.
  int kept = 0;
  for (int k = 0; k < n; ++k) {
    const Word* c = F.at(k);
    bool keep = true;
    each_open_part(x, c, [&](int i) {
      if (unate[static_cast<std::size_t>(i)]) keep = false;
    });
    if (!keep) continue;
    if (kept != k) std::copy(c, c + x.W, F.at(kept));
    ++kept;
  }
  *changed = kept != n;
  F.w.resize(static_cast<std::size_t>(kept) * static_cast<std::size_t>(x.W));
  return true;
}

// The part to split on: the one in which the most cubes are not full; -1 when a cube is full.
int split_part(FlatRun& x, const FlatCover& F, int* active_parts) {
  std::vector<int>& count = x.part_count;
  count.assign(static_cast<std::size_t>(Nof_parts), 0);
  // The parts counted at all are listed as they are met, and only they are searched for the
  // best (most cubes, then the lowest part): the covers deep in the recursions are small, and a
  // pass over every part cost more.
  std::vector<int>& touched = x.touched_parts;
  touched.clear();
  int* cnt = count.data();
  for (int k = 0; k < F.n(); ++k) {
    bool full = true;
    each_open_part(x, F.at(k), [&](int i) {
      if (cnt[i]++ == 0) touched.push_back(i);
      full = false;
    });
    if (full) return -1;
  }
  int best = 0;
  for (int i : touched)
    if (cnt[i] > cnt[best] || (cnt[i] == cnt[best] && i < best)) best = i;
  *active_parts = static_cast<int>(touched.size());
  return best;
}

// Two cubes that split part i: the first half of the positions that some cube of F lacks, and
// all the rest. Positions every cube holds decide nothing, so each cofactor has fewer positions
// left to split on.
void halves(FlatRun& x, const FlatCover& F, int i, std::vector<Word>& a, std::vector<Word>& b) {
  std::vector<int>& open = x.open_positions;
  open.clear();
  for (int j = 0; j < Part_sizes[i]; ++j) {
    const int p = Part_starts[i] + j;
    const Word bit = 0x80000000u >> (p % 32);
    for (int k = 0; k < F.n(); ++k)
      if (!(F.at(k)[p / 32] & bit)) {
        open.push_back(p);
        break;
      }
  }
  a = x.full;
  b = x.full;
  for (int w = Part_spans[i].w0; w <= Part_spans[i].w1; ++w) a[static_cast<std::size_t>(w)] &= ~raw::part_word_mask(i, w);
  const std::size_t half = (open.size() + 1) / 2;
  for (std::size_t j = 0; j < half; ++j) {
    const int p = open[j];
    a[static_cast<std::size_t>(p / 32)] |= 0x80000000u >> (p % 32);
    b[static_cast<std::size_t>(p / 32)] &= ~(0x80000000u >> (p % 32));
  }
}

// Whether the union of the cover at depth d is the whole space.
bool tautology_at(FlatRun& x, std::size_t d) {
  Level& L = x.level(d);
  FlatCover& F = L.F;
  for (;;) {
    if (x.stop) return false;
    x.work(F.n() * (4 + Nof_parts / 8) / 16 + 1);
    if (F.n() == 0) return false;
    bool changed = false;
    if (!simplify(x, L, &changed)) return false;
    if (!changed) break;
  }
  if (F.n() == 0) return false;
  int active = 0;
  const int i = split_part(x, F, &active);
  if (i < 0 || active <= 1) return true;
  halves(x, F, i, L.a, L.b);
  FlatCover& C = x.level(d + 1).F;
  cofactor(x, F, L.a.data(), -1, C);
  if (!tautology_at(x, d + 1)) return false;
  cofactor(x, F, L.b.data(), -1, C);
  return tautology_at(x, d + 1);
}

}  // namespace

bool tautology(FlatRun& x, FlatCover F) {
  x.level(0).F = std::move(F);
  return tautology_at(x, 0);
}

bool covered_by(FlatRun& x, const Word* c, const FlatCover& cover, int skip, const FlatCover& extra) {
  FlatCover& C = x.level(0).F;
  cofactor(x, cover, c, skip, C);
  cofactor_into(x, extra.n(), [&](int k) { return extra.at(k); }, c, -1, C);
  return tautology_at(x, 0);
}

bool covered_by(FlatRun& x, const Word* c, const std::vector<const Word*>& others, const FlatCover& extra) {
  FlatCover& C = x.level(0).F;
  cofactor(x, others, c, C);
  cofactor_into(x, extra.n(), [&](int k) { return extra.at(k); }, c, -1, C);
  return tautology_at(x, 0);
}

namespace {

// The smallest cube containing the complement of the cover at depth d, into out; all zero when
// the cover is a tautology. On a stop the universe, which only weakens a reduction.
void complement_hull(FlatRun& x, std::size_t d, std::vector<Word>& out) {
  Level& L = x.level(d);
  const FlatCover& F = L.F;
  x.work(F.n() * (4 + Nof_parts / 8) / 16 + 1);
  if (x.stop || F.n() == 0) {
    out = x.full;
    return;
  }
  int active = 0;
  const int i = split_part(x, F, &active);
  if (i < 0) {
    out.assign(static_cast<std::size_t>(x.W), 0);
    return;
  }
  if (F.n() == 1) {
    // One cube: the complement is the union over its restricted parts of that part inverted.
    const Word* c = F.at(0);
    out = x.full;
    int restricted = 0, which = -1;
    for (int p = 0; p < Nof_parts; ++p)
      if (!part_full(x, c, p)) ++restricted, which = p;
    if (restricted == 1) {
      const PartSpan& s = Part_spans[which];
      for (int w = s.w0; w <= s.w1; ++w) {
        const Word m = raw::part_word_mask(which, w);
        out[static_cast<std::size_t>(w)] = (out[static_cast<std::size_t>(w)] & ~m) | (~c[w] & m);
      }
    }
    return;
  }
  std::vector<Word>&a = L.a, &b = L.b, &ra = L.ra, &rb = L.rb;
  halves(x, F, i, a, b);
  FlatCover& C = x.level(d + 1).F;
  cofactor(x, F, a.data(), -1, C);
  complement_hull(x, d + 1, ra);
  cofactor(x, F, b.data(), -1, C);
  complement_hull(x, d + 1, rb);
  out.assign(static_cast<std::size_t>(x.W), 0);
  for (int j = 0; j < x.W; ++j) {
    ra[static_cast<std::size_t>(j)] &= a[static_cast<std::size_t>(j)];
    rb[static_cast<std::size_t>(j)] &= b[static_cast<std::size_t>(j)];
  }
  const bool na = raw::is_null(ra.data()), nb = raw::is_null(rb.data());
  if (na && nb) return;
  for (int j = 0; j < x.W; ++j)
    out[static_cast<std::size_t>(j)] = (na ? 0 : ra[static_cast<std::size_t>(j)]) | (nb ? 0 : rb[static_cast<std::size_t>(j)]);
}

// c inside the smallest cube that holds the complement of the cover at depth 0 (its cofactors).
void shrink(FlatRun& x, const Word* c, std::vector<Word>& out) {
  std::vector<Word>& h = x.hull;
  complement_hull(x, 0, h);
  out.assign(c, c + x.W);
  for (int j = 0; j < x.W; ++j) out[static_cast<std::size_t>(j)] &= h[static_cast<std::size_t>(j)];
}

}  // namespace

void reduce_cube(FlatRun& x, const Word* c, const FlatCover& cover, int skip, const FlatCover& D,
                 std::vector<Word>& out) {
  FlatCover& C = x.level(0).F;
  cofactor(x, cover, c, skip, C);
  cofactor_into(x, D.n(), [&](int k) { return D.at(k); }, c, -1, C);
  shrink(x, c, out);
}

void reduce_cube(FlatRun& x, const Word* c, const std::vector<const Word*>& others, const FlatCover& D,
                 std::vector<Word>& out) {
  FlatCover& C = x.level(0).F;
  cofactor(x, others, c, C);
  cofactor_into(x, D.n(), [&](int k) { return D.at(k); }, c, -1, C);
  shrink(x, c, out);
}

}  // namespace velquor::cube
