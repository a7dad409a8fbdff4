// Covers as rows of cube words outside the object arena, and the tests built on them: whether a
// cover is a tautology, whether a cube lies inside a union of cubes, and the smallest cube
// holding what a cube has outside a union; with the two walks built on those tests, each cube
// shrunk in turn (reduce_in_order, in reduce.cc) and each covered cube dropped in turn
// (drop_covered_in_order, in irredundant.cc). The reduce and irredundant steps of the
// minimization loop and the improvement loop after it all go through them, each in the order
// its answers depend on.
//
// Everything a run needs sits in a FlatRun (the tables drawn from the part table, the work
// account); there is no state of its own elsewhere, so runs may go on side by side as long as
// the part table stays.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "synth/cube/cube.h"

namespace velquor::cube {

using Word = std::uint32_t;

struct FlatCover {
  std::vector<Word> w;  // Cube_words words per cube
  int n() const { return static_cast<int>(w.size() / static_cast<std::size_t>(Cube_words)); }
  Word* at(int k) { return w.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(Cube_words); }
  const Word* at(int k) const {
    return w.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(Cube_words);
  }
  void push(const Word* c) { w.insert(w.end(), c, c + Cube_words); }
  void clear() { w.clear(); }
};

// The cubes of F other than cube k and those marked in `gone`, into `out` (emptied first): what
// a cube is tested against in the walks that drop or shrink cubes one after the other.
inline void other_live_cubes(const FlatCover& F, int k, const std::vector<char>& gone,
                             std::vector<const Word*>& out) {
  out.clear();
  for (int j = 0; j < F.n(); ++j)
    if (j != k && !gone[static_cast<std::size_t>(j)]) out.push_back(F.at(j));
}

struct FlatRun {
  // Built from the current part table.
  int W = 0;                                  // words per cube
  std::vector<Word> full;                     // the universe cube
  std::vector<int> part_of;                   // the part of each position
  int literal_parts = 0;                      // parts that count as literals: all but the last
  // Scratch of the splitting steps, which finish before the recursion goes deeper.
  std::vector<int> part_count, open_positions;
  std::vector<int> touched_parts;
  std::vector<Word> cofactor_rows;
  // Scratch of the tautology and complement recursions, one set per depth, kept from call to
  // call: these run for every cube of every pass, and fresh buffers at each step cost more
  // than the steps. A deque, so that a deeper level added keeps the shallower ones in place.
  struct Level {
    FlatCover F;
    std::vector<Word> a, b, ra, rb, any, partial;
    std::vector<char> unate;
  };
  std::deque<Level> levels;
  std::vector<Word> hull;
  Level& level(std::size_t d) {
    while (levels.size() <= d) levels.emplace_back();
    return levels[d];
  }

  // Work accounting: a deterministic budget, so that a hard problem ends in bounded time with
  // the same answer on every run, and the driver's poll point between units of work. Once
  // `stop` is set the tests answer "no" (not covered, not a tautology) and a reduction keeps
  // the whole cube: answers that are safe, only weaker.
  long work_done = 0;
  long budget = LONG_MAX;
  bool stop = false;

