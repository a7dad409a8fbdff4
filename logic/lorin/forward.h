// Forward computation of every gate's global function and the self-check of the outputs.
#pragma once

#include "logic/lorin/network.h"

namespace velquor::lorin {

void cal_gate_output(Gate* g);
void forward_gate(Gate* g);
void refresh_gate(Gate* g);
// Releases every gate's functions, recomputes them from the outputs and checks the outputs;
// a mismatch ends the program with its diagnostic.
void forward();
// The same, keeping the permissible functions.
void fffward();
// The same as forward without the check.
void forward_1st();
void check_output();

}  // namespace velquor::lorin
