// The improvement loop: expand, irredundant and reduce repeated while the cover shrinks, then
// the last attempts (every cube reduced on its own and the pieces expanded together) and a
// sparse finish that trades output positions for fewer literals.
//
// The loop works on flat copies of the cubes outside the arena: it allocates and frees a great
// many short-lived cubes, and its result is handed back as one new cover.
#include <algorithm>
#include <cstring>

#include "synth/cube/algorithms.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

using Word = std::uint32_t;

int W = 0;                         // words per cube
std::vector<Word> g_full;          // the universe cube
std::vector<std::vector<Word>> g_part_mask;
std::vector<int> g_part_of;        // part of each position
int g_literal_parts = 0;           // parts that count as literals: all but the last

// Work accounting: a deterministic budget so that a hard problem ends in bounded time with the
// same answer on every run, and the driver's poll point between units of work.
long g_work = 0;
long g_budget = 0;
bool g_stop = false;

void work(long units) {
  const long before = g_work;
  g_work += units;
  if (g_work > g_budget) g_stop = true;
  if ((before >> 12) != (g_work >> 12) && poll_point()) g_stop = true;
}

// When non-zero, the orders of reduce and expand are shuffled with this seed: another walk
// through the same cover that may leave a local minimum.
std::uint32_t g_shuffle = 0;

void maybe_shuffle(std::vector<int>& order) {
  if (g_shuffle == 0) return;
  std::uint32_t x = g_shuffle;
  for (std::size_t k = order.size(); k > 1; --k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::swap(order[k - 1], order[x % k]);
  }
  g_shuffle = x == 0 ? 1 : x;
}

struct Cover {
  std::vector<Word> w;
  int n() const { return static_cast<int>(w.size() / static_cast<std::size_t>(W)); }
  Word* at(int k) { return w.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(W); }
  const Word* at(int k) const { return w.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(W); }
  void push(const Word* c) { w.insert(w.end(), c, c + W); }
  void clear() { w.clear(); }
};

bool part_full(const Word* c, int i) { return raw::sharp_part_zero(g_full.data(), c, i); }

// Calls fn(i) for each part in which c is not full; the leading two-position parts a word at a
// time.
template <typename Fn>
void each_open_part(const Word* c, Fn fn) {
  const int pairs_words = (2 * Binary_parts + 31) / 32;
  for (int w = 0; w < pairs_words; ++w) {
    const int left = Binary_parts - 16 * w;
    const Word valid = left >= 16 ? 0xAAAAAAAAu : (0xAAAAAAAAu & ~(0xFFFFFFFFu >> (2 * left)));
    Word open = ~(c[w] & (c[w] << 1)) & valid;
    while (open) {
      const int b = 31 - __builtin_clz(open);
      fn(16 * w + (31 - b) / 2);
      open &= ~(1u << b);
    }
  }
  for (int i = Binary_parts; i < Nof_parts; ++i)
    if (!part_full(c, i)) fn(i);
}

int bits_in(const Word* c) {
  int n = 0;
  for (int k = 0; k < W; ++k) n += raw::bit_count(c[k]);
  return n;
}

int literals(const Word* c) {
  int n = 0;
  each_open_part(c, [&](int i) { n += i < g_literal_parts ? 1 : 0; });
  return n;
}

// Number of parts in which a AND b is empty, counted up to `cap`.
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

// Cubes of `cover` that meet c, seen from inside c (c's absent positions added).
void cofactor(const Cover& cover, const Word* c, int skip, Cover& out) {
  out.clear();
  std::vector<Word> t(static_cast<std::size_t>(W));
  for (int k = 0; k < cover.n(); ++k) {
    if (k == skip) continue;
    const Word* d = cover.at(k);
    if (distance(d, c, 1) != 0) continue;
    for (int j = 0; j < W; ++j) t[static_cast<std::size_t>(j)] = (d[j] | ~c[j]) & g_full[static_cast<std::size_t>(j)];
    out.push(t.data());
  }
  work(cover.n() / 8 + 1);
}

// Drops cubes that are full in every part of `unate` parts' complement... see below: the parts
// in which no cube holds some position can be decided on the cubes full there alone.
// Returns false when some position is held by no cube (a point is missed).
bool simplify(Cover& F, bool* changed) {
  *changed = false;
  const int n = F.n();
  std::vector<Word> any(static_cast<std::size_t>(W), 0), partial(static_cast<std::size_t>(W), 0);
  for (int k = 0; k < n; ++k) {
    const Word* c = F.at(k);
    for (int j = 0; j < W; ++j) any[static_cast<std::size_t>(j)] |= c[j];
  }
  for (int j = 0; j < W; ++j)
    if (any[static_cast<std::size_t>(j)] != g_full[static_cast<std::size_t>(j)]) return false;
  // Positions held by cubes that are not full in their part: a part where these miss a position
  // only needs the cubes full in it.
  std::vector<char> unate(static_cast<std::size_t>(Nof_parts), 0);
  for (int k = 0; k < n; ++k) {
    const Word* c = F.at(k);
    each_open_part(c, [&](int i) {
      const PartSpan& s = Part_spans[i];
      const auto& pm = g_part_mask[static_cast<std::size_t>(i)];
      for (int w = s.w0; w <= s.w1; ++w) partial[static_cast<std::size_t>(w)] |= c[w] & pm[static_cast<std::size_t>(w)];
    });
  }
  bool any_unate = false;
  for (int i = 0; i < Nof_parts; ++i)
    if (!part_full(partial.data(), i)) unate[static_cast<std::size_t>(i)] = 1, any_unate = true;
  if (!any_unate) return true;
  Cover G;
  for (int k = 0; k < n; ++k) {
    const Word* c = F.at(k);
    bool keep = true;
    each_open_part(c, [&](int i) {
      if (unate[static_cast<std::size_t>(i)]) keep = false;
    });
    if (keep) G.push(c);
  }
  *changed = G.n() != n;
  F = std::move(G);
  return true;
}

