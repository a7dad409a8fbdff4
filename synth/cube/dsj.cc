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

// The cover being cut, held as cubes in an array instead of a list: every cube of C rebuilds it,
// and cells made and freed for each cube were most of the work. Each entry holds one reference
// of its cube, and the cells a list of them would take are counted as held, so that the counts
// the limits read are those of the list.
class Pieces {
 public:
  ~Pieces() {
    for (Obj c : v_) drop(c);
    uncount(v_.size());
  }
  std::size_t size() const { return v_.size(); }
  Obj operator[](std::size_t k) const { return v_[k]; }
  // Adds c as the next piece.
  void push(Obj c) {
    ref_up(c);
    v_.push_back(c);
    count_up(g_counters.cells, g_counters.cells_peak);
  }
  // Moves the piece at k out to `to` (k is left empty).
  void move(std::size_t k, Pieces& to) {
    to.v_.push_back(v_[k]);
    count_up(g_counters.cells, g_counters.cells_peak);
    v_[k] = 0;
  }
  // Frees what is left, then takes `next` in the order a list built by prepending would have.
  void replace_by(Pieces& next) {
    for (Obj& c : v_) drop(c);
    uncount(v_.size());
    v_.clear();
    v_.swap(next.v_);
    std::reverse(v_.begin(), v_.end());
  }
  // The pieces as a list, its cells taking the place of those counted.
  Obj to_list() {
    Obj list = 0;
    for (std::size_t k = v_.size(); k-- > 0;) {
      count_down(g_counters.cells, g_counters.cells_peak);
      list = cons(v_[k], list);
      ref_down(v_[k]);
    }
    v_.clear();
    return list;
  }

 private:
  static void drop(Obj& c) {
    if (c == 0) return;
    ref_down(c);
    free_list(c);
    c = 0;
  }
  static void uncount(std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) count_down(g_counters.cells, g_counters.cells_peak);
  }
  std::vector<Obj> v_;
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
  std::vector<char> restricted(static_cast<std::size_t>(Nof_parts), 0);
  double floor = 1;
  for (Obj x = cover; x != 0; x = cdr(x)) {
    const std::uint32_t* c = words(car(x));
    if (has_empty_part(c)) continue;  // covers no point
    int parts = 0;
    for (int i = 0; i < Nof_parts; ++i) {
      if (raw::sharp_part_zero(full.data(), c, i)) continue;
      if (restricted[static_cast<std::size_t>(i)]) return 0;
      restricted[static_cast<std::size_t>(i)] = 1;
      ++parts;
    }
    floor *= parts;  // a cube restricting nothing covers everything: no complement
  }
  return floor;
}

Obj dsj_cover(Obj R, Obj C) {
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
  Pieces cur, next;
  Scratch t, s, x;
  DisjointCounts counts(cs);
  // Besides every 1024 cubes, the poll comes after every so many words of pieces made: with
  // wide cubes a single cube can break into many thousands of pieces.
  const std::size_t poll_words = std::size_t{1} << 20;
  std::size_t words_made = 0;
  bool stop = false;
  for (std::size_t k = 0; k < cs.size() && !stop && (k == 0 || !poll_point()); ++k) {
    counts.remove(k);
    const Obj c = cs[k];
    const std::uint32_t* cv = words(c);
    const std::vector<int> p = counts.order_for(c);
    const OpenParts open(cv);
    const std::size_t n_cur = k == 0 ? first.size() : cur.size();
    for (std::size_t i = 0; i < n_cur && !stop; ++i) {
      if (((i + 1) & 1023u) == 0 && poll_point()) break;
      const Obj r = k == 0 ? first[i] : cur[i];
      const std::uint32_t* rv = words(r);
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
        for (std::size_t q = 0; q < open.wide.size() && !disjoint; ++q) disjoint = raw::and_part_zero(rv, cv, open.wide[q]);
        if (!disjoint)
          for (int w = 0; w < Cube_words; ++w) (*t)[w] = rv[w] & cv[w];
      }
      if (disjoint) {
        if (k == 0)
          next.push(r);
        else
          cur.move(i, next);
        continue;
      }
      for (int w = 0; w < Cube_words; ++w) {
        (*s)[w] = rv[w] & ~cv[w];
        (*x)[w] = rv[w];
      }
      for (int kk = 0; kk < Nof_parts; ++kk) {
        if (kk > 0) raw::part_copy(*t, *x, p[kk - 1]);
        if (!raw::part_zero(*s, p[kk])) {
          raw::part_copy(*s, *x, p[kk]);
          Obj piece = cube_alloc();
          std::memcpy(words(piece), *x, 4 * static_cast<std::size_t>(Cube_words));
          next.push(piece);
          words_made += static_cast<std::size_t>(Cube_words);
          if (words_made >= poll_words) {
            words_made = 0;
            if ((stop = poll_point())) break;
          }
        }
      }
    }
    cur.replace_by(next);
    if (k == 0) clear(&held);
  }
  clear(&held);
  Obj out = 0;
  replace(&out, cur.to_list());
  clear(&ord);
  return release_to_caller(&out);
}

}  // namespace velquor::cube