  explicit FlatRun(long work_budget = LONG_MAX);
  void work(long units);
};

inline bool part_full(const FlatRun& x, const Word* c, int i) { return raw::sharp_part_zero(x.full.data(), c, i); }

// Calls fn(i) for each part in which c is not full; the leading two-position parts a word at a
// time.
template <typename Fn>
void each_open_part(const FlatRun& x, const Word* c, Fn fn) {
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
    if (!part_full(x, c, i)) fn(i);
}

// Number of parts in which a AND b is empty, counted up to `cap`.
int distance(const Word* a, const Word* b, int cap);

// Whether a AND b is empty in some part (distance(a, b, 1) != 0, without the count).
inline bool disjoint(const Word* a, const Word* b) {
  const int pairs_words = (2 * Binary_parts + 31) / 32;
  const int full_words = Binary_parts / 16;
  for (int w = 0; w < full_words; ++w) {
    const Word y = a[w] & b[w];
    if (~(y | (y << 1)) & 0xAAAAAAAAu) return true;
  }
  if (full_words < pairs_words) {
    const Word valid = 0xAAAAAAAAu & ~(0xFFFFFFFFu >> (2 * (Binary_parts - 16 * full_words)));
    const Word y = a[full_words] & b[full_words];
    if (~(y | (y << 1)) & valid) return true;
  }
  for (int i = Binary_parts; i < Nof_parts; ++i)
    if (raw::and_part_zero(a, b, i)) return true;
  return false;
}

// For each of the cubes that `rows` points at, the number of parts in which it misses c (into
// misses); and the positions that the rows missing c in one part alone hold in that part (into
// blocked, cleared first): c cannot grow into any of them without meeting such a row.
void blocking(const Word* c, const std::vector<const Word*>& rows, std::vector<int>& misses,
              std::vector<Word>& blocked);

// Per row, whether some part of it is empty.
std::vector<char> rows_with_empty_part(const std::vector<const Word*>& rows);

// Where a row can miss c: a row with no empty part meets c in every part that c holds whole, so
// only c's open parts count. `pairs` are the words of two-position parts with c's open pairs
// marked on their high bit; `wide` the other parts that c does not hold whole.
struct OpenParts {
  explicit OpenParts(const Word* c);
  std::vector<std::pair<int, Word>> pairs;
  std::vector<int> wide;
  // Whether x AND c is empty in part wide[q]: only the words in which c holds positions of
  // the part are read.
  bool misses(const Word* x, std::size_t q) const {
    for (int j = wide_start[q]; j < wide_start[q + 1]; ++j)
      if (x[wide_words[static_cast<std::size_t>(j)].first] & wide_words[static_cast<std::size_t>(j)].second) return false;
    return true;
  }
  std::vector<std::pair<int, Word>> wide_words;  // (word, c's positions of the part there)
  std::vector<int> wide_start;                   // per part of `wide`, its first entry there
};

// blocking() given rows_with_empty_part(rows): the same result, reading of most rows only the
// words in which c is open.
void blocking(const Word* c, const std::vector<const Word*>& rows, const std::vector<char>& empty_part,
              std::vector<int>& misses, std::vector<Word>& blocked);

// Cubes of `cover` (all but cube `skip`) that meet c, seen from inside c (c's absent positions
// added).
void cofactor(FlatRun& x, const FlatCover& cover, const Word* c, int skip, FlatCover& out);

// Whether the union of F is the whole space.
bool tautology(FlatRun& x, FlatCover F);

// Whether c lies inside the union of `cover` (all but cube `skip`) and `extra`.
bool covered_by(FlatRun& x, const Word* c, const FlatCover& cover, int skip, const FlatCover& extra);

// Whether c lies inside the union of the cubes that `others` points at and `extra`.
bool covered_by(FlatRun& x, const Word* c, const std::vector<const Word*>& others, const FlatCover& extra);

// The cubes of F, taken in `order`, each dropped when it lies inside the union of the others
// not yet dropped and D; `gone` marks the dropped ones. A stop ends the walk.
void drop_covered_in_order(FlatRun& x, const FlatCover& F, const std::vector<int>& order, const FlatCover& D,
                           std::vector<char>& gone);

// c shrunk to the smallest cube holding the points of c outside `cover` (all but cube `skip`)
// and D; a null cube when there are none.
void reduce_cube(FlatRun& x, const Word* c, const FlatCover& cover, int skip, const FlatCover& D,
                 std::vector<Word>& out);
// The same against the cubes that `others` points at and D.
void reduce_cube(FlatRun& x, const Word* c, const std::vector<const Word*>& others, const FlatCover& D,
                 std::vector<Word>& out);

// The cubes of F, taken in `order`, each shrunk in place as reduce_cube does against the others
// as they stand at its turn (those reduced before it in their new form, the ones left empty
// gone) and D. `gone` marks the cubes left empty; after a stop the cubes not reached stay whole.
void reduce_in_order(FlatRun& x, FlatCover& F, const std::vector<int>& order, const FlatCover& D,
                     std::vector<char>& gone);

}  // namespace velquor::cube