// The part to split on: the one in which the most cubes are not full; -1 when a cube is full.
int split_part(const Cover& F, int* active_parts) {
  std::vector<int> count(static_cast<std::size_t>(Nof_parts), 0);
  for (int k = 0; k < F.n(); ++k) {
    bool full = true;
    each_open_part(F.at(k), [&](int i) {
      ++count[static_cast<std::size_t>(i)];
      full = false;
    });
    if (full) return -1;
  }
  int best = 0, active = 0;
  for (int i = 0; i < Nof_parts; ++i) {
    if (count[static_cast<std::size_t>(i)] > 0) ++active;
    if (count[static_cast<std::size_t>(i)] > count[static_cast<std::size_t>(best)]) best = i;
  }
  *active_parts = active;
  return best;
}

// Two cubes that split part i: the first half of the positions that some cube of F lacks, and
// all the rest. Positions every cube holds decide nothing, so each cofactor has fewer positions
// left to split on.
void halves(const Cover& F, int i, std::vector<Word>& a, std::vector<Word>& b) {
  std::vector<int> open;
  for (int j = 0; j < Part_sizes[i]; ++j) {
    const int p = Part_starts[i] + j;
    const Word bit = 0x80000000u >> (p % 32);
    for (int k = 0; k < F.n(); ++k)
      if (!(F.at(k)[p / 32] & bit)) {
        open.push_back(p);
        break;
      }
  }
  a = g_full;
  b = g_full;
  const auto& pm = g_part_mask[static_cast<std::size_t>(i)];
  for (int w = 0; w < W; ++w) a[static_cast<std::size_t>(w)] &= ~pm[static_cast<std::size_t>(w)];
  const std::size_t half = (open.size() + 1) / 2;
  for (std::size_t j = 0; j < half; ++j) {
    const int p = open[j];
    a[static_cast<std::size_t>(p / 32)] |= 0x80000000u >> (p % 32);
    b[static_cast<std::size_t>(p / 32)] &= ~(0x80000000u >> (p % 32));
  }
}

bool tautology(Cover F) {
  for (;;) {
    if (g_stop) return false;
    work(F.n() * (4 + Nof_parts / 8) / 16 + 1);
    if (F.n() == 0) return false;
    bool changed = false;
    if (!simplify(F, &changed)) return false;
    if (!changed) break;
  }
  if (F.n() == 0) return false;
  int active = 0;
  const int i = split_part(F, &active);
  if (i < 0 || active <= 1) return true;
  std::vector<Word> a, b;
  halves(F, i, a, b);
  Cover C;
  cofactor(F, a.data(), -1, C);
  if (!tautology(std::move(C))) return false;
  cofactor(F, b.data(), -1, C);
  return tautology(std::move(C));
}

// Whether c lies inside the union of `cover` (all but cube `skip`) and `extra`.
bool covered_by(const Word* c, const Cover& cover, int skip, const Cover& extra) {
  Cover C, E;
  cofactor(cover, c, skip, C);
  cofactor(extra, c, -1, E);
  C.w.insert(C.w.end(), E.w.begin(), E.w.end());
  return tautology(std::move(C));
}

// The smallest cube containing the complement of F; all zero when F is a tautology. On a stop
// the universe, which only weakens a reduction.
void complement_hull(Cover F, std::vector<Word>& out) {
  work(F.n() * (4 + Nof_parts / 8) / 16 + 1);
  if (g_stop || F.n() == 0) {
    out = g_full;
    return;
  }
  int active = 0;
  const int i = split_part(F, &active);
  if (i < 0) {
    out.assign(static_cast<std::size_t>(W), 0);
    return;
  }
  if (F.n() == 1) {
    // One cube: the complement is the union over its restricted parts of that part inverted.
    const Word* c = F.at(0);
    out = g_full;
    int restricted = 0, which = -1;
    for (int p = 0; p < Nof_parts; ++p)
      if (!part_full(c, p)) ++restricted, which = p;
    if (restricted == 1) {
      const PartSpan& s = Part_spans[which];
      for (int w = s.w0; w <= s.w1; ++w) {
        const Word m = g_part_mask[static_cast<std::size_t>(which)][static_cast<std::size_t>(w)];
        out[static_cast<std::size_t>(w)] = (out[static_cast<std::size_t>(w)] & ~m) | (~c[w] & m);
      }
    }
    return;
  }
  std::vector<Word> a, b, ra, rb;
  halves(F, i, a, b);
  Cover C;
  cofactor(F, a.data(), -1, C);
  complement_hull(std::move(C), ra);
  cofactor(F, b.data(), -1, C);
  complement_hull(std::move(C), rb);
  out.assign(static_cast<std::size_t>(W), 0);
  for (int j = 0; j < W; ++j) {
    const Word x = ra[static_cast<std::size_t>(j)] & a[static_cast<std::size_t>(j)];
    const Word y = rb[static_cast<std::size_t>(j)] & b[static_cast<std::size_t>(j)];
    ra[static_cast<std::size_t>(j)] = x;
    rb[static_cast<std::size_t>(j)] = y;
  }
  const bool na = raw::is_null(ra.data()), nb = raw::is_null(rb.data());
  if (na && nb) return;
  for (int j = 0; j < W; ++j)
    out[static_cast<std::size_t>(j)] = (na ? 0 : ra[static_cast<std::size_t>(j)]) | (nb ? 0 : rb[static_cast<std::size_t>(j)]);
}

