// Activation lists: per record that carries behaviour, the terminals and instruction
// terminals its behaviour may write with the number of write operations each, so that the
// kernel can count a terminal's undecided writers instead of searching the design.
#pragma once

#include <cstdint>

#include "sim/model/facility.h"

namespace velquor::model {

struct ABLT {
  std::uint32_t count;
  FACILITY* facility;
  ABLT* next;
};

inline constexpr std::uint16_t kFlagAwaited = 0x0002;
inline constexpr std::uint16_t kFlagUnknownPending = 0x0004;
inline constexpr std::uint16_t kFlagGuarded = 0x0200;  // statements: a write below is conditioned

// What the kernel does when counts change.
struct ActivationHooks {
  // An instruction terminal whose count rose from zero is awaited.
  void (*await)(FACILITY* instr) = nullptr;
  // The count of an instruction terminal fell to zero: 2 unknown, 0 not invoked.
  void (*invoke)(FACILITY* instr, int mode) = nullptr;
  // An awaited terminal has no writer left.
  void (*assign_unknown)(FACILITY* terminal) = nullptr;
  void (*assign_default)(FACILITY* terminal) = nullptr;
};
void set_activation_hooks(const ActivationHooks& hooks);

// Builds the lists of an instance (or class) tree.
void ablt_make(FACILITY* record);
// Per facility the sum of both lists, as a new list; null when both are empty.
ABLT* ablt_merge(const ABLT* a, const ABLT* b);
int ablt_set(const ABLT* list);
int ablt_dec(const ABLT* list, int mode);
ABLT* ablt_free(ABLT* list);
// The record whose count a write to `f` changes: the link record of a linked terminal.
inline FACILITY* ablt_target(FACILITY* f) {
  return (f->flags & kFlagLinked) && f->link != nullptr ? f->link : f;
}
inline const FACILITY* ablt_target(const FACILITY* f) {
  return (f->flags & kFlagLinked) && f->link != nullptr ? f->link : f;
}

}  // namespace velquor::model
