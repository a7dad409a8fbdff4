// The library's hash tables: the runtime's hash2 tables (two hashed areas and an overflow area
// through eight size levels, chained past the last), with their record and slot arrays in the
// library's allocator.
#pragma once

#include <cstdint>

#include "runtime/hash2.h"

namespace velquor::objlib {

using HashTable = runtime::hash2_table;
using HashWord = runtime::hash2_word;
using HashFn = runtime::hash2_hash_fn;
using CompareFn = runtime::hash2_cmp_fn;

// A null hash function makes the key word its own hash; a null compare compares key words.
HashTable* hash_init(HashFn hash, CompareFn compare, HashWord no_entry);

inline HashWord hash_cat(HashTable* t, HashWord key, HashWord object) {
  return runtime::hash_cat2(t, key, object);
}
inline HashWord hash_get(HashTable* t, HashWord key, HashWord after) {
  return runtime::hash_get2(t, key, after);
}
inline HashWord hash_uncat(HashTable* t, HashWord key, HashWord object) {
  return runtime::hash_uncat2(t, key, object);
}
inline int hash_clear(HashTable* t) { return runtime::hash_clear2(t); }
inline std::size_t hash_inq_hashsize(const HashTable* t) { return runtime::hash_inq_hashsize2(t); }
inline HashWord hash_get_key(const HashTable* t, std::size_t slot) {
  return runtime::hash_get_key2(t, slot);
}
inline HashWord hash_get_obj(const HashTable* t, std::size_t slot) {
  return runtime::hash_get_obj2(t, slot);
}

// The string hash: five bits each of the first, last, third, second-to-last and middle
// characters; and the string compare. They are the runtime's own functions, not wrappers: a
// large table indexes string keys by their whole text only when it knows its compare.
inline constexpr HashFn hash_string = runtime::hash_string2;
inline constexpr CompareFn hash_strcmp = runtime::hash_strcmp2;

inline HashWord hash_word(const void* p) { return runtime::hash2_word_of(p); }
template <typename T>
T* hash_ptr(HashWord w) {
  return runtime::hash2_ptr<T>(w);
}

}  // namespace velquor::objlib
