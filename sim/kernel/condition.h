// The condition of the if command, read from the tokens that follow the word "if" with the
// expression language.
#pragma once

#include <cstddef>

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

enum class CondKind {
  Unreadable,    // no expression could be read (the reader printed why)
  NotPredicate,  // not a one-bit value
  True,
  False,
  Unknown,  // an unknown bit, or no value
  Pseudo,   // a pseudo bit
};

// Reads one expression from t[pos...], leaving pos after it, and evaluates it. With `run`
// false nothing is printed or evaluated; only the extent of the expression matters.
CondKind read_condition(const Tokens& t, size_t& pos, bool run);

}  // namespace velquor::kernel
