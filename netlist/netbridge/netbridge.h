// netbridge: cellfit's start-up, model and EDIF writer run once without the command shell, with
// one step of its own: cell inputs tied to the supply pins VDD and VSS are driven by constant
// cells of the library instead, so that the netlist has no connections to global pins.
#pragma once

#include <string>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::netbridge {

// The status of a run that found a VDD or VSS connection but no constant cell in the library.
inline constexpr int kNoConstantCell = 255;

// Rewires every library-cell input on a VDD (VSS) net of an NLD module to a new instance "G<n>"
// of the first constant-high (constant-low) cell of the library. Returns false, with the
// message printed and nothing changed, when a connection needs a cell the library lacks.
bool ___const(netlist::Model& m);

// The whole program: args[0] is the program name. Returns the exit status.
int netbridge_main(const std::vector<std::string>& args);

}  // namespace velquor::netbridge
