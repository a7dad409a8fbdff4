// Memory contents of rom and ram: runs of addresses that share one VALUE (uniform segments)
// or hold a value per address, and the share counts that let a huge memory cost nothing until
// it is written.
#pragma once

#include <cstdint>

#include "sim/model/facility.h"

namespace velquor::model {

struct MemSegment {
  MemSegment* next;
  std::uint32_t first;  // addresses first..last
  std::uint32_t last;
  VALUE* value;         // shared by every address of the segment
};

// One segment 0..length-1 holding one unknown VALUE of the memory's width.
void mem_init_contents(FACILITY* memory);
// The word at an address below the length (shared: not to be changed or freed), else null.
const VALUE* mem_read(const FACILITY* memory, std::uint32_t address);
// Stores a copy of `value` at one address, splitting the segment that holds it.
void mem_write(FACILITY* memory, std::uint32_t address, const VALUE* value);
// Every address back to unknown in one segment.
void mem_clear(FACILITY* memory);

}  // namespace velquor::model
