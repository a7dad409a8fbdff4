// Disjoint sharp: the complement of a cover as disjoint pieces.
#include <algorithm>
#include <cstring>
#include <vector>

#include "synth/cube/algorithms.h"
#include "synth/cube/flat_cover.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

// Counts, over the cubes still to come, how many are disjoint from a cube in each part. Parts
// of one or two positions are counted by their value; wider parts are scanned.
class DisjointCounts {
 public:
  explicit DisjointCounts(const std::vector<Obj>& cubes) : cubes_(cubes) {
    const std::size_t parts = static_cast<std::size_t>(Nof_parts);
    value_count_.assign(parts * 4, 0);
    for (int i = 0; i < Nof_parts; ++i)
      if (Part_sizes[i] > 2) wide_.push_back(i);
    for (Obj c : cubes_) add(c, +1);
  }

  // Drops cubes_[k] from the cubes still to come.
  void remove(std::size_t k) {
    add(cubes_[k], -1);
    first_ = k + 1;
  }

  std::vector<int> order_for(Obj c) const {
    std::vector<int> count(static_cast<std::size_t>(Nof_parts), 0);
    const std::uint32_t* cv = words(c);
    const int rest = static_cast<int>(cubes_.size() - first_);
    for (int i = 0; i < Nof_parts; ++i) {
      if (Part_sizes[i] > 2) continue;
      const unsigned cvalue = value(cv, i);
      const int* vc = &value_count_[static_cast<std::size_t>(i) * 4];
      int n = 0;
      for (unsigned rv = 0; rv < 4; ++rv)
        if ((cvalue & rv) == 0) n += vc[rv];
      count[i] = Part_sizes[i] == 1 && cvalue == 0 ? rest : n;
    }
    if (!wide_.empty())
      for (std::size_t k = first_; k < cubes_.size(); ++k) {
        const std::uint32_t* rv = words(cubes_[k]);
        for (int i : wide_)
          if (raw::and_part_zero(cv, rv, i)) ++count[i];
      }
    return parts_by_count(count, false);
  }

 private:
  static unsigned value(const std::uint32_t* v, int i) {
    const int p = Part_starts[i];
    unsigned x = (v[p / 32] >> (31 - p % 32)) & 1u;
    if (Part_sizes[i] == 2) x = (x << 1) | ((v[(p + 1) / 32] >> (31 - (p + 1) % 32)) & 1u);
    return x;
  }
  void add(Obj c, int d) {
    const std::uint32_t* v = words(c);
    for (int i = 0; i < Nof_parts; ++i)
      if (Part_sizes[i] <= 2) value_count_[static_cast<std::size_t>(i) * 4 + value(v, i)] += d;
  }

  const std::vector<Obj>& cubes_;
  std::vector<int> value_count_;
  std::vector<int> wide_;
  std::size_t first_ = 0;
};

// The cover being cut: the pieces' words side by side outside the arena, in a doubly linked
// list that each cut reverses by reading it from the other end. Most pieces miss the cube that
// cuts, and with the pieces kept in place such a piece costs its test alone; cubes and cells
// made and freed for each piece were most of the work.
//
// The library's counts still see what a list of cubes rebuilt at every cut would hold: a piece
// made counts a cube, every piece a cube keeps counts a cell, and a cut piece is freed when its
// cut ends, so that the limits read the same counts at every poll. A piece may stand for a cube
// of the cover that was cut first (its origin), held by one reference as such a list would.
class PieceList {
 public:
  explicit PieceList(int words) : w_(static_cast<std::size_t>(words)) {
    next_.push_back(0);
    prev_.push_back(0);
    origin_.push_back(0);
    pool_.resize(w_);
  }
  ~PieceList() {
    sync();
    finish_cut();
    for (std::uint32_t k = first(); k != 0;) {
      const std::uint32_t n = step(k);
      discard(k);
      k = n;
    }
  }
  std::size_t size() const { return live_; }
  bool indexed() const { return indexed_; }
  // Where most pieces meet the cutting cubes the index only costs: it goes for good.
  void drop_index() {
    indexed_ = false;
    std::vector<std::uint64_t>().swap(bits_);
    std::vector<std::uint64_t>().swap(live_bits_);
    stride_ = 0;
  }

