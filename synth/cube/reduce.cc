// Reduction of each cube to what only it covers.
#include <cstring>

#include "synth/cube/algorithms.h"
#include "synth/cube/order_internal.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace detail {
void dsj_reduce_words(const std::uint32_t* x, const std::vector<const std::uint32_t*>& rest,
                      std::uint32_t* out);
}

Obj reduce(Obj F) {
  if (F == 0) return 0;
  Obj O = 0;
  replace(&O, order_c(F, Cmp::ascendingc));
  // The chain: O's cubes, the don't-care cubes, then the results as they are made.
  std::vector<const std::uint32_t*> chain;
  std::vector<Obj> xs;
  for (Obj c = O; c != 0; c = cdr(c)) {
    xs.push_back(car(c));
    chain.push_back(words(car(c)));
  }
  for (Obj c = DC_cover; c != 0; c = cdr(c)) chain.push_back(words(car(c)));
  std::vector<Obj> results;
  std::vector<const std::uint32_t*> rest;
  for (std::size_t k = 0; k < xs.size(); ++k) {
    if (poll_point()) break;
    Obj r = cube_alloc();
    if (k + 1 == chain.size()) {
      std::memcpy(words(r), words(xs[k]), 4 * static_cast<std::size_t>(Cube_words));
    } else {
      rest.assign(chain.begin() + static_cast<std::ptrdiff_t>(k) + 1, chain.end());
      detail::dsj_reduce_words(words(xs[k]), rest, words(r));
    }
    if (cube_is_null(r)) {
      cube_free(r);
      continue;
    }
    results.push_back(r);
    chain.push_back(words(r));
  }
  Obj head = 0, tail = 0;
  for (Obj r : results) {
    tail = nconc(tail, r);
    if (head == 0) head = tail;
  }
  clear(&O);
  return head;
}

}  // namespace velquor::cube