// c shrunk to the smallest cube holding the points of c outside cover (minus cube skip) and D;
// null when there are none.
void reduce_cube(const Word* c, const Cover& cover, int skip, const Cover& D, std::vector<Word>& out) {
  Cover C, E;
  cofactor(cover, c, skip, C);
  cofactor(D, c, -1, E);
  C.w.insert(C.w.end(), E.w.begin(), E.w.end());
  std::vector<Word> h;
  complement_hull(std::move(C), h);
  out.assign(c, c + W);
  for (int j = 0; j < W; ++j) out[static_cast<std::size_t>(j)] &= h[static_cast<std::size_t>(j)];
}

struct Cost {
  int cubes = 0;
  long lits = 0;
  bool operator<(const Cost& o) const { return cubes != o.cubes ? cubes < o.cubes : lits < o.lits; }
};

Cost cost(const Cover& F) {
  Cost k;
  k.cubes = F.n();
  for (int j = 0; j < F.n(); ++j) k.lits += literals(F.at(j));
  return k;
}

// The blocking (off-set) cover with, per position, the off-set cubes holding it.
struct Blocking {
  Cover R;
  std::vector<std::vector<int>> holding;
};

// Grows cube F[k] into a prime against the off-set: first towards the other cubes still to be
// covered (the one whose inclusion covers most of the others first), then position by
// position, the positions most often present in the cover first.
void expand_cube(const Cover& F, int k, const std::vector<char>& done, const Blocking& B,
                 const std::vector<int>& position_order, bool inputs_only, std::vector<Word>& raise) {
  const Cover& R = B.R;
  const int m = R.n();
  raise.assign(F.at(k), F.at(k) + W);
  std::vector<Word> free(static_cast<std::size_t>(W));
  for (int j = 0; j < W; ++j) free[static_cast<std::size_t>(j)] = g_full[static_cast<std::size_t>(j)] & ~raise[static_cast<std::size_t>(j)];
  if (inputs_only && g_literal_parts < Nof_parts) {
    const auto& lm = g_part_mask[static_cast<std::size_t>(Nof_parts - 1)];
    for (int j = 0; j < W; ++j) free[static_cast<std::size_t>(j)] &= ~lm[static_cast<std::size_t>(j)];
  }
  std::vector<int> rd(static_cast<std::size_t>(m));
  auto lower = [&]() {
    for (int r = 0; r < m; ++r) {
      if (rd[static_cast<std::size_t>(r)] != 1) continue;
      const Word* x = R.at(r);
      for (int i = 0; i < Nof_parts; ++i)
        if (raw::and_part_zero(raise.data(), x, i)) {
          const auto& pm = g_part_mask[static_cast<std::size_t>(i)];
          for (int w = Part_spans[i].w0; w <= Part_spans[i].w1; ++w)
            free[static_cast<std::size_t>(w)] &= ~(x[w] & pm[static_cast<std::size_t>(w)]);
          break;
        }
    }
  };
  for (int r = 0; r < m; ++r) rd[static_cast<std::size_t>(r)] = distance(raise.data(), R.at(r), Nof_parts + 1);
  work(m / 4 + 1);
  for (int r = 0; r < m; ++r)
    if (rd[static_cast<std::size_t>(r)] == 0) return;  // not an implicant: leave it alone
  lower();

  std::vector<Word> s(static_cast<std::size_t>(W));
  auto within = [&](const Word* d, const std::vector<Word>& lim) {
    for (int j = 0; j < W; ++j)
      if (d[j] & ~lim[static_cast<std::size_t>(j)]) return false;
    return true;
  };
  if (!inputs_only) {
    std::vector<int> cand;
    std::vector<Word> reach(static_cast<std::size_t>(W));
    auto refresh = [&](std::vector<int>& list) {
      for (int j = 0; j < W; ++j) reach[static_cast<std::size_t>(j)] = raise[static_cast<std::size_t>(j)] | free[static_cast<std::size_t>(j)];
      std::vector<int> kept;
      for (int j : list)
        if (within(F.at(j), reach) && !within(F.at(j), raise)) kept.push_back(j);
      list.swap(kept);
    };
    for (int j = 0; j < F.n(); ++j)
      if (j != k && !done[static_cast<std::size_t>(j)]) cand.push_back(j);
    refresh(cand);
    while (!cand.empty() && !g_stop) {
      // Score: how many candidates the raise towards each would cover.
      const int nc = static_cast<int>(cand.size());
      std::vector<int> score(static_cast<std::size_t>(nc), 0);
      for (int a = 0; a < nc; ++a) {
        for (int j = 0; j < W; ++j) s[static_cast<std::size_t>(j)] = raise[static_cast<std::size_t>(j)] | F.at(cand[static_cast<std::size_t>(a)])[j];
        for (int b = 0; b < nc; ++b)
          if (within(F.at(cand[static_cast<std::size_t>(b)]), s)) ++score[static_cast<std::size_t>(a)];
      }
      work(static_cast<long>(nc) * nc / 16 + 1);
      std::vector<int> by(static_cast<std::size_t>(nc));
      for (int a = 0; a < nc; ++a) by[static_cast<std::size_t>(a)] = a;
      std::stable_sort(by.begin(), by.end(), [&](int x, int y) { return score[static_cast<std::size_t>(x)] > score[static_cast<std::size_t>(y)]; });
      int chosen = -1;
      std::vector<char> infeasible(static_cast<std::size_t>(nc), 0);
      for (int a : by) {
        const Word* d = F.at(cand[static_cast<std::size_t>(a)]);
        int changed_parts = 0;
        for (int i = 0; i < Nof_parts; ++i)
          if (!raw::sharp_part_zero(d, raise.data(), i)) ++changed_parts;
        for (int j = 0; j < W; ++j) s[static_cast<std::size_t>(j)] = raise[static_cast<std::size_t>(j)] | d[j];
        bool ok = true;
        for (int r = 0; r < m && ok; ++r)
          if (rd[static_cast<std::size_t>(r)] <= changed_parts && distance(s.data(), R.at(r), 1) == 0) ok = false;
        work(m / 8 + 1);
        if (ok) {
          chosen = a;
          break;
        }
        infeasible[static_cast<std::size_t>(a)] = 1;
        if (g_stop) break;
      }
      if (chosen < 0) break;
      const Word* d = F.at(cand[static_cast<std::size_t>(chosen)]);
      for (int j = 0; j < W; ++j) {
        raise[static_cast<std::size_t>(j)] |= d[j];
        free[static_cast<std::size_t>(j)] &= ~raise[static_cast<std::size_t>(j)];
      }
      for (int r = 0; r < m; ++r) rd[static_cast<std::size_t>(r)] = distance(raise.data(), R.at(r), Nof_parts + 1);
      work(m / 4 + 1);
      lower();
      std::vector<int> rest;
      for (int a = 0; a < nc; ++a)
        if (!infeasible[static_cast<std::size_t>(a)]) rest.push_back(cand[static_cast<std::size_t>(a)]);
      cand.swap(rest);
      refresh(cand);
    }
  }
  // Position by position.
  for (int p : position_order) {
    if (g_stop) break;
    if (!(free[static_cast<std::size_t>(p / 32)] & (0x80000000u >> (p % 32)))) continue;
    const int i = g_part_of[static_cast<std::size_t>(p)];
    bool ok = true;
    const auto& hold = B.holding[static_cast<std::size_t>(p)];
    for (int r : hold)
      if (rd[static_cast<std::size_t>(r)] == 1 && raw::and_part_zero(raise.data(), R.at(r), i)) {
        ok = false;
        break;
      }
    work(static_cast<long>(hold.size()) / 16 + 1);
    if (!ok) continue;
    for (int r : hold)
      if (raw::and_part_zero(raise.data(), R.at(r), i)) --rd[static_cast<std::size_t>(r)];
    raise[static_cast<std::size_t>(p / 32)] |= 0x80000000u >> (p % 32);
  }
}

