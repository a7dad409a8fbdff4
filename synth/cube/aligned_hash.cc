/*
 * Binds the runtime's hash2 tables to the aligned allocator and passes string hashing through,
 * asserting first that the string is not null.
 */
#include "synth/cube/aligned_hash.h"

#include <cassert>

namespace velquor::cube {

runtime::hash2_table* hash_init2(runtime::hash2_hash_fn hash_fn, runtime::hash2_cmp_fn cmp_fn,
                                 runtime::hash2_word noentry) {
  return runtime::hash_init2(runtime::hash2_aligned_allocator, hash_fn, cmp_fn, noentry);
}

std::uint32_t hash_string2(const char* string) {
  assert(string != nullptr);
  return runtime::hash_string2(string);
}

}  // namespace velquor::cube
