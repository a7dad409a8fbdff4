// The chained string hash: a small multimap from a string key to an object pointer, kept per
// module by the design model (facility names, attribute keywords).
//
// The caller holds one `hash_table*` per table, null until the first insertion, and passes its
// address so that the table can be created, grown and shrunk. Bucket counts step through the
// primes 17 ... 4093: the table grows when it holds more than 4 entries per bucket and shrinks
// below 2. The newest entry of a key comes first in its bucket. Keys are not copied: the
// caller keeps each key alive and unchanged while its entry exists. Nodes and bucket arrays
// come from the block allocator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velquor::runtime {

struct hash_node {
  hash_node* next;
  void* object;  // the node's own address when stored with a null object
  std::uint32_t key_length;
  const char* key;
};

struct hash_table {
  std::int32_t buckets;
  std::int32_t entries;
  hash_node* heads[1];  // `buckets` heads
};

// Adds an entry at the head of its bucket (existing entries of the key stay); the new node, or
// null when memory runs out (nothing stored).
hash_node* hash_cat(void* object, const char* key, hash_table** table);
// after = null: the first match of key in its bucket; else the first match that follows, in
// the same bucket, the first node whose object is `after`. Null when none.
void* hash_get(void* after, const char* key, hash_table** table);
// Removes the entry with this key and object (object null: the one hash_get(null) returns);
// non-null when an entry was removed.
void* hash_uncat(void* object, const char* key, hash_table** table);
// Frees every node and the bucket array, and sets *table to null.
void hash_clear(hash_table** table);

// Iteration over a bucket array: bucket count, nodes in one bucket, and the node after `node`
// (the bucket's head when node is null).
int hash_get_size(const hash_table* array);
int hash_count(const hash_table* array, int bucket);
hash_node* hash_get_next(const hash_table* array, int bucket, const hash_node* node);

// The key code: five-bit codes of up to six characters of the key.
std::uint32_t hash_key_code(const char* key);
// The next bucket count above (grow) or below n, from the primes; 0 when there is none.
int hash_next_size(int n, bool grow);
// A new bucket array of n buckets holding every node of `array`, which is freed; the old array
// when n is 0 or memory runs out. Nodes sharing a new bucket end up in reverse order.
hash_table* hash_rebucket(hash_table* array, int n);

}  // namespace velquor::runtime