// Every cube of F grown into a prime, the largest cubes first; cubes inside an earlier prime
// are not grown again. `covers` gets, per prime, the number of cubes of F inside it.
Cover expand(const Cover& F, const Blocking& B, bool inputs_only, std::vector<int>* covers = nullptr) {
  const int n = F.n();
  std::vector<int> order(static_cast<std::size_t>(n)), size(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k, size[static_cast<std::size_t>(k)] = bits_in(F.at(k));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size[static_cast<std::size_t>(a)] > size[static_cast<std::size_t>(b)]; });
  maybe_shuffle(order);
  // Positions by how many of the cubes still to cover hold them, most first: raising those
  // makes room for the cubes that are left.
  std::vector<int> count(static_cast<std::size_t>(Nof_positions), 0), porder(static_cast<std::size_t>(Nof_positions));
  auto tally = [&](int j, int d) {
    const Word* c = F.at(j);
    for (int w = 0; w < W; ++w)
      for (Word x = c[w]; x != 0; x &= ~(0x80000000u >> __builtin_clz(x)))
        count[static_cast<std::size_t>(32 * w + __builtin_clz(x))] += d;
  };
  for (int j = 0; j < n; ++j) tally(j, 1);
  std::vector<char> done(static_cast<std::size_t>(n), 0);
  Cover out;
  std::vector<Word> prime;
  for (int k : order) {
    if (done[static_cast<std::size_t>(k)]) continue;
    if (g_stop) {
      prime.assign(F.at(k), F.at(k) + W);
    } else {
      for (int p = 0; p < Nof_positions; ++p) porder[static_cast<std::size_t>(p)] = p;
      std::stable_sort(porder.begin(), porder.end(), [&](int a, int b) { return count[static_cast<std::size_t>(a)] > count[static_cast<std::size_t>(b)]; });
      work(Nof_positions / 16 + 1);
      expand_cube(F, k, done, B, porder, inputs_only, prime);
    }
    int inside = 0;
    for (int j = 0; j < n; ++j)
      if (raw::covered(F.at(j), prime.data())) {
        if (!done[static_cast<std::size_t>(j)]) ++inside, tally(j, -1);
        done[static_cast<std::size_t>(j)] = 1;
      }
    if (!done[static_cast<std::size_t>(k)]) tally(k, -1);
    done[static_cast<std::size_t>(k)] = 1;
    out.push(prime.data());
    if (covers) covers->push_back(inside);
  }
  // A prime grown early may lie inside one grown later.
  Cover kept;
  std::vector<int> kept_covers;
  const int m = out.n();
  for (int a = 0; a < m; ++a) {
    bool inside = false;
    for (int b = 0; b < m && !inside; ++b) {
      if (a == b || !raw::covered(out.at(a), out.at(b))) continue;
      inside = !raw::covered(out.at(b), out.at(a)) || b < a;
    }
    if (!inside) {
      kept.push(out.at(a));
      if (covers) kept_covers.push_back((*covers)[static_cast<std::size_t>(a)]);
    }
  }
  if (covers) covers->swap(kept_covers);
  return kept;
}

