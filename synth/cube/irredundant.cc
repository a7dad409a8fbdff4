// Removal of redundant cubes: a cube that lies inside the union of the other cubes and the
// don't-care cubes goes.
#include <algorithm>
#include <cstring>

#include "synth/cube/algorithms.h"
#include "synth/cube/flat_cover.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

// Positions run from the most significant bit down: position 33 is bit 30 of word 1. A part may
// straddle two words, so the word is worked out anew for each position.
int part_count(const std::uint32_t* v, int i) {
  int n = 0;
  for (int j = 0; j < Part_sizes[i]; ++j) {
    const int p = Part_starts[i] + j;
    n += (v[p / 32] >> (31 - p % 32)) & 1u;
  }
  return n;
}

}  // namespace

// A mark set here is passed on to the later tests, so the order decides which cubes of a mutually
// redundant group survive. Cubes missing from `order`, or not reached before a stop, keep mark 0
// and stay.
void drop_covered_in_order(FlatRun& run, const FlatCover& F, const std::vector<int>& order, const FlatCover& D,
                           std::vector<char>& gone) {
  const int n = F.n();
  gone.assign(static_cast<std::size_t>(n), 0);
  std::vector<const Word*> others;
  for (int k : order) {
    if (run.stop || poll_point()) break;
    other_live_cubes(F, k, gone, others);
    if (covered_by(run, F.at(k), others, D)) gone[static_cast<std::size_t>(k)] = 1;
  }
}

bool cube_in_union(const std::uint32_t* c, const std::vector<const std::uint32_t*>& cover) {
  FlatRun run;
  return covered_by(run, c, cover, FlatCover());
}

Obj irredundant(Obj F) {
  std::vector<Obj> cubes;
  // `flat` and `cubes` are filled in step, so one index names the same cube in both and in `gone`.
  FlatCover flat, dc;
  for (Obj c = F; c != 0; c = cdr(c)) {
    cubes.push_back(car(c));
    flat.push(words(car(c)));
  }
  for (Obj d = DC_cover; d != 0; d = cdr(d)) dc.push(words(car(d)));
  std::vector<double> size(cubes.size());
  for (std::size_t k = 0; k < cubes.size(); ++k) {
    // The product counts the points in the cube: parts with 2, 1 and 3 set positions give 6. An
    // empty part gives 0, which sorts first.
    double s = 1;
    for (int i = 0; i < Nof_parts; ++i) s *= part_count(words(cubes[k]), i);
    size[k] = s;
  }
  // The smallest cubes are tried first: they are the likeliest to be covered by the others.
  std::vector<int> order(cubes.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return size[static_cast<std::size_t>(a)] < size[static_cast<std::size_t>(b)];
  });
  FlatRun run;
  std::vector<char> gone;
  drop_covered_in_order(run, flat, order, dc, gone);
  Obj head = 0, tail = 0;
  // This walks the input order, not the size order, so the survivors keep their relative places.
  for (std::size_t k = 0; k < cubes.size(); ++k) {
    if (gone[k]) continue;
    tail = nconc(tail, cubes[k]);
    if (head == 0) head = tail;
  }
  return head;
}

}  // namespace velquor::cube
