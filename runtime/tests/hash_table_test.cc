/*
 * Tests a bucket table keyed by strings, whose handle starts as null and is created by the first
 * hash_cat. The tests follow its size through a list of primes as entries come and go, and check
 * the order of duplicate keys, which a rebuild reverses. Key codes and the steps between sizes are
 * checked directly.
 */
#include "runtime/hash_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/block_alloc.h"

namespace velquor::runtime {
namespace {

// Turns a small number into a distinct pointer; the tests compare these and never dereference
// them.
void* obj(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

TEST(HashTable, GrowsAndShrinksThroughThePrimes) {
  mem_init();
  hash_table* t = nullptr;
  std::vector<std::string> keys;
  for (int i = 0; i < 80; ++i) {
    std::string key = "k";
    key += std::to_string(i);
    keys.push_back(key);
  }
  ASSERT_NE(hash_cat(obj(1), keys[0].c_str(), &t), nullptr);
  EXPECT_EQ(hash_get_size(t), 17);
  for (int i = 1; i < 69; ++i) hash_cat(obj(i + 1), keys[i].c_str(), &t);
  EXPECT_EQ(t->entries, 69);
  EXPECT_EQ(hash_get_size(t), 17);
  // With 17 buckets the table takes 69 entries, and the 70th moves it to 31.
  hash_cat(obj(70), keys[69].c_str(), &t);
  EXPECT_EQ(hash_get_size(t), 31);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(hash_get(nullptr, keys[i].c_str(), &t), obj(i + 1));
  // Removing eight of 70 leaves 62, which is 2 * 31 and still keeps the larger size. One more
  // removal shrinks the table.
  for (int i = 69; i >= 62; --i) ASSERT_NE(hash_uncat(obj(i + 1), keys[i].c_str(), &t), nullptr);
  EXPECT_EQ(t->entries, 62);
  EXPECT_EQ(hash_get_size(t), 31);
  hash_uncat(nullptr, keys[61].c_str(), &t);  // leaves 61 < 62
  EXPECT_EQ(hash_get_size(t), 17);
  int seen = 0;
  for (int b = 0; b < hash_get_size(t); ++b) {
    // The count for a bucket must agree with a walk of its nodes, where null asks for the first
    // node.
    EXPECT_EQ(hash_count(t, b), [&] {
      int n = 0;
      for (hash_node* p = hash_get_next(t, b, nullptr); p != nullptr; p = hash_get_next(t, b, p)) ++n;
      return n;
    }());
    seen += hash_count(t, b);
  }
  EXPECT_EQ(seen, 61);
  hash_clear(&t);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(mem_inq_used(), 0u);
}

TEST(HashTable, NewestFirstAndReversedByARebuild) {
  hash_table* t = nullptr;
  hash_cat(obj(1), "dup", &t);
  hash_cat(obj(2), "dup", &t);
  EXPECT_EQ(hash_get(nullptr, "dup", &t), obj(2));
  EXPECT_EQ(hash_get(obj(2), "dup", &t), obj(1));
  EXPECT_EQ(hash_get(obj(1), "dup", &t), nullptr);
  // The result must be assigned back, since the rebuild returns the table to use. A size of 0,
  // which hash_next_size gives at either end of the list, leaves the table as it is.
  t = hash_rebucket(t, 31);
  EXPECT_EQ(hash_get(nullptr, "dup", &t), obj(1));
  EXPECT_EQ(hash_rebucket(t, 0), t);
  hash_clear(&t);
}

TEST(HashTable, NullObjectAndPrefixKeys) {
  hash_table* t = nullptr;
  EXPECT_EQ(hash_get(nullptr, "x", &t), nullptr);
  EXPECT_EQ(hash_uncat(nullptr, "x", &t), nullptr);
  hash_clear(&t);
  hash_node* n = hash_cat(nullptr, "self", &t);
  // An entry added with a null object stores its own node as the object, so a lookup can still
  // tell it from a miss.
  EXPECT_EQ(hash_get(nullptr, "self", &t), n);
  hash_cat(obj(5), "selfish", &t);
  EXPECT_EQ(hash_get(nullptr, "sel", &t), nullptr);
  EXPECT_EQ(hash_get(nullptr, "selfish", &t), obj(5));
  EXPECT_NE(hash_uncat(nullptr, "self", &t), nullptr);
  EXPECT_EQ(hash_get(nullptr, "self", &t), nullptr);
  EXPECT_EQ(hash_uncat(obj(6), "selfish", &t), nullptr);  // right key, wrong object
  hash_clear(&t);
}

TEST(HashTable, KeyCodeUsesUpToSixCharacters) {
  auto c = [](char ch) { return static_cast<std::uint32_t>(ch) & 31u; };
  EXPECT_EQ(hash_key_code("a"), c('a') << 25);
  EXPECT_EQ(hash_key_code("ab"), c('a') << 25 | c('b') << 20);
  EXPECT_EQ(hash_key_code("abcd"), c('a') << 25 | c('d') << 20 | c('b') << 15 | c('c') << 10);
  // 10 and 11 characters: five codes; 12: six.
  EXPECT_EQ(hash_key_code("abcdefghij"),
            c('a') << 25 | c('j') << 20 | c('b') << 15 | c('i') << 10 | c('f') << 5);
  EXPECT_EQ(hash_key_code("abcdefghijkl"),
            c('a') << 25 | c('l') << 20 | c('b') << 15 | c('k') << 10 | c('g') << 5 | c('f'));
  EXPECT_EQ(hash_next_size(17, true), 31);
  EXPECT_EQ(hash_next_size(4093, true), 0);
  EXPECT_EQ(hash_next_size(31, false), 17);
  EXPECT_EQ(hash_next_size(17, false), 0);
}

}  // namespace
}  // namespace velquor::runtime