// Minimum set cover of the rows by the columns (each row lists its columns): exact by branch and
// bound when small, greedy otherwise. Returns the chosen columns.
struct SetCover {
  std::vector<std::vector<int>> rows;
  std::vector<int> weight;  // tie-break: smaller total weight
  int ncols = 0;
  std::vector<int> best;
  long best_w = 0;
  long nodes = 0;

  void search(std::vector<char>& chosen, std::vector<int>& picked, long w, const std::vector<char>& rowdone) {
    if (++nodes > 200000 || g_stop) return;
    // First uncovered row with fewest columns.
    int pick = -1;
    std::size_t fewest = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rowdone[r]) continue;
      bool hit = false;
      for (int c : rows[r])
        if (chosen[static_cast<std::size_t>(c)]) {
          hit = true;
          break;
        }
      if (hit) continue;
      if (pick < 0 || rows[r].size() < fewest) pick = static_cast<int>(r), fewest = rows[r].size();
    }
    if (pick < 0) {
      const std::size_t k = picked.size();
      if (k < best.size() || (k == best.size() && w < best_w)) best = picked, best_w = w;
      return;
    }
    // Every branch adds a column.
    if (picked.size() + 1 > best.size()) return;
    for (int c : rows[static_cast<std::size_t>(pick)]) {
      chosen[static_cast<std::size_t>(c)] = 1;
      picked.push_back(c);
      search(chosen, picked, w + weight[static_cast<std::size_t>(c)], rowdone);
      picked.pop_back();
      chosen[static_cast<std::size_t>(c)] = 0;
    }
  }

  std::vector<int> greedy() {
    std::vector<char> rowdone(rows.size(), 0), chosen(static_cast<std::size_t>(ncols), 0);
    std::vector<int> picked;
    std::size_t left = rows.size();
    std::vector<std::vector<int>> col_rows(static_cast<std::size_t>(ncols));
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int c : rows[r]) col_rows[static_cast<std::size_t>(c)].push_back(static_cast<int>(r));
    while (left > 0) {
      // Rows with a single column force it.
      int take = -1;
      for (std::size_t r = 0; r < rows.size() && take < 0; ++r)
        if (!rowdone[r] && rows[r].size() == 1) take = rows[r][0];
      if (take < 0) {
        double best_score = -1;
        for (int c = 0; c < ncols; ++c) {
          if (chosen[static_cast<std::size_t>(c)]) continue;
          double sc = 0;
          for (int r : col_rows[static_cast<std::size_t>(c)])
            if (!rowdone[static_cast<std::size_t>(r)]) sc += 1.0 / static_cast<double>(rows[static_cast<std::size_t>(r)].size());
          if (sc > best_score + 1e-12) best_score = sc, take = c;
        }
      }
      chosen[static_cast<std::size_t>(take)] = 1;
      picked.push_back(take);
      for (int r : col_rows[static_cast<std::size_t>(take)])
        if (!rowdone[static_cast<std::size_t>(r)]) rowdone[static_cast<std::size_t>(r)] = 1, --left;
    }
    // Drop picks whose rows are all covered by the other picks, the last picked first.
    std::vector<int> hits(rows.size(), 0);
    for (int c : picked)
      for (int r : col_rows[static_cast<std::size_t>(c)]) ++hits[static_cast<std::size_t>(r)];
    std::vector<int> kept;
    for (std::size_t a = picked.size(); a-- > 0;) {
      const int c = picked[a];
      bool needed = false;
      for (int r : col_rows[static_cast<std::size_t>(c)])
        if (hits[static_cast<std::size_t>(r)] == 1) needed = true;
      if (needed) {
        kept.push_back(c);
      } else {
        for (int r : col_rows[static_cast<std::size_t>(c)]) --hits[static_cast<std::size_t>(r)];
      }
    }
    return kept;
  }

  std::vector<int> solve() {
    std::vector<int> g = greedy();
    if (ncols > 40 || rows.size() > 2000) return g;
    best = g;
    best_w = 0;
    for (int c : g) best_w += weight[static_cast<std::size_t>(c)];
    std::vector<char> chosen(static_cast<std::size_t>(ncols), 0), rowdone(rows.size(), 0);
    std::vector<int> picked;
    search(chosen, picked, 0, rowdone);
    return best;
  }
};

