// A map between nonzero 32-bit words (clause positions, functor handles, first-argument keys):
// the clause store and the first-argument index hold an entry per clause, and a fact base of
// many thousand clauses is linked and asked without a heap node per entry.
#pragma once

#include <cstdint>

#include "runtime/open_map.h"

namespace velquor::prolog {

struct WordHash {
  std::uint64_t operator()(std::uint32_t key) const { return runtime::fibonacci_mix(key); }
};

using WordMap = runtime::OpenMap<std::uint32_t, std::uint32_t, WordHash>;

}  // namespace velquor::prolog
