// The condition of the if command, read from the tokens that follow the word "if".
//
// The expression language owns the full reader; the shell reaches it through one function
// pointer so that a fuller reader can take the place of the built-in one.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Reads one expression from t[pos...], leaving pos after it. With `run` false nothing is
// printed or evaluated; only the extent of the expression matters.
using ConditionReader = CondKind (*)(const Tokens& t, size_t& pos, bool run);
extern ConditionReader Condition_reader;

// The built-in reader: bit-string literals ("%B1", "%Bu"), integers with a leading "0",
// and the forms ( eq x y ), ( ne x y ), ( string w ), ( status ) and ( now ).
CondKind builtin_condition(const Tokens& t, size_t& pos, bool run);

}  // namespace velquor::kernel