// Pieces of cube c outside cube q (disjoint), appended to out.
void sharp_pieces(const Word* c, const Word* q, Cover& out) {
  std::vector<Word> keep(c, c + W), piece(static_cast<std::size_t>(W));
  for (int i = 0; i < Nof_parts; ++i) {
    if (raw::sharp_part_zero(keep.data(), q, i)) continue;
    piece = keep;
    const auto& pm = g_part_mask[static_cast<std::size_t>(i)];
    for (int w = Part_spans[i].w0; w <= Part_spans[i].w1; ++w) {
      piece[static_cast<std::size_t>(w)] &= ~(q[w] & pm[static_cast<std::size_t>(w)]);
      keep[static_cast<std::size_t>(w)] &= ~pm[static_cast<std::size_t>(w)] | q[w];
    }
    out.push(piece.data());
  }
}

// Without the cubes that the others and D cover: the cubes no others cover stay, those that
// the staying ones cover go, and among the rest a smallest set that covers what they must is
// chosen as a covering problem over pieces of their uncovered regions.
Cover irredundant(const Cover& F, const Cover& D) {
  const int n = F.n();
  std::vector<char> essential(static_cast<std::size_t>(n), 0);
  Cover none;
  for (int k = 0; k < n; ++k) {
    if (g_stop) return F;
    essential[static_cast<std::size_t>(k)] = covered_by(F.at(k), F, k, D) ? 0 : 1;
  }
  Cover E, ED;
  for (int k = 0; k < n; ++k)
    if (essential[static_cast<std::size_t>(k)]) E.push(F.at(k));
  ED = E;
  ED.w.insert(ED.w.end(), D.w.begin(), D.w.end());
  std::vector<int> partial;
  for (int k = 0; k < n; ++k) {
    if (essential[static_cast<std::size_t>(k)]) continue;
    if (g_stop) return F;
    if (!covered_by(F.at(k), ED, -1, none)) partial.push_back(k);
  }
  if (partial.empty()) return E;
  // Regions: each partially redundant cube minus E and D, cut along the other such cubes.
  const int np = static_cast<int>(partial.size());
  SetCover sc;
  sc.ncols = np;
  for (int a = 0; a < np; ++a) sc.weight.push_back(literals(F.at(partial[static_cast<std::size_t>(a)])));
  bool too_big = false;
  const std::size_t cap = 20000;
  std::vector<Word> t(static_cast<std::size_t>(W));
  for (int a = 0; a < np && !too_big; ++a) {
    const Word* c = F.at(partial[static_cast<std::size_t>(a)]);
    Cover pieces;
    pieces.push(c);
    for (int q = 0; q < ED.n() && !too_big; ++q) {
      const Word* x = ED.at(q);
      Cover next;
      for (int u = 0; u < pieces.n(); ++u) {
        if (distance(pieces.at(u), x, 1) != 0) {
          next.push(pieces.at(u));
        } else if (!raw::covered(pieces.at(u), x)) {
          sharp_pieces(pieces.at(u), x, next);
        }
      }
      pieces = std::move(next);
      work(pieces.n() / 8 + 1);
      if (static_cast<std::size_t>(pieces.n()) > cap || g_stop) too_big = true;
    }
    for (int b = 0; b < np && !too_big; ++b) {
      if (b == a) continue;
      const Word* x = F.at(partial[static_cast<std::size_t>(b)]);
      Cover next;
      for (int u = 0; u < pieces.n(); ++u) {
        const Word* pc = pieces.at(u);
        if (distance(pc, x, 1) != 0 || raw::covered(pc, x)) {
          next.push(pc);
        } else {
          for (int j = 0; j < W; ++j) t[static_cast<std::size_t>(j)] = pc[j] & x[j];
          next.push(t.data());
          sharp_pieces(pc, x, next);
        }
      }
      pieces = std::move(next);
      work(pieces.n() / 8 + 1);
      if (static_cast<std::size_t>(pieces.n()) > cap || g_stop) too_big = true;
    }
    if (too_big) break;
    for (int u = 0; u < pieces.n(); ++u) {
      std::vector<int> cols;
      for (int b = 0; b < np; ++b)
        if (raw::covered(pieces.at(u), F.at(partial[static_cast<std::size_t>(b)]))) cols.push_back(b);
      sc.rows.push_back(std::move(cols));
    }
    if (sc.rows.size() > 4 * cap) too_big = true;
  }
  std::vector<int> chosen;
  if (too_big) {
    // The plain way: drop the smallest partially redundant cubes one after the other.
    std::vector<int> order = partial;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return bits_in(F.at(x)) < bits_in(F.at(y)); });
    std::vector<char> gone(static_cast<std::size_t>(n), 0);
    for (int k : order) {
      Cover rest;
      for (int j = 0; j < n; ++j)
        if (j != k && !gone[static_cast<std::size_t>(j)]) rest.push(F.at(j));
      if (!g_stop && covered_by(F.at(k), rest, -1, D)) gone[static_cast<std::size_t>(k)] = 1;
    }
    Cover out;
    for (int j = 0; j < n; ++j)
      if (!gone[static_cast<std::size_t>(j)]) out.push(F.at(j));
    return out;
  }
  // Equal rows once.
  std::sort(sc.rows.begin(), sc.rows.end());
  sc.rows.erase(std::unique(sc.rows.begin(), sc.rows.end()), sc.rows.end());
  chosen = sc.solve();
  std::sort(chosen.begin(), chosen.end());
  Cover out;
  std::vector<char> pick(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) pick[static_cast<std::size_t>(k)] = essential[static_cast<std::size_t>(k)];
  for (int c : chosen) pick[static_cast<std::size_t>(partial[static_cast<std::size_t>(c)])] = 1;
  for (int k = 0; k < n; ++k)
    if (pick[static_cast<std::size_t>(k)]) out.push(F.at(k));
  return out;
}

