// The rm command: ties constant cells to supply pins, propagates constants through simple
// gates, shrinks gates with constant inputs, merges nets across buffers, inverter pairs and
// duplicate gates, and removes everything no top-level pin needs, keeping the scan chain.
#pragma once

#include "netlist/core/model.h"

namespace velquor::cellfit {

// rm on the top module. Returns the number of errors it counted itself (a broken scan chain,
// undriven cell inputs); 0 also when it refused.
int cmd_remove(netlist::Model& m);
// The final removal alone (the pass the hierarchy commands run after enclosing).
int final_removal(netlist::Model& m);

}  // namespace velquor::cellfit
