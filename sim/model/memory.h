// Memory contents of rom and ram: address segments in ascending order that cover 0 to
// length - 1. A uniform segment holds one VALUE for all its addresses, a per-address segment
// one slot per address; slots share VALUE records (the share count is the number of slots
// holding one) until a word is written, so a huge memory costs nothing until it is filled.
#pragma once

#include <cstdint>

#include "sim/model/facility.h"

namespace velquor::model {

struct MemSegment {
  MemSegment* next;
  std::int32_t first;
  std::int32_t last;
  std::uint32_t count;  // 1: uniform; else last - first + 1
  VALUE* slots[1];

  bool uniform() const { return count == 1; }
  VALUE*& slot(std::int32_t address) { return slots[uniform() ? 0 : address - first]; }
};

// One uniform segment over every address holding one unknown VALUE (after install).
void mem_init_contents(FACILITY* memory);
// The word at an address below the length (shared: not to be changed or freed), else null.
const VALUE* mem_read(const FACILITY* memory, std::uint32_t address);
// Moves the cursor to the segment holding the address, copies the word into `destination`
// and returns the next address whose word may differ.
std::uint32_t mem_read_skip(MemSegment** cursor, std::uint32_t address, VALUE* destination);
// Writes one word; the pseudo bits of `value` take the old word's bits (in place).
void mem_update(FACILITY* memory, std::uint32_t address, VALUE* value);
// Writes `value` into every word from `from` to `to`; uniform runs stay uniform.
void mem_clear(FACILITY* memory, std::uint32_t from, std::uint32_t to, const VALUE* value);
// Gives every address from `from` to `to` its own slot, keeping every word's value.
void mem_allocate(FACILITY* memory, std::uint32_t from, std::uint32_t to);
// Cuts uniform segments so that none of more than one address reaches across `from` or
// `to`; `position` leads to the segment holding `from`. Returns the last segment handled.
MemSegment* memval_split(MemSegment** position, std::uint32_t from, std::uint32_t to);

}  // namespace velquor::model
