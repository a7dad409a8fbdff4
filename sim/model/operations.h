// OPERATION records: the behaviour trees under statements, built from design-model record
// words or copied for an instance, and the transfer lists (xfer_r, xfer_w) that tell which
// operations read and write each facility.
#pragma once

#include <cstdint>

#include "sim/model/facility.h"

namespace velquor::model {

// An operand: the first F of an operation are facilities, the rest sub-operations; the
// operation's code tells which member is in use.
union Operand {
  FACILITY* facility;
  OPERATION* operation;
};

struct OPERATION {
  std::uint16_t code = 0;
  std::uint16_t flags = 0;       // 0x0008: an invocation lies below
  std::int16_t width = 0;        // constants
  std::int16_t wait = 0;
  std::uint16_t unsolved = 0;
  std::uint16_t nops = 0;        // operand slots
  std::uint32_t flat = 0;        // the kernel's compiled form of the tree below (0: none yet)
  OPERATION* parent = nullptr;
  FACILITY* owner = nullptr;
  VALUE* value = nullptr;        // constants
  Operand ops[1];
};

inline constexpr std::uint16_t kOpFlagInvokes = 0x0008;

// Number of facility operands of a code (including the two invocation words).
int opr_facility_count(std::uint16_t code);
// Operand slots of an operation: N, or for the invocation family F plus the invoked
// record's argument count.
int opr_slot_count(std::uint16_t code, const FACILITY* invoked);
// The argument array an invocation reads its count from.
const ArgArray* opr_invoked_args(std::uint16_t code, const FACILITY* invoked);

OPERATION* opr_alloc(std::uint16_t code, int slots, OPERATION* parent, FACILITY* owner);

// Reads design-model words at `*cursor` (not past `end`): returns the tree, or null with
// `*ok` false when the words are cut short or name no record.
OPERATION* opr_make(const std::uint32_t** cursor, const std::uint32_t* end, OPERATION* parent,
                    FACILITY* owner, bool* ok);
// A copy for an instance; facility operands become their twins. `count` adds each copied
// operation to the resource statistics.
OPERATION* opr_copy(const OPERATION* source, OPERATION* parent, FACILITY* owner, bool count);

void opr_set_xfer(FACILITY* facility, int position, OPERATION* op);
void opr_set_xfer_arg(FACILITY* invoked, int k, OPERATION* op);

// Every operation code that has a name (and so an operator or a meaning in the kernel).
bool opr_code_known(std::uint16_t code);

}  // namespace velquor::model
