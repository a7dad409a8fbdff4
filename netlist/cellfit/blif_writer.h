// The BLIF writer of one flat NLD module: every cell becomes one or more .names covers built
// from its def-function; internal signals are numbered nets, external pins keep their names.
// A module with a pin or a cell that BLIF cannot carry is refused as a whole.
#pragma once

#include <cstdio>

#include "netlist/core/model.h"

namespace velquor::cellfit {

// Checks that `m` can be written, reporting every pin and cell that cannot (the refusal line
// last); true when it can.
bool blif_translatable(netlist::Model& model, const netlist::Module* m);
// Writes `m` (checked by blif_translatable) as one model.
void writem_blif(netlist::Model& model, const netlist::Module* m, std::FILE* f);

}  // namespace velquor::cellfit
