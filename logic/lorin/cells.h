// lorin's built-in library of 36 cells and the cost model of a mapped network.
#pragma once

#include <cstdint>

#include "logic/lorin/network.h"

namespace velquor::lorin {

enum Cell : int {
  kNoCell = 0, kInv1 = 1, kInv2 = 2, kInv4 = 3, kXorCell = 4, kXnrCell = 5,
  kNand2 = 6,   // NAND2 to NAND8: 6 to 12
  kNor2 = 13,   // NOR2 to NOR8: 13 to 19
  kAoi21 = 20,  // AOI21, 22, 31, 32, 33, 211, 221, 222: 20 to 27
  kOai21 = 28,  // the same OAI shapes: 28 to 35
  kCellCount = 36,
};

struct CellData {
  const char* name;  // as the gate listing prints it, eight characters
  long area;
  long transistors;
  long gate_delay;
  long load_delay;
  long input_load;
};

const CellData& cell_data(int cell);
// The cell of a gate of a mapped network; a NAND or NOR root of an unknown shape ends lorin.
int this_gate_is(Gate* g);

long gate_area(Gate* g);
long gate_transistors(Gate* g);
// The arrival-time delay of the mapped network, in 1/1,000,000 of the printed unit.
int64_t mapped_delay();

}  // namespace velquor::lorin
