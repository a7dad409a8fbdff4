// Path traces from the shell: trace_b (the latest and earliest paths into a pin) and trace_f
// (the longest and shortest paths from a driver to their ends).
#pragma once

#include <string>

#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/pin_path.h"

namespace velquor::cellfit {

void trace_back(Model& m, char edge, Pin* p);
void trace_f(Model& m, Pin* p, char edge);

}  // namespace velquor::cellfit
