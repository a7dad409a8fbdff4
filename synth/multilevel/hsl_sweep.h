// The clean-up of a written gate netlist: the synthesis program makes its gates as it reads the
// statements, one operation at a time, so the same gate is often made many times, the same net
// inverted again and again, and gates are left whose outputs nothing reads. The sweep folds
// constants, shares identical gates (same type, same inputs in any order) and inverters,
// removes double inversions and gates that nothing reads, and keeps every function: each pin
// and register input sees the same function of the cell's inputs and register outputs.
#pragma once

#include <string>

namespace velquor::multilevel {

struct SweepStats {
  long gates_before = 0;
  long gates_after = 0;
};

// The swept text of a whole HSL file (one or more cells). Items other than the two-input and
// wide AND, OR, exclusive-OR gates and inverters (registers, constants, submodule cells) stay
// as they are but for their nets; a cell that is not understood is returned unchanged.
std::string sweep_hsl(const std::string& text, SweepStats* stats = nullptr);

}  // namespace velquor::multilevel
