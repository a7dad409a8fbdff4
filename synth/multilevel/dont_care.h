// The two-level road of command 4 in modes 0 and 1: every output reduced to a sum of products,
// minimized by prime against its care condition, and the results made the network.
#pragma once

#include <vector>

#include "synth/multilevel/network.h"
#include "synth/multilevel/sop.h"

namespace velquor::multilevel {

// One sum of products per output, in the order of the result gate's fan-ins. Mode 0 runs prime
// once for all outputs, mode 1 once per output. The i-th output's care condition is the i-th
// don't-care node (a missing node or one without fan-ins: no don't-care). A constant-true
// product of the answer reads the constant-high pin; a data collision is reported and counted
// in the atom error_flg.
std::vector<Sop> dont_care_opt(Network& n, int mode);

// Replaces the network by the sums of products: inverters, products and sums shared among the
// outputs, numbered in their sort orders. A constant-false output reads an OR gate without
// fan-ins. The old network and its don't-care nodes are released.
void interface_to_multi(Network& n, const std::vector<Sop>& outputs);

}  // namespace velquor::multilevel
