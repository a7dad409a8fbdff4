// Path traces from the shell: trace_b (the latest and earliest paths into a pin) and trace_f
// (the longest and shortest paths from a driver to their ends).
#pragma once

#include <string>

#include "netlist/cellfit/delay.h"

namespace velquor::cellfit {

// The pin a path names: "/u1/u2/pin" from the top module, "u1/pin" or "pin" from `module`; null
// when a child or the pin is missing.
Pin* path_and_pinname_to_pin(Model& m, Module* module, const std::string& path);
void trace_back(Model& m, char edge, Pin* p);
void trace_f(Model& m, Pin* p, char edge);

}  // namespace velquor::cellfit
