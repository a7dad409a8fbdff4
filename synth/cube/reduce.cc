// Reduction of each cube to what only it covers.
#include <cstring>

#include "synth/cube/algorithms.h"
#include "synth/cube/flat_cover.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {

void reduce_in_order(FlatRun& run, FlatCover& F, const std::vector<int>& order, const FlatCover& D,
                     std::vector<char>& gone) {
  const int n = F.n();
  gone.assign(static_cast<std::size_t>(n), 0);
  std::vector<const Word*> others;
  std::vector<Word> r;
  for (int k : order) {
    if (run.stop || poll_point()) break;
    other_live_cubes(F, k, gone, others);
    reduce_cube(run, F.at(k), others, D, r);
    if (raw::is_null(r.data()))
      gone[static_cast<std::size_t>(k)] = 1;
    else
      std::memcpy(F.at(k), r.data(), sizeof(Word) * static_cast<std::size_t>(run.W));
  }
}

Obj dsj_reduce(Obj x, Obj rest) {
  std::vector<const Word*> r;
  for (Obj c = rest; c != 0; c = cdr(c)) r.push_back(words(car(c)));
  FlatRun run;
  std::vector<Word> out;
  reduce_cube(run, words(x), r, FlatCover(), out);
  Obj cube = cube_alloc();
  std::memcpy(words(cube), out.data(), 4 * static_cast<std::size_t>(Cube_words));
  return cube;
}

// The cubes in ascending weight order, each against the later ones, the don't-cares and the
// ones reduced before it.
Obj reduce(Obj F) {
  if (F == 0) return 0;
  Obj O = 0;
  replace(&O, order_c(F, Cmp::ascendingc));
  FlatCover cubes, dc;
  for (Obj c = O; c != 0; c = cdr(c)) cubes.push(words(car(c)));
  for (Obj c = DC_cover; c != 0; c = cdr(c)) dc.push(words(car(c)));
  clear(&O);
  std::vector<int> order(static_cast<std::size_t>(cubes.n()));
  for (int k = 0; k < cubes.n(); ++k) order[static_cast<std::size_t>(k)] = k;
  FlatRun run;
  std::vector<char> gone;
  reduce_in_order(run, cubes, order, dc, gone);
  // Work that was abandoned leaves no meaning in the result; it is only well formed.
  Obj head = 0, tail = 0;
  for (int k = 0; k < cubes.n(); ++k) {
    if (gone[static_cast<std::size_t>(k)]) continue;
    Obj r = cube_alloc();
    std::memcpy(words(r), cubes.at(k), 4 * static_cast<std::size_t>(Cube_words));
    tail = nconc(tail, r);
    if (head == 0) head = tail;
  }
  return head;
}

}  // namespace velquor::cube
