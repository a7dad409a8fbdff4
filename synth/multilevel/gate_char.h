// Classification of the gates into their per-kind lists, and the characteristic vectors by
// which the passes compare AND and OR gates without walking the network again.
//
// Main form (one per AND gate): output section (one column per result fan-in driven by an AND
// or OR gate, then one per extracted OR: 'O' this gate feeds it, 'A' it is this gate, '.'
// otherwise), then the literal section (one column per extracted OR: 'P' this gate reads it,
// '-' otherwise; one per input pin in pin_root order: 'P' reads it, 'N' reads its inverter,
// '-' otherwise). AND-extraction form: 'O', then the literal section. OR-extraction form (one
// per OR gate): 'O', then one column per AND gate: 'P' reads it, '-' otherwise.
#pragma once

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

void gate_classify(Network& n);
void reverse_dont_care(Network& n);

void gate_char_set(Network& n);
void gate_char_set_a(Network& n);
void gate_char_set_o(Network& n);
void gate_char_print(const Network& n);
void gate_char_print_a(const Network& n);
void gate_char_print_o(const Network& n);

// Releases the vectors of every gate of a per-kind list.
void gate_char_free(Gate* root);

// Prints `headings` one character per line, each line starting with `indent` blanks.
void print_vertical_headings(const std::vector<std::string>& headings, int indent);

}  // namespace velquor::multilevel