  // The live pieces that may meet c: those that lack, in no two-position part that c
  // restricts, c's position there (the other parts are left to the caller). Set bits of `out`
  // name the pieces' slots.
  void meeting(const std::uint32_t* cv, std::vector<std::uint64_t>& out) const {
    out.assign(live_bits_.begin(), live_bits_.end());
    for (int i = 0; i < Binary_parts; ++i) {
      const unsigned v = pair_value(cv, i);
      if (v == 3) continue;
      if (v == 0) {
        std::fill(out.begin(), out.end(), 0);
        return;
      }
      // The pieces restricted to the other position.
      const std::uint64_t* row = bits_.data() + static_cast<std::size_t>(2 * i + 2 - v) * stride_;
      for (std::size_t w = 0; w < stride_; ++w) out[w] &= ~row[w];
    }
  }
  const std::uint32_t* words(std::uint32_t k) const { return pool_.data() + k * w_; }
  // The first piece and the one after k in the list's order (0 past the end).
  std::uint32_t first() const { return reversed_ ? prev_[0] : next_[0]; }
  std::uint32_t step(std::uint32_t k) const { return reversed_ ? prev_[k] : next_[k]; }

  // Pieces kept by the cut under way: their cells in the list being rebuilt, counted at the
  // next sync (before any poll, where the counts are read).
  void keep(int n = 1) { kept_ += n; }
  void sync() {
    count_up(g_counters.cells, g_counters.cells_peak, kept_);
    kept_ = 0;
  }
  // A cube of the cover cut first, kept by the first cut: added at the end.
  void add_origin(Obj c, const std::uint32_t* v) {
    ref_up(c);
    keep();
    link_before(0, make(v, c));
  }
  // A new piece: before `at` in the list's order (0: at the end).
  void add_new(const std::uint32_t* v, std::uint32_t at) {
    count_up(g_counters.cubes, g_counters.cubes_peak);
    keep();
    link_before(at, make(v, 0));
  }
  // Takes piece k out of the list (cut, or not reached by a stopped cut); it is freed when the
  // cut ends.
  void cut_out(std::uint32_t k) {
    unlink(k);
    cut_.push_back(origin_[k]);
    free_.push_back(k);
  }
  // The end of a cut over n pieces: the cut ones freed, the cells of the old list released,
  // and the list read from the other end from now on.
  void end_cut(std::size_t n) {
    sync();
    finish_cut();
    count_down(g_counters.cells, g_counters.cells_peak, static_cast<int>(n));
    reversed_ = !reversed_;
  }
  // The pieces as a list of cubes in the list's order, its cells taking the place of those
  // counted.
  Obj to_list() {
    Obj list = 0;
    const bool back = !reversed_;  // built from the last piece to the first
    for (std::uint32_t k = back ? prev_[0] : next_[0]; k != 0;) {
      const std::uint32_t n = back ? prev_[k] : next_[k];
      count_down(g_counters.cells, g_counters.cells_peak);
      Obj c = origin_[k];
      if (c == 0) {
        // Counted as a cube when it was made.
        c = obj_alloc(static_cast<std::uint32_t>(Cube_size));
        *hdr(c) = {kCube, 0};
        std::memcpy(velquor::cube::words(c), words(k), 4 * w_);
        list = cons(c, list);
      } else {
        list = cons(c, list);
        ref_down(c);
      }
      unlink(k);
      free_.push_back(k);
      k = n;
    }
    return list;
  }

