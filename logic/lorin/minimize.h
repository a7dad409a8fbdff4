// Heuristic two-level minimization of one cover in place.
#pragma once

#include "logic/lorin/cube.h"

namespace velquor::lorin {

enum class MinMode {
  kContain = 1,  // sort, then single-cube containment
  kFull = 2,     // containment, merging (or expansion against an off-cover), irredundant pass
  kExpand = 3,   // the work of kFull; callers pass an off-cover
};

// Minimizes `c` over `n` variables; with `off` the result stays disjoint from it and every
// cube is expanded against it, the highest variable first.
void minimize(Cover& c, const Cover* off, MinMode mode, int n);

// One pass of distance-one merging; true when a cube grew. Exposed for tests.
bool merge_c(Cover& c, int n);
// Removes the cubes covered by the others, examining the last cube first; the survivors come
// out in reverse order.
void irredundant_c(Cover& c, int n);
// True when the cover is the constant 1.
bool tautology_c(Cover c, int n);

}  // namespace velquor::lorin

namespace velquor::lorin {

// Distributes the target cover over the input covers: true with one cover per input (the part
// of the target given to that input, minimized), false when the inputs together do not cover the
// target. Each part lies inside its input.
bool func_min(const Cover& target, const std::vector<Cover>& inputs, std::vector<Cover>& result,
              int n);

}  // namespace velquor::lorin
