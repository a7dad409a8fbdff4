// Disjoint sharp: the complement of a cover as disjoint pieces.
#include <cstring>

#include "synth/cube/algorithms.h"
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

}  // namespace

Obj dsj_cover(Obj R, Obj C) {
  Obj ord = 0;
  replace(&ord, dsj_order_c(C));
  std::vector<Obj> cs;
  for (Obj c = ord; c != 0; c = cdr(c)) cs.push_back(car(c));
  Obj cur = 0;
  replace(&cur, R);
  Scratch t, s, x;
  DisjointCounts counts(cs);
  // Besides every 1024 cubes, the poll comes after every so many words of pieces made: with
  // wide cubes a single cube can break into many thousands of pieces.
  const std::size_t poll_words = std::size_t{1} << 20;
  std::size_t words_made = 0;
  bool stop = false;
  for (std::size_t k = 0; k < cs.size() && !stop && !poll_point(); ++k) {
    counts.remove(k);
    const Obj c = cs[k];
    const std::uint32_t* cv = words(c);
    const std::vector<int> p = counts.order_for(c);
    Obj fresh = 0;
    unsigned n = 0;
    for (Obj rc = cur; rc != 0 && !stop; rc = cdr(rc)) {
      if ((++n & 1023u) == 0 && poll_point()) break;
      const Obj r = car(rc);
      const std::uint32_t* rv = words(r);
      for (int w = 0; w < Cube_words; ++w) (*t)[w] = rv[w] & cv[w];
      if (raw::is_null(*t)) {
        fresh = cons(r, fresh);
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
          fresh = cons(piece, fresh);
          words_made += static_cast<std::size_t>(Cube_words);
          if (words_made >= poll_words) {
            words_made = 0;
            if ((stop = poll_point())) break;
          }
        }
      }
    }
    replace(&cur, fresh);
  }
  clear(&ord);
  return release_to_caller(&cur);
}

}  // namespace velquor::cube