 private:
  std::uint32_t make(const std::uint32_t* v, Obj origin) {
    std::uint32_t k;
    if (!free_.empty()) {
      k = free_.back();
      free_.pop_back();
      if (indexed_) index(k, false);
    } else {
      k = static_cast<std::uint32_t>(next_.size());
      next_.push_back(0);
      prev_.push_back(0);
      origin_.push_back(0);
      pool_.resize(pool_.size() + w_);
      if (indexed_ && k >= stride_ * 64) grow_index();
    }
    origin_[k] = origin;
    std::memcpy(pool_.data() + k * w_, v, 4 * w_);
    if (indexed_) index(k, true);
    return k;
  }
  static unsigned pair_value(const std::uint32_t* v, int i) {
    return (v[(2 * i) / 32] >> (30 - (2 * i) % 32)) & 3u;
  }
  // Enters (or takes out) slot k's restricted two-position parts in the index. A piece
  // restricts few parts, and only those are visited.
  void index(std::uint32_t k, bool on) {
    const std::uint32_t* v = words(k);
    const std::size_t w = k / 64;
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    const int pairs_words = (2 * Binary_parts + 31) / 32;
    for (int pw = 0; pw < pairs_words; ++pw) {
      const int left = Binary_parts - 16 * pw;
      const std::uint32_t valid = left >= 16 ? 0xAAAAAAAAu : (0xAAAAAAAAu & ~(0xFFFFFFFFu >> (2 * left)));
      for (std::uint32_t open = ~(v[pw] & (v[pw] << 1)) & valid; open != 0; open &= open - 1) {
        const int i = 16 * pw + (31 - __builtin_ctz(open)) / 2;
        const unsigned x = pair_value(v, i);  // 1 or 2: no part is empty here
        std::uint64_t& b = bits_[static_cast<std::size_t>(2 * i + x - 1) * stride_ + w];
        b = on ? b | bit : b & ~bit;
      }
    }
  }
  void grow_index() {
    const std::size_t stride = stride_ == 0 ? 16 : 2 * stride_;
    std::vector<std::uint64_t> bits(static_cast<std::size_t>(2 * Binary_parts) * stride, 0);
    for (std::size_t r = 0; r < static_cast<std::size_t>(2 * Binary_parts); ++r)
      std::copy_n(bits_.data() + r * stride_, stride_, bits.data() + r * stride);
    bits_.swap(bits);
    live_bits_.resize(stride, 0);
    stride_ = stride;
  }
  void set_live(std::uint32_t k, bool on) {
    if (!indexed_) return;
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    std::uint64_t& b = live_bits_[k / 64];
    b = on ? b | bit : b & ~bit;
  }
  // Links k in before `at` in the list's order.
  void link_before(std::uint32_t at, std::uint32_t k) {
    if (!reversed_) {
      const std::uint32_t p = prev_[at];
      next_[p] = k, prev_[k] = p, next_[k] = at, prev_[at] = k;
    } else {
      const std::uint32_t n = next_[at];
      prev_[n] = k, next_[k] = n, prev_[k] = at, next_[at] = k;
    }
    set_live(k, true);
    ++live_;
  }
  void unlink(std::uint32_t k) {
    next_[prev_[k]] = next_[k];
    prev_[next_[k]] = prev_[k];
    set_live(k, false);
    --live_;
  }
  void discard(std::uint32_t k) {
    unlink(k);
    free_.push_back(k);
    count_down(g_counters.cells, g_counters.cells_peak);
    release(origin_[k]);
  }
  static void release(Obj origin) {
    if (origin == 0) {
      count_down(g_counters.cubes, g_counters.cubes_peak);
      return;
    }
    ref_down(origin);
    free_list(origin);
  }
  void finish_cut() {
    for (Obj c : cut_) release(c);
    cut_.clear();
  }

  std::size_t w_;
  std::vector<std::uint32_t> next_, prev_;  // slot 0 is the list's head and end
  std::vector<Obj> origin_;
  std::vector<std::uint32_t> pool_, free_;
  std::vector<Obj> cut_;  // origins of the pieces cut in the cut under way
  // Per position of the two-position parts, a bit per slot: whether the slot's piece is
  // restricted to the other position; and a bit per slot for the pieces in the list. Slot 0
  // is the head and never live.
  std::vector<std::uint64_t> bits_, live_bits_;
  std::size_t stride_ = 0;  // words of a row
  bool indexed_ = true;
  std::size_t live_ = 0;
  int kept_ = 0;
  bool reversed_ = false;
};

// Whether some part of c is empty.
bool has_empty_part(const std::uint32_t* c) {
  for (int i = 0; i < Nof_parts; ++i)
    if (raw::part_zero(c, i)) return true;
  return false;
}

}  // namespace