// Each cube in turn shrunk against the others (already shrunk) and D: the largest cube first,
// then the others by their distance from it, the nearest first.
Cover reduce(const Cover& F, const Cover& D) {
  const int n = F.n();
  std::vector<int> order(static_cast<std::size_t>(n)), size(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k, size[static_cast<std::size_t>(k)] = bits_in(F.at(k));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size[static_cast<std::size_t>(a)] > size[static_cast<std::size_t>(b)]; });
  if (n > 0) {
    // The largest cube first, then the others by their distance from it, the nearest first.
    const Word* big = F.at(order[0]);
    std::vector<int> dist(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) dist[static_cast<std::size_t>(k)] = distance(big, F.at(k), Nof_parts + 1);
    std::stable_sort(order.begin() + 1, order.end(), [&](int a, int b) { return dist[static_cast<std::size_t>(a)] < dist[static_cast<std::size_t>(b)]; });
  }
  maybe_shuffle(order);
  Cover G = F;
  std::vector<char> gone(static_cast<std::size_t>(n), 0);
  std::vector<Word> r;
  for (int k : order) {
    if (g_stop) break;
    Cover others;
    for (int j = 0; j < n; ++j)
      if (j != k && !gone[static_cast<std::size_t>(j)]) others.push(G.at(j));
    reduce_cube(G.at(k), others, -1, D, r);
    if (raw::is_null(r.data())) {
      gone[static_cast<std::size_t>(k)] = 1;
    } else {
      std::memcpy(G.at(k), r.data(), sizeof(Word) * static_cast<std::size_t>(W));
    }
  }
  Cover out;
  for (int k = 0; k < n; ++k)
    if (!gone[static_cast<std::size_t>(k)]) out.push(G.at(k));
  return out;
}

// Every cube reduced against the unchanged others; the pieces that shrank are grown together,
// and the primes that take in two or more of them join the cover before an irredundant pass.
Cover last_gasp(const Cover& F, const Cover& D, const Blocking& B) {
  const int n = F.n();
  Cover G;
  std::vector<Word> r;
  for (int k = 0; k < n && !g_stop; ++k) {
    reduce_cube(F.at(k), F, k, D, r);
    if (!raw::is_null(r.data()) && std::memcmp(r.data(), F.at(k), sizeof(Word) * static_cast<std::size_t>(W)) != 0)
      G.push(r.data());
  }
  if (G.n() < 2 || g_stop) return F;
  std::vector<int> covers;
  const Cover P = expand(G, B, false, &covers);
  Cover H = F;
  bool added = false;
  for (int a = 0; a < P.n(); ++a)
    if (covers[static_cast<std::size_t>(a)] >= 2) H.push(P.at(a)), added = true;
  if (!added || g_stop) return F;
  return irredundant(H, D);
}

// Fewer output positions where the others cover them, then the inputs raised again.
Cover make_sparse(const Cover& F, const Cover& D, const Blocking& B) {
  if (g_literal_parts >= Nof_parts) return F;
  const int last = Nof_parts - 1;
  Cover G = F;
  const int n = G.n();
  std::vector<char> gone(static_cast<std::size_t>(n), 0);
  std::vector<Word> t(static_cast<std::size_t>(W));
  for (int k = 0; k < n && !g_stop; ++k) {
    Word* c = G.at(k);
    for (int j = 0; j < Part_sizes[last] && !g_stop; ++j) {
      const int p = Part_starts[last] + j;
      const Word bit = 0x80000000u >> (p % 32);
      if (!(c[p / 32] & bit)) continue;
      std::memcpy(t.data(), c, sizeof(Word) * static_cast<std::size_t>(W));
      const auto& pm = g_part_mask[static_cast<std::size_t>(last)];
      for (int w = 0; w < W; ++w) t[static_cast<std::size_t>(w)] &= ~pm[static_cast<std::size_t>(w)];
      t[static_cast<std::size_t>(p / 32)] |= bit;
      Cover others;
      for (int x = 0; x < n; ++x)
        if (x != k && !gone[static_cast<std::size_t>(x)]) others.push(G.at(x));
      if (covered_by(t.data(), others, -1, D)) c[p / 32] &= ~bit;
    }
    if (raw::part_zero(c, last)) gone[static_cast<std::size_t>(k)] = 1;
  }
  Cover H;
  for (int k = 0; k < n; ++k)
    if (!gone[static_cast<std::size_t>(k)]) H.push(G.at(k));
  if (g_stop) return F;
  return expand(H, B, true);
}

