// hash2 tables whose record and slot arrays are 16-byte aligned blocks, for the programs that
// carry no block allocator (the synthesizers' net bridge, prime, negate). Everything but the
// memory is the runtime's hash2.
#pragma once

#include "runtime/hash2.h"

namespace velquor::cube {

// A new table on aligned blocks; null when memory runs out (nothing is left allocated).
runtime::hash2_table* hash_init2(runtime::hash2_hash_fn hash_fn, runtime::hash2_cmp_fn cmp_fn,
                                 runtime::hash2_word noentry);

// The string hash of the aligned variant; the string must not be null.
std::uint32_t hash_string2(const char* string);

}  // namespace velquor::cube
