// The cover algorithms from which the minimizer and the complementer are built.
//
// Every operation takes its input covers without changing them and returns a new cover with
// reference count 0, which the caller takes over with replace(). Results depend on orders
// computed from the covers; where two items have equal keys, every sort here is stable over a
// table filled in cover order (or part number, or position number order), so ties keep that
// order. All operations return early, with a well-formed result of no meaning, once a poll
// point asks to abandon the work (poll.h).
#pragma once

#include <vector>

#include "synth/cube/cube.h"

namespace velquor::cube {

// Comparators of the weight orders.
enum class Cmp { ascendingc, descendingc };

// The weight of a cube in a cover: the sum over its set positions of the number of cubes of the
// cover with that position set.
std::vector<int> cube_weights(Obj cover);

// Same cubes (shared), sorted by weight with `cmp` and listed in the reverse of that order.
Obj order_c(Obj cover, Cmp cmp);
// The same with copies of the cubes.
Obj order_copy(Obj cover, Cmp cmp);
// Parts by the number of cubes y of `cover` with (y AND NOT c) empty in the part, ascending;
// equal counts: lower part first.
std::vector<int> order_p(Obj c, Obj cover);
// Parts by the number of cubes r of `cover` with (c AND r) empty in the part, descending;
// equal counts: lower part first.
std::vector<int> dsj_order_p(Obj c, Obj cover);
// Same cubes (shared) in scatter order; equal cubes appear once (the first of them).
Obj dsj_order_c(Obj cover);

// R minus every cube of C, as pieces (pairwise disjoint when R's cubes are).
Obj dsj_cover(Obj R, Obj C);
// A floor under the number of cubes of any cover of the universe minus `cover`, or 0 where it
// finds none. When no two cubes restrict a common part, the complement is the product of the
// cubes' complements over disjoint parts, and a cube restricting n parts has a complement of
// exactly n cubes, each of them essential; so the floor is the product of those n.
double complement_floor(Obj cover);
// The same floor found in a subcube q, or 0: within q, cubes disjoint from q vanish and the
// literals that q holds drop out, and any cover of the complement met with q is one of the
// complement within q, no larger. q is chosen greedily so that the cubes left restrict
// disjoint sets of two-position parts (parts of other sizes must be full in every cube).
double cofactor_floor(Obj cover);
// Cubes that differ in a single part joined, one part after the other from the last.
Obj merge_one_apart(Obj cover);
// F's cubes grown against the blocking cover R; cubes they cover absorbed.
Obj expand(Obj F, Obj R);
// Final pass: growth in every part but the last, covered cubes dropped, outputs of cubes that
// stick out only in the last part reduced.
Obj expand_last_exp_red(Obj F, Obj R);
// Variants without a caller: no growth; growth without the output reduction.
Obj expand_last_red(Obj F, Obj R);
Obj expand_last_exp(Obj F, Obj R);
// Each cube shrunk to the smallest cube holding what only it covers (against the later cubes,
// the global DC_cover and the cubes reduced before it).
Obj reduce(Obj F);
// New cube: the smallest cube containing x minus the union of the cubes of `rest`.
Obj dsj_reduce(Obj x, Obj rest);
// Pairs of cubes rearranged into pairs that cover the same points.
Obj reshape(Obj F);
// Same cubes (shared) without those that lie inside the union of the others and the global
// DC_cover; the smallest cubes are tried first, survivors keep their order.
Obj irredundant(Obj F);
// The improvement loop over F (on-set cover), D (don't-cares) and R (the exact off-set):
// primes grown to take in other cubes, a minimum choice among the redundant ones, reductions,
// repeated while the cover gets smaller, then a sparse finish. Returns the best cover found
// (fewest cubes, then fewest literals), never worse than F; `budget` bounds the
// work in deterministic units, and a poll point that asks to abandon ends it early with the
// best complete cover so far.
Obj improve_cover(Obj F, Obj D, Obj R, long budget);
// Literals of a cover: the parts other than the last (the outputs) that are not full.
long cover_literals(Obj cover);
// Whether cube c (words) lies inside the union of the cubes of `cover`.
bool cube_in_union(const std::uint32_t* c, const std::vector<const std::uint32_t*>& cover);

}  // namespace velquor::cube
