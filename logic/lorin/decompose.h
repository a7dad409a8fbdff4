// The shared pieces of the recursive decomposition of a two-level function into gates: the
// expanded function, support reduction, the cost test, and the constructions that need no
// residual function. A target f has non-empty, disjoint on- and off-sets; e is its expansion.
#pragma once

#include "logic/lorin/network.h"

namespace velquor::lorin {

// f with the variables that g does not depend on made absent, each cover expanded against the
// opposite cover of f.
FuncPtr xpan_func(const Func& f, const Func& g);
// Drops from e the variables f can do without, the lowest-numbered first.
void min_support(const Func& f, Func& e);
// The cost test of a candidate against the old expansion; the criterion may change to 2.
bool net_comp(const Func& old_e, const Func& candidate, int& criterion);
// A gate realizes f when it is 1 nowhere in f's off-set and 0 nowhere in f's on-set.
bool realizes(const Func& out, const Func& f);
bool realizes_complement(const Func& out, const Func& f);

// An existing gate or input that realizes f, or a new inverter of one that realizes its
// complement; null when there is none.
Gate* network0_0(const Func& f);
// A NAND (else NOR) gate over the existing gates that can give f, each connection kept only
// where its compatible set of permissible functions needs it; null when there is none.
Gate* network0_1(const Func& f, const Func& e);
// A single-cube on-set or off-set as one or two gates; null otherwise.
Gate* single_cube_form(const Cube& c, bool on_form,
                       const std::vector<std::pair<int, Gate*>>& signals);
Gate* network1_1(const Func& f, const Func& e);
// A cube common to every cube of the on-set (or of the off-set) taken out: f = C AND NOT r
// (or NOT (C AND r)) with the residual r built by sub_network; null when there is none.
Gate* network1_2(const Func& f, const Func& e);
// A two-input NAND or NOR of an existing gate (or its inverter) and a residual built by
// sub_network; may replace e's covers by the residual's expansion. Null when no candidate
// lowers the cover cost by at least 2.
Gate* network0_2(const Func& f, Func& e);
// A NAND (else NOR) of existing gates and one residual input for what they leave of f, each
// connection kept only where its compatible set needs it; null when there is none.
Gate* network0_3(const Func& f, const Func& e);
// An existing gate g as a selector: f = NAND(NAND(g, X), Y) or NOR(NOR(g, X), Y) (g possibly
// inverted) with X an existing gate that realizes f where g selects and Y a residual built by
// sub_network; only for functions whose cover cost is at least 6. May replace e's covers.
Gate* network0_4(const Func& f, Func& e);
// The split of the expanded on-set (or off-set) by a unate variable into the cubes without and
// with it; null when every variable occurs in both polarities on both sides.
Gate* network1_3(const Func& f, const Func& e);
// The Shannon split on the cheapest variable: a NAND (on-set split) or NOR (off-set split) of
// the gates of the two halves. Never fails.
Gate* network2(const Func& f, const Func& e);
// The decomposition of one output into its record's gate; no gate for a constant function.
void decom_network(OutRec* o);
// Before the outputs of a network are decomposed; afterwards, whether the CPU-time limit cut
// the decomposition short (the rest then built in direct two-level form).
void start_decomposition();
bool decomposition_cut_short();
// The interrupt check of the constructions; true once the time limit has cut them short.
bool decomposition_stop_now();
// Pairs of variables used through one two-input function become one signal; sets the
// record's gate when that finishes the output.
void pairing_func(OutRec* o);
// A gate that realizes f, by the first construction that applies.
Gate* sub_network(const Func& f, Func& e);

}  // namespace velquor::lorin
