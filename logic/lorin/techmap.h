// Technology mapping: the AND/OR network with connection polarities is cut into the complex
// cells of the library (XOR extraction, AOI/OAI grouping, duplication of small shared gates),
// and the final factoring sequence of the map command runs these steps with the polarity steps.
//
// During mapping a link's `flag` is its polarity (1 plain, 0 inverted); a connection between two
// gates of the same type is inverted and one between gates of different types plain ("proper").
// After `techmap_lib2` every gate's `mark` and `id` hold its cell number.
#pragma once

#include "logic/lorin/network.h"

namespace velquor::lorin {

// Not an input gate, drives no output, exactly one fan-out link.
bool internal_G(const Gate* g);
void grab_EX_gate();
void techmap_lib2();
// Marks AOI/OAI members and their roots in `group`, repairs members that feed no NOR/NAND and
// orders the inputs of AOI/OAI roots, members first and larger members first.
void group_gate();
// The factoring and mapping sequence of the map command.
void newlastfact();

// Small editing helpers of the mapping steps.
inline bool is_and_or(const Gate* g) { return g->type == kAnd || g->type == kOr; }
inline bool is_xor_xnr(const Gate* g) { return g->type == kXor || g->type == kXnr; }
// Moves the connection from src out of `from` into `to`, keeping its polarity.
void move_input(Gate* src, Gate* from, Gate* to);
// The first free gate, made active with the type and a clear mark.
Gate* new_map_gate(int32_t type);

}  // namespace velquor::lorin
