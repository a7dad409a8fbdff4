// opt_gs: speeds up paths that fail their setup constraints by rebuilding the fanout-free cone
// of gates with the highest score as two levels of NAND or NOR gates (from an irredundant sum of
// products of the cone's function), or, when no cone is rebuilt, by copying a gate of large
// fanout so that one load is served by the copy.
#pragma once

#include "netlist/core/model.h"

namespace velquor::cellfit {

void opt_gs(netlist::Model& m, bool loop, int n);

}  // namespace velquor::cellfit
