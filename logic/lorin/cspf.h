// Compatible sets of permissible functions: for every gate output and every connection, the
// points where the signal must be 1 (on) and must be 0 (off) so that all of them may change
// within their sets at the same time.
#pragma once

#include "logic/lorin/network.h"

namespace velquor::lorin {

// The sets of every gate reached from the outputs and of every connection into such a gate;
// needs the gate functions to be up to date.
void cal_cspf();
// A gate's set from the sets of its fan-out connections (and its given function as an output).
void cal_oCSPF(Gate* g);
// The set of every fan-in connection from the gate's own set; false when the fan-ins cannot
// give the gate its set.
bool cal_iCSPF(Gate* g);
// Removes the fan-in connections whose set is missing or has an empty on- or off-set.
void prune_const_in(Gate* g);

// The maximum sets of every gate reached from the outputs and of every connection into such
// a gate, computed from the outputs towards the inputs.
void cal_mspf();
// Removes, one at a time and on freshly computed maximum sets, every connection that its
// destination does not need.
void mspf_pruning();

}  // namespace velquor::lorin