double complement_floor(Obj cover) {
  const std::vector<std::uint32_t> full(static_cast<std::size_t>(Cube_words), 0xFFFFFFFFu);
  // Per part, the first cube that restricts it and how many do.
  std::vector<const std::uint32_t*> first(static_cast<std::size_t>(Nof_parts), nullptr);
  std::vector<std::size_t> count(static_cast<std::size_t>(Nof_parts), 0);
  std::vector<const std::uint32_t*> cubes;
  for (Obj x = cover; x != 0; x = cdr(x)) {
    const std::uint32_t* c = words(car(x));
    if (has_empty_part(c)) continue;  // covers no point
    cubes.push_back(c);
    for (int i = 0; i < Nof_parts; ++i) {
      if (raw::sharp_part_zero(full.data(), c, i)) continue;
      const std::uint32_t*& f = first[static_cast<std::size_t>(i)];
      if (f == nullptr) {
        f = c;
      } else if (!raw::sharp_part_zero(f, c, i) || !raw::sharp_part_zero(c, f, i)) {
        return 0;
      }
      ++count[static_cast<std::size_t>(i)];
    }
  }
  // A part that several cubes restrict alike (a single output, say) must be restricted so by
  // all of them: the cover then lies in that subcube, where the part is free and the other
  // parts are disjoint, and a cover outside it needs as many cubes within the subcube.
  double floor = 1;
  for (const std::uint32_t* c : cubes) {
    int parts = 0;
    for (int i = 0; i < Nof_parts; ++i) {
      if (raw::sharp_part_zero(full.data(), c, i)) continue;
      const std::size_t n = count[static_cast<std::size_t>(i)];
      if (n > 1) {
        if (n != cubes.size()) return 0;
        continue;
      }
      ++parts;
    }
    floor *= parts;  // a cube restricting nothing (else) covers everything: no complement
  }
  return floor;
}

double cofactor_floor(Obj cover) {
  // Per cube, its literals as (part, the position it keeps: 1 or 2 as the pair's value).
  std::vector<std::vector<std::pair<int, unsigned>>> cubes;
  const std::vector<std::uint32_t> full(static_cast<std::size_t>(Cube_words), 0xFFFFFFFFu);
  for (Obj x = cover; x != 0; x = cdr(x)) {
    const std::uint32_t* c = words(car(x));
    if (has_empty_part(c)) continue;  // covers no point
    for (int i = Binary_parts; i < Nof_parts; ++i)
      if (!raw::sharp_part_zero(full.data(), c, i)) return 0;
    cubes.emplace_back();
    for (int i = 0; i < Binary_parts; ++i) {
      const unsigned v = (c[(2 * i) / 32] >> (30 - (2 * i) % 32)) & 3u;
      if (v != 3) cubes.back().emplace_back(i, v);
    }
  }
  // The floor depends on the order in which the cubes are taken: cover order, then orders
  // shuffled by a fixed generator (the floor stays a function of the cover); the largest
  // floor is kept.
  // Cubes with each literal: (part, value) at 2 * part + value - 1.
  std::vector<int> with(2 * static_cast<std::size_t>(Binary_parts), 0);
  std::size_t literals = 0;
  for (const auto& lits : cubes) {
    literals += lits.size();
    for (const auto& [i, v] : lits) ++with[2 * static_cast<std::size_t>(i) + v - 1];
  }
  auto attempt = [&](const std::vector<std::size_t>& order) -> double {
    const std::size_t parts = static_cast<std::size_t>(Binary_parts);
    std::vector<unsigned> held(parts, 3);     // q's value per part
    std::vector<long> owner(parts, -1);       // the kept cube that restricts the part
    std::vector<int> kept_left(cubes.size(), 0);
    // Leaves cube k out of q by a part that no kept cube restricts; false when there is none.
    auto leave_out = [&](std::size_t k) {
      for (const auto& [i, v] : cubes[k]) {
        const auto u = static_cast<std::size_t>(i);
        if ((held[u] & v) == 0) return true;
      }
      // By the part that leaves out the most cubes with it.
      long best_u = -1;
      unsigned best_v = 0;
      for (const auto& [i, v] : cubes[k]) {
        const auto u = static_cast<std::size_t>(i);
        if (held[u] != 3 || owner[u] >= 0) continue;
        if (best_u < 0 || with[2 * u + v - 1] > with[2 * static_cast<std::size_t>(best_u) + best_v - 1]) {
          best_u = static_cast<long>(u);
          best_v = v;
        }
      }
      if (best_u < 0) return false;
      held[static_cast<std::size_t>(best_u)] = 3 - best_v;
      return true;
    };
    for (std::size_t k : order) {
      const auto& lits = cubes[k];
      bool gone = false, shared = false;
      int left = 0;
      for (const auto& [i, v] : lits) {
        const auto u = static_cast<std::size_t>(i);
        if ((held[u] & v) == 0) gone = true;
        if (held[u] == 3) {
          ++left;
          shared = shared || owner[u] >= 0;
        }
      }
      if (gone) continue;
      if (left == 0) return 0;  // the cube holds all of q: nothing of q is outside
      // A cube of one literal left adds nothing to the floor: left out where it can be.
      if (!shared && (left > 1 || !leave_out(k))) {
        for (const auto& [i, v] : lits)
          if (held[static_cast<std::size_t>(i)] == 3) owner[static_cast<std::size_t>(i)] = static_cast<long>(k);
        kept_left[k] = left;
        continue;
      }
      if (leave_out(k)) continue;
      // Every part it has left is a kept cube's: that cube is given up, and both are left out.
      std::size_t e = 0;
      for (const auto& [i, v] : lits)
        if (held[static_cast<std::size_t>(i)] == 3) {
          e = static_cast<std::size_t>(owner[static_cast<std::size_t>(i)]);
          break;
        }
      for (const auto& [i, v] : cubes[e])
        if (owner[static_cast<std::size_t>(i)] == static_cast<long>(e)) owner[static_cast<std::size_t>(i)] = -1;
      kept_left[e] = 0;
      if (!leave_out(k) || !leave_out(e)) return 0;
    }
    double floor = 1;
    for (int n : kept_left)
      if (n > 0) floor *= n;
    return floor;
  };
  std::vector<std::size_t> order(cubes.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  double best = attempt(order);
  std::uint32_t seed = 1;
  // Orders made by a fixed generator (the floor stays a function of the cover), about twenty
  // million literal visits in all: big covers get fewer rounds.
  const std::size_t rounds = std::min<std::size_t>(1000, 20000000 / (literals + 1));
  // A third of the rounds rank the cubes, shuffled within each rank, shortest first (cubes
  // of one literal, which give nothing, last); the rest climb from the best order so far,
  // each moving one cube to the front and keeping the order where the floor does not drop.
  auto rank = [&](std::size_t k) { return cubes[k].size() < 2 ? 99 : static_cast<int>(cubes[k].size()); };
  std::vector<std::size_t> best_order = order, trial(order.size());
  auto next = [&](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 8) % n);
  };
  for (std::size_t round = 0; round < rounds && !order.empty(); ++round) {
    if (round < rounds / 3) {
      for (std::size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[next(k)]);
      if (round % 2 == 1)
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
      trial = order;
    } else {
      trial = best_order;
      const std::size_t from = next(trial.size());
      const auto at = trial.begin() + static_cast<std::ptrdiff_t>(from);
      std::rotate(trial.begin(), at, at + 1);
    }
    const double f = attempt(trial);
    if (f >= best) {
      best = f;
      best_order = trial;
    }
  }
  return best;
}

