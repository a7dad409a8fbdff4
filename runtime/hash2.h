// hash2: the suite's open hash tables, a multimap from one word (a string pointer or a number)
// to another.
//
// A table has two hashed areas and a small packed overflow area, grows through eight fixed
// size levels (15 to 255 slots) and, past the last level, passes further entries on to a
// chained table of the same kind. Equal keys may be stored more than once; a lookup can step
// from one match to the next by naming the object of the previous answer. Slots are numbered
// across the chain (area 1, area 2, overflow of the first table, then the next table), which is
// the order of iteration with hash_get_key2 / hash_get_obj2.
//
// Memory for the record and its slot arrays comes from an allocator seam: the block allocator
// by default, or any pair of functions (the cube library passes its 16-byte aligned blocks).
// Once a table has chained, a side index in the system heap keeps lookups, insertions and slot
// numbering independent of the chain's length; it changes no result and no order. It relies on
// one rule every sane pair of functions keeps: keys that compare equal hash equal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velquor::runtime {

using hash2_word = std::uintptr_t;
// Hash of a key word; null in a table means the key word itself (its low 32 bits) is the hash.
using hash2_hash_fn = std::uint32_t (*)(hash2_word key);
// Compares a stored key with a looked-up key: 0 when equal. Null means word equality.
using hash2_cmp_fn = int (*)(hash2_word stored, hash2_word key);

// Where a table's record and slot arrays come from; `release` gets the size that was allocated.
struct hash2_allocator {
  void* (*alloc)(std::size_t bytes);
  void (*release)(void* block, std::size_t bytes);
};
// mem_alloc / mem_free of the block allocator.
extern const hash2_allocator hash2_block_allocator;
// velquor_ptr16B_malloc / velquor_ptr16B_free, for programs without the block allocator.
extern const hash2_allocator hash2_aligned_allocator;

struct hash2_chain;

// One table of a chain. Callers hold the first table's address for the table's whole life.
struct hash2_table {
  hash2_hash_fn hash;
  hash2_cmp_fn cmp;
  hash2_word noentry;
  hash2_table* next;
  std::uint16_t entries;       // in this table, not its chained tables
  std::uint16_t slots;         // area1 + area2 + overflow
  std::int16_t area1;
  std::int16_t area2;
  std::int16_t overflow;
  std::uint8_t level;          // 0 to 7
  std::uint8_t overflow_used;  // packed at the front of the overflow area
  hash2_word* objects;
  hash2_word* keys;            // the no-entry value in an empty slot
  hash2_allocator allocator;  // a copy: the caller's record need not outlive the table
  hash2_chain* chain;          // first table only, once it has chained
  std::uint32_t chain_pos;     // position in the chain
};

inline constexpr hash2_word hash2_noentry_minus1 = static_cast<hash2_word>(-1);
inline constexpr hash2_word hash2_noentry_minus2 = static_cast<hash2_word>(-2);

// A new table at level 0, every slot holding `noentry`; null when memory runs out.
hash2_table* hash_init2(hash2_hash_fn hash_fn, hash2_cmp_fn cmp_fn, hash2_word noentry);
hash2_table* hash_init2(const hash2_allocator& allocator, hash2_hash_fn hash_fn,
                        hash2_cmp_fn cmp_fn, hash2_word noentry);

// Adds an entry (duplicates are kept); returns `object`, or 0 when a chained table was needed
// and could not be made (nothing is stored then).
hash2_word hash_cat2(hash2_table* table, hash2_word key, hash2_word object);
// The object of the first match (`after` = the no-entry value), or of the match that follows
// the first entry whose key matches and whose object is `after`; the no-entry value when none.
hash2_word hash_get2(hash2_table* table, hash2_word key, hash2_word after);
// Removes the entry with this key and this object: `object`, or the no-entry value when none.
hash2_word hash_uncat2(hash2_table* table, hash2_word key, hash2_word object);
// Frees the slot arrays, the chained tables and the record; keys and objects are untouched.
int hash_clear2(hash2_table* table);

hash2_hash_fn hash_inq_hash2(const hash2_table* table);
hash2_cmp_fn hash_inq_cmp2(const hash2_table* table);
hash2_word hash_inq_noentry2(const hash2_table* table);
// Slots and entries of the table and all its chained tables.
std::size_t hash_inq_hashsize2(const hash2_table* table);
std::size_t hash_inq_entries2(const hash2_table* table);
// Key or object of a slot numbered across the chain; slot < hash_inq_hashsize2(table). Do not
// change the table during a walk: a resize renumbers the slots.
hash2_word hash_get_key2(const hash2_table* table, std::size_t slot);
hash2_word hash_get_obj2(const hash2_table* table, std::size_t slot);

// String hash: the low five bits of the first, last, third, second-to-last and middle
// characters; 0 for the empty or null string.
std::uint32_t hash_string2(const char* string);
std::uint32_t hash_string2(hash2_word string);
// Case-free string comparison: 0 when equal, else the difference of the first differing pair.
int strcmp_ci2(const char* a, const char* b);
int strcmp_ci2(hash2_word a, hash2_word b);
// Standard string comparison for tables of string keys.
int hash_strcmp2(hash2_word stored, hash2_word key);

inline hash2_word hash2_word_of(const void* p) { return reinterpret_cast<hash2_word>(p); }
template <typename T>
T* hash2_ptr(hash2_word w) {
  return reinterpret_cast<T*>(w);
}

}  // namespace velquor::runtime
