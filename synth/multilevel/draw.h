// Text views of the network for the designer: the drawing of the AND/OR structure behind the
// outputs, and the matrix of which gate reads which pin.
#pragma once

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

void print_gate(const Network& n);
void print_str(const Network& n);

}  // namespace velquor::multilevel
