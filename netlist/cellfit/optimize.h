// The constraint-driven optimization (opt): repairs failing max, setup, hold and min
// constraints by swapping cells within their groups, parallel copies, buffer trees and, when
// asked to, delay buffers.
#pragma once

#include "netlist/cellfit/delay.h"

namespace velquor::cellfit {

// delay_flag 1 lets hold failures get delay buffers; n bounds the parallel copies of a cell.
void opt(Model& m, int delay_flag, int n);

}  // namespace velquor::cellfit
