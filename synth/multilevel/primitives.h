// What the restructuring passes share: the signals of the literal columns, making and
// connecting gates, and removing a gate that a division made redundant.
#pragma once

#include <vector>

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

struct LiteralEntry {
  Pin* p_pin = nullptr;  // the column's signal
  Pin* n_pin = nullptr;  // its inverse (an inverter's output), or null
};

// Columns of the main and AND-extraction vectors: the extracted ORs, then the input pins; the
// inverse of an input is the last inverter of it met in pin_root.
std::vector<LiteralEntry> literal_table(const Network& n, int L);

// A new gate of kind 2 or 6 numbered above the largest id of its kind; with the trace on prints
// `what` ("new gate" or "gate") and " K-I allocated".
Gate* allocate_gate(Network& n, std::int32_t kind, const char* what);

// Removes gate g: its fan-ins, the fan-ins that read it, its pin and the gate itself.
void remove_gate(Network& n, Gate* g);

}  // namespace velquor::multilevel
