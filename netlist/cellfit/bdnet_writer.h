// The BDNET writer: one MODEL per module class, library cells referenced as physical cells.
// The format has no tristate or bidirect pins and two global nets only, the supply "Vdd!" and
// the ground "GND!"; what it cannot express is reported and counted as an error, and the pin
// gets no line.
#pragma once

#include <cstdio>

#include "netlist/core/model.h"

namespace velquor::cellfit {

// Writes one MODEL for an NLD module; nothing for a library cell.
void bdnet_writem(netlist::Model& model, const netlist::Module* m, std::FILE* f);

}  // namespace velquor::cellfit
