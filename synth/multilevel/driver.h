// Command 4: the optimization of the network that the synthesis program has built, pass after
// pass in a fixed order, with its progress, statistics and drawing on standard output.
#pragma once

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

// Don't-care modes of command 4.
enum DontCareMode { kPrimeAllOutputs = 0, kPrimeEachOutput = 1, kNoPrime = 2 };

void optimize(Network& n, int mode);

// Most passes of one loop of the driver; past it the loop stops with a warning line.
inline constexpr int kMaxLoopPasses = 1000;

}  // namespace velquor::multilevel