namespace {

Obj dsj_cover_impl(Obj R, Obj C, bool indexed) {
  Obj ord = 0;
  replace(&ord, dsj_order_c(C));
  std::vector<Obj> cs;
  for (Obj c = ord; c != 0; c = cdr(c)) cs.push_back(car(c));
  if (cs.empty() || poll_point()) {
    clear(&ord);
    return R;
  }
  Obj held = 0;  // R, until the first cut no longer needs it
  replace(&held, R);
  // The first cut reads R's cubes, whose cells R itself holds: no cells are counted for them.
  std::vector<Obj> first;
  for (Obj rc = R; rc != 0; rc = cdr(rc)) first.push_back(car(rc));
  // A cover without empty parts stays so (a piece is one cube met in some parts and cut in
  // one), and then a cube misses c only in c's open parts.
  bool any_empty = false;
  for (Obj r : first) any_empty = any_empty || has_empty_part(words(r));
  PieceList cur(Cube_words);
  Scratch t, s, x;
  DisjointCounts counts(cs);
  // Besides every 1024 cubes, the poll comes after every so many words of pieces made: with
  // wide cubes a single cube can break into many thousands of pieces.
  const std::size_t poll_words = std::size_t{1} << 20;
  std::size_t words_made = 0;
  bool stop = false;
  // Cuts the piece rv (taken out of the list already, or read from R) into its parts outside
  // c, placed before `after`; false when a poll point stopped the work.
  auto split = [&](const std::uint32_t* rv, const std::uint32_t* cv, const std::vector<int>& p,
                   std::uint32_t after) {
    for (int w = 0; w < Cube_words; ++w) {
      (*t)[w] = rv[w] & cv[w];
      (*s)[w] = rv[w] & ~cv[w];
      (*x)[w] = rv[w];
    }
    for (int kk = 0; kk < Nof_parts; ++kk) {
      if (kk > 0) raw::part_copy(*t, *x, p[kk - 1]);
      if (!raw::part_zero(*s, p[kk])) {
        raw::part_copy(*s, *x, p[kk]);
        cur.add_new(*x, after);
        words_made += static_cast<std::size_t>(Cube_words);
        if (words_made >= poll_words) {
          words_made = 0;
          cur.sync();
          if (poll_point()) return false;
        }
      }
    }
    return true;
  };
  std::vector<std::uint64_t> meet;
  std::vector<std::uint32_t> hits;
  for (std::size_t k = 0; k < cs.size() && !stop && (k == 0 || !poll_point()); ++k) {
    counts.remove(k);
    const Obj c = cs[k];
    const std::uint32_t* cv = words(c);
    const std::vector<int> p = counts.order_for(c);
    const OpenParts open(cv);
    const std::size_t n_cur = k == 0 ? first.size() : cur.size();
    if (k != 0 && !any_empty && indexed && cur.indexed()) {
      // Only the pieces that meet c change, each in its own place, so they alone are visited:
      // the index names those that meet c in its two-position parts.
      cur.meeting(cv, meet);
      hits.clear();
      for (std::size_t w = 0; w < meet.size(); ++w)
        for (std::uint64_t b = meet[w]; b != 0; b &= b - 1) {
          const auto slot = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(b)));
          const std::uint32_t* rv = cur.words(slot);
          bool disjoint = false;
          for (std::size_t q = 0; q < open.wide.size() && !disjoint; ++q) disjoint = open.misses(rv, q);
          if (!disjoint) hits.push_back(slot);
        }
      cur.keep(static_cast<int>(n_cur - hits.size()));
      std::size_t h = 0;
      for (; h < hits.size() && !stop; ++h) {
        if (((h + 1) & 1023u) == 0) {
          cur.sync();
          if ((stop = poll_point())) break;
        }
        const std::uint32_t after = cur.step(hits[h]);
        // The pieces take the cut piece's place; it goes when the cut ends.
        cur.cut_out(hits[h]);
        stop = !split(cur.words(hits[h]), cv, p, after);
      }
      // A stopped cut keeps only what it finished.
      for (; h < hits.size(); ++h) cur.cut_out(hits[h]);
      cur.end_cut(n_cur);
      // A cut that took a quarter of many pieces: the index no longer pays for its upkeep.
      if (n_cur > 4096 && 4 * hits.size() > n_cur) cur.drop_index();
      continue;
    }
    std::uint32_t node = k == 0 ? 0 : cur.first();
    std::size_t i = 0;
    for (; i < n_cur && !stop; ++i) {
      if (((i + 1) & 1023u) == 0) {
        cur.sync();
        if (poll_point()) break;
      }
      const std::uint32_t* rv = k == 0 ? words(first[i]) : cur.words(node);
      const std::uint32_t after = k == 0 ? 0 : cur.step(node);
      bool disjoint = false;
      if (any_empty) {
        for (int w = 0; w < Cube_words; ++w) (*t)[w] = rv[w] & cv[w];
        disjoint = raw::is_null(*t);
      } else {
        for (const auto& [w, m] : open.pairs) {
          const std::uint32_t y = rv[w] & cv[w];
          if (~(y | (y << 1)) & m) {
            disjoint = true;
            break;
          }
        }
        for (std::size_t q = 0; q < open.wide.size() && !disjoint; ++q) disjoint = open.misses(rv, q);
      }
      if (disjoint) {
        if (k == 0)
          cur.add_origin(first[i], rv);
        else
          cur.keep();
        node = after;
        continue;
      }
      // The pieces take the cut piece's place; it goes when the cut ends.
      if (k != 0) cur.cut_out(node);
      stop = !split(rv, cv, p, after);
      node = after;
    }
    // A stopped cut keeps only what it reached.
    if (k != 0)
      for (std::size_t left = i; left < n_cur && node != 0; ++left) {
        const std::uint32_t after = cur.step(node);
        cur.cut_out(node);
        node = after;
      }
    cur.end_cut(k == 0 ? 0 : n_cur);
    if (k == 0) clear(&held);
  }
  clear(&held);
  Obj out = 0;
  replace(&out, cur.to_list());
  clear(&ord);
  return release_to_caller(&out);
}

}  // namespace

Obj dsj_cover(Obj R, Obj C) { return dsj_cover_impl(R, C, true); }
Obj dsj_cover_scanning(Obj R, Obj C) { return dsj_cover_impl(R, C, false); }

}  // namespace velquor::cube
