// Host slots: builtins that each program embedding the engine supplies (the in-process
// minimizers and the multi-level optimizer). A program that lacks one leaves the slot to a stub
// that succeeds without effect.
#pragma once

#include "prolog/builtin.h"

namespace velquor::prolog {

inline constexpr int kSlotIntmini = 63;
inline constexpr int kSlotIntmini1 = 79;
inline constexpr int kSlotIntmini2 = 80;
inline constexpr int kSlotMultiLevel = 110;

// Installs the host's function for one of the slots above (nullptr restores the stub).
void set_host_builtin(int slot, BuiltinFn fn);

}  // namespace velquor::prolog