Cover from_list(Obj list) {
  Cover c;
  for (Obj x = list; x != 0; x = cdr(x))
    if (!raw::is_null(words(car(x)))) c.push(words(car(x)));
  return c;
}

Obj to_list(const Cover& c) {
  Obj head = 0;
  for (int k = c.n(); k-- > 0;) {
    const Obj cube = cube_alloc();
    std::memcpy(words(cube), c.at(k), sizeof(Word) * static_cast<std::size_t>(W));
    head = cons(cube, head);
  }
  return head;
}

}  // namespace

long cover_literals(Obj cover) {
  const int counted = Nof_parts > 1 ? Nof_parts - 1 : Nof_parts;
  std::vector<Word> full(static_cast<std::size_t>(Cube_words), 0xFFFFFFFFu);
  if (Nof_positions % 32 != 0) full[static_cast<std::size_t>(Cube_words - 1)] = UPLM_tbl[Nof_positions % 32 - 1];
  long n = 0;
  for (Obj x = cover; x != 0; x = cdr(x))
    for (int i = 0; i < counted; ++i)
      if (!raw::sharp_part_zero(full.data(), words(car(x)), i)) ++n;
  return n;
}

constexpr std::uint32_t kWalks = 24;
constexpr int kIdleWalks = 4;

Obj improve_cover(Obj F, Obj D, Obj R, long budget) {
  W = Cube_words;
  g_full.assign(static_cast<std::size_t>(W), 0xFFFFFFFFu);
  if (Nof_positions % 32 != 0) g_full[static_cast<std::size_t>(W - 1)] = UPLM_tbl[Nof_positions % 32 - 1];
  g_part_mask.assign(static_cast<std::size_t>(Nof_parts), std::vector<Word>(static_cast<std::size_t>(W), 0));
  g_part_of.assign(static_cast<std::size_t>(Nof_positions), 0);
  for (int i = 0; i < Nof_parts; ++i)
    for (int j = 0; j < Part_sizes[i]; ++j) {
      const int p = Part_starts[i] + j;
      g_part_mask[static_cast<std::size_t>(i)][static_cast<std::size_t>(p / 32)] |= 0x80000000u >> (p % 32);
      g_part_of[static_cast<std::size_t>(p)] = i;
    }
  g_literal_parts = Nof_parts > 1 ? Nof_parts - 1 : Nof_parts;
  g_work = 0;
  g_budget = budget;
  g_stop = false;

  Cover f = from_list(F), d = from_list(D);
  Blocking B;
  B.R = from_list(R);
  B.holding.assign(static_cast<std::size_t>(Nof_positions), {});
  for (int r = 0; r < B.R.n(); ++r)
    for (int p = 0; p < Nof_positions; ++p)
      if (B.R.at(r)[p / 32] & (0x80000000u >> (p % 32))) B.holding[static_cast<std::size_t>(p)].push_back(r);

  Cover best = f;
  Cost best_cost = cost(f);
  auto keep_if_better = [&](const Cover& c) {
    if (g_stop) return false;
    const Cost k = cost(c);
    if (k < best_cost) {
      best = c;
      best_cost = k;
      return true;
    }
    return false;
  };
  Cover cur = irredundant(expand(f, B, false), d);
  keep_if_better(cur);
  auto descend = [&]() {
    for (int round = 0; round < 20 && !g_stop; ++round) {
      // Reduce, expand and irredundant while they gain.
      for (int pass = 0; pass < 20 && !g_stop; ++pass) {
        if (poll_point()) g_stop = true;
        const Cost before = cost(cur);
        Cover next = irredundant(expand(reduce(cur, d), B, false), d);
        if (g_stop) break;
        if (!(cost(next) < before)) break;
        cur = std::move(next);
        keep_if_better(cur);
      }
      if (g_stop) break;
      const Cost before = cost(cur);
      Cover gasp = last_gasp(cur, d, B);
      if (g_stop || !(cost(gasp) < before)) break;
      cur = std::move(gasp);
      keep_if_better(cur);
    }
  };
  descend();
  // Walks in shuffled orders from the best cover so far.
  int idle = 0;
  for (std::uint32_t walk = 1; walk <= kWalks && idle < kIdleWalks && !g_stop; ++walk) {
    if (poll_point()) break;
    g_shuffle = 0x9E3779B9u * walk;
    {
      // On a plateau the walk goes on from where the last one ended.
      const Cover from = !(best_cost < cost(cur)) ? cur : best;
      cur = irredundant(expand(reduce(from, d), B, false), d);
    }
    g_shuffle = 0;
    if (g_stop) break;
    const int before = best_cost.cubes;
    keep_if_better(cur);
    descend();
    // Literals alone do not keep the walks going.
    idle = best_cost.cubes < before ? 0 : idle + 1;
  }
  if (!g_stop) {
    Cover sparse = make_sparse(best, d, B);
    keep_if_better(sparse);
  }
  // Every cover kept above is complete, also after a stop.
  return to_list(best);
}

}  // namespace velquor::cube
