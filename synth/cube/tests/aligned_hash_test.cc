/*
 * Checks the aligned hash table in two uses, as a map from addresses to running numbers and as a
 * chain of tables under full collision, and pins one string hash value. Both table tests build
 * with hash_init2, fill with hash_cat2 and end with hash_clear2, which must return 0.
 */
#include "synth/cube/aligned_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velquor::cube {
namespace {

using runtime::hash2_word;

TEST(AlignedHash, PinsNumberedInFirstSeenOrderUnknownIsMinusOne) {
  const hash2_word none = runtime::hash2_noentry_minus1;
  runtime::hash2_table* t = hash_init2(nullptr, nullptr, none);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t) % 16, 0u);
  std::vector<int> pins(40);
  for (std::size_t k = 0; k < pins.size(); ++k) {
    const hash2_word key = runtime::hash2_word_of(&pins[k]);
    // The entry count is read before the insertion, so the first address gets 0 and pin k gets k.
    if (runtime::hash_get2(t, key, none) == none) runtime::hash_cat2(t, key, runtime::hash_inq_entries2(t));
  }
  for (std::size_t k = 0; k < pins.size(); ++k)
    EXPECT_EQ(runtime::hash_get2(t, runtime::hash2_word_of(&pins[k]), none), k);
  int stranger = 0;
  EXPECT_EQ(runtime::hash_get2(t, runtime::hash2_word_of(&stranger), none), none);
  EXPECT_EQ(runtime::hash_clear2(t), 0);
}

// Sends every key to one place, so 30 insertions must overflow the first table.
std::uint32_t same(hash2_word) { return 7; }

TEST(AlignedHash, ChainedTablesAreReleasedWithTheFirst) {
  runtime::hash2_table* t = hash_init2(same, nullptr, 0);
  ASSERT_NE(t, nullptr);
  for (hash2_word k = 1; k <= 30; ++k) runtime::hash_cat2(t, k, k * 10);
  ASSERT_NE(t->next, nullptr);  // every key in one place: the chain had to grow
  for (hash2_word k = 1; k <= 30; ++k) EXPECT_EQ(runtime::hash_get2(t, k, 0), k * 10);
  EXPECT_EQ(runtime::hash_clear2(t), 0);  // the sanitizer build sees any block left behind
}

TEST(AlignedHash, StringHash) { EXPECT_EQ(hash_string2("ab"), 34u); }

}  // namespace
}  // namespace velquor::cube
