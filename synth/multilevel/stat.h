// Counts, the statistics line and the depth of the network.
#pragma once

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

// Recounts nums_length (input pins) and output_length (fan-ins of the result gates).
void nums_set(Network& n);
// The statistics line (and, with the trace on, the detailed counts and the CPU time).
void multi_level_stat(Network& n);
// The depth: two-or-more-input gates on the longest path from an input to an output.
int multi_level_depth(const Network& n);
// User CPU seconds of the process.
double user_cpu_seconds();

// Whether some gate reads its own output through a chain of gates.
bool has_cycle(const Network& n);

}  // namespace velquor::multilevel
