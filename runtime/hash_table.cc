/*
 * Chained hash table whose nodes are relinked, not copied, when the bucket array is replaced. A
 * lookup or change turns the key into a code, takes it modulo the bucket count and walks one
 * chain. Insertion checks the load before it adds a node and removal checks it afterwards. Both
 * may replace the array through hash_rebucket, so an array pointer read from *table before such a
 * call may be stale after it.
 */
#include "runtime/hash_table.h"

#include <array>
#include <cstring>

#include "runtime/block_alloc.h"

namespace velquor::runtime {
namespace {

// Must stay ascending: hash_next_size takes the first larger value going forward and the first
// smaller one going backward.
constexpr std::array<int, 9> kPrimes = {17, 31, 61, 127, 251, 509, 1021, 2039, 4093};

std::size_t array_bytes(int buckets) {
  return offsetof(hash_table, heads) + sizeof(hash_node*) * static_cast<std::size_t>(buckets);
}

hash_table* new_array(int buckets) {
  auto* a = static_cast<hash_table*>(mem_alloc(array_bytes(buckets)));
  if (a == nullptr) return nullptr;
  a->buckets = buckets;
  a->entries = 0;
  for (int i = 0; i < buckets; ++i) a->heads[i] = nullptr;
  return a;
}

std::uint32_t code_of(const char* key, std::size_t len) {
  // The low five bits drop letter case: 'A' (65) and 'a' (97) both give 1, so such keys share a
  // bucket and key_is tells them apart.
  auto c = [key](std::size_t i) { return static_cast<std::uint32_t>(key[i]) & 31u; };
  if (len == 0) return 0;
  // For "ab" this is 1 << 25, and 2 << 20 is then added: 35651584, which modulo 17 buckets is
  // bucket 0.
  std::uint32_t v = c(0) << 25;
  if (len == 1) return v;
  v |= c(len - 1) << 20;
  if (len == 2) return v;
  v |= c(1) << 15;
  if (len == 3) return v;
  v |= c(len - 2) << 10;
  if (len == 4) return v;
  v |= c(len / 2) << 5;
  if (len / 2 == 5) return v;
  return v | c(len / 2 - 1);
}

int bucket_of(const hash_table* a, const char* key, std::size_t len) {
  return static_cast<int>(code_of(key, len) % static_cast<std::uint32_t>(a->buckets));
}

bool key_is(const hash_node* n, const char* key, std::size_t len) {
  return n->key_length == len && std::memcmp(n->key, key, len) == 0;
}

}  // namespace

std::uint32_t hash_key_code(const char* key) {
  return key == nullptr ? 0 : code_of(key, std::strlen(key));
}

int hash_next_size(int n, bool grow) {
  if (grow) {
    for (int p : kPrimes)
      if (p > n) return p;
    return 0;
  }
  for (auto it = kPrimes.rbegin(); it != kPrimes.rend(); ++it)
    if (*it < n) return *it;
  return 0;
}

hash_table* hash_rebucket(hash_table* array, int n) {
  if (n <= 0 || array == nullptr) return array;
  hash_table* fresh = new_array(n);
  // Without memory the old array stays in use: its chains are longer or emptier than wished, but
  // no entry is lost.
  if (fresh == nullptr) return array;
  fresh->entries = array->entries;
  for (int b = 0; b < array->buckets; ++b) {
    for (hash_node* node = array->heads[b]; node != nullptr;) {
      hash_node* next = node->next;
      const int nb = bucket_of(fresh, node->key, node->key_length);
      node->next = fresh->heads[nb];
      fresh->heads[nb] = node;
      node = next;
    }
  }
  mem_free(array, array_bytes(array->buckets));
  return fresh;
}

hash_node* hash_cat(void* object, const char* key, hash_table** table) {
  auto* node = static_cast<hash_node*>(mem_alloc(sizeof(hash_node)));
  if (node == nullptr) return nullptr;
  if (*table == nullptr) {
    *table = new_array(kPrimes[0]);
    if (*table == nullptr) {
      mem_free(node, sizeof(hash_node));
      return nullptr;
    }
  } else if ((*table)->entries > 4 * (*table)->buckets) {
    // The test precedes the insertion: with 17 buckets and 69 entries, the next call grows the
    // array to 31. At 4093 there is no next size and chains just lengthen.
    if (const int n = hash_next_size((*table)->buckets, true)) *table = hash_rebucket(*table, n);
  }
  hash_table* a = *table;
  const std::size_t len = std::strlen(key);
  node->object = object != nullptr ? object : node;
  node->key_length = static_cast<std::uint32_t>(len);
  node->key = key;
  const int b = bucket_of(a, key, len);
  node->next = a->heads[b];
  a->heads[b] = node;
  ++a->entries;
  return node;
}

void* hash_get(void* after, const char* key, hash_table** table) {
  const hash_table* a = table != nullptr ? *table : nullptr;
  if (a == nullptr || key == nullptr) return nullptr;
  const std::size_t len = std::strlen(key);
  hash_node* node = a->heads[bucket_of(a, key, len)];
  // The resume point is found by object alone: an object stored under two keys of one bucket
  // resumes at whichever node comes first.
  if (after != nullptr) {
    while (node != nullptr && node->object != after) node = node->next;
    if (node == nullptr) return nullptr;
    node = node->next;
  }
  for (; node != nullptr; node = node->next)
    if (key_is(node, key, len)) return node->object;
  return nullptr;
}

void* hash_uncat(void* object, const char* key, hash_table** table) {
  hash_table* a = table != nullptr ? *table : nullptr;
  if (a == nullptr || key == nullptr) return nullptr;
  if (object == nullptr) {
    object = hash_get(nullptr, key, table);
    if (object == nullptr) return nullptr;
  }
  const std::size_t len = std::strlen(key);
  // link addresses the pointer that leads to the node, so a head and an inner node are unlinked
  // alike.
  for (hash_node** link = &a->heads[bucket_of(a, key, len)]; *link != nullptr;
       link = &(*link)->next) {
    hash_node* node = *link;
    if (node->object != object || !key_is(node, key, len)) continue;
    *link = node->next;
    mem_free(node, sizeof(hash_node));
    --a->entries;
    // 31 buckets shrink to 17 at 61 entries, still under the 68 allowed there, so the next
    // insertion does not grow the array back.
    if (a->entries < 2 * a->buckets) {
      if (const int n = hash_next_size(a->buckets, false)) *table = hash_rebucket(a, n);
    }
    // For an entry stored with a null object this is the freed node's address, useful only as a
    // non-null sign.
    return object;
  }
  return nullptr;
}

void hash_clear(hash_table** table) {
  if (table == nullptr || *table == nullptr) return;
  hash_table* a = *table;
  for (int b = 0; b < a->buckets; ++b) {
    for (hash_node* node = a->heads[b]; node != nullptr;) {
      hash_node* next = node->next;
      mem_free(node, sizeof(hash_node));
      node = next;
    }
  }
  mem_free(a, array_bytes(a->buckets));
  *table = nullptr;
}

int hash_get_size(const hash_table* array) { return array != nullptr ? array->buckets : 0; }

int hash_count(const hash_table* array, int bucket) {
  if (array == nullptr || bucket < 0 || bucket >= array->buckets) return 0;
  int n = 0;
  for (const hash_node* node = array->heads[bucket]; node != nullptr; node = node->next) ++n;
  return n;
}

// Insertions and removals must wait until a walk ends: a new bucket array relinks node->next into
// other chains.
hash_node* hash_get_next(const hash_table* array, int bucket, const hash_node* node) {
  if (node != nullptr) return node->next;
  if (array == nullptr || bucket < 0 || bucket >= array->buckets) return nullptr;
  return array->heads[bucket];
}

}  // namespace velquor::runtime
