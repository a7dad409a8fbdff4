/*
 * Exercises a hash table that maps words to words, grows through levels and finally chains a
 * further table behind the first. Small tests force collisions with a constant hash, so that the
 * slot, level and overflow count of an entry can be predicted. Larger ones apply random additions
 * and removals to the table and to a standard multimap, then compare the two. The last tests watch
 * where the table's memory comes from and whether hash_clear2 gives it back.
 */
#include "runtime/hash2.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "runtime/block_alloc.h"

namespace velquor::runtime {
namespace {

// Sends every key to the same slots. At level 0 the area-1 slot is 7 % 11 = 7.
std::uint32_t same_hash(hash2_word) { return 7; }

// Collects the stored pairs by slot number instead of by lookup, so it also finds entries that
// hash_get2 could not reach. A slot is empty when its key equals the table's no-entry value. The
// multiset keeps duplicates and ignores slot order.
std::multiset<std::pair<hash2_word, hash2_word>> entries_by_walk(const hash2_table* t) {
  std::multiset<std::pair<hash2_word, hash2_word>> seen;
  for (std::size_t s = 0; s < hash_inq_hashsize2(t); ++s)
    if (hash_get_key2(t, s) != hash_inq_noentry2(t)) seen.insert({hash_get_key2(t, s), hash_get_obj2(t, s)});
  return seen;
}

// The parameter is the table's no-entry value, which marks empty slots and is also what a failed
// lookup or removal returns.
class Hash2NoEntry : public ::testing::TestWithParam<hash2_word> {};

TEST_P(Hash2NoEntry, CollidingKeysClimbLevelsThenChain) {
  const hash2_word none = GetParam();
  hash2_table* t = hash_init2(same_hash, nullptr, none);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(hash_inq_hashsize2(t), 15u);
  for (hash2_word k = 1; k <= 5; ++k) EXPECT_EQ(hash_cat2(t, k, k * 10), k * 10);
  EXPECT_EQ(t->level, 0);
  EXPECT_EQ(t->overflow_used, 3);
  // Level 0 took five colliding keys: one in area 1, one in area 2 and three in overflow. The
  // sixth finds no room and forces a resize.
  hash_cat2(t, 6, 60);
  EXPECT_EQ(t->level, 3);  // levels 1 and 2 hold only five of these
  for (hash2_word k = 7; k <= 11; ++k) hash_cat2(t, k, k * 10);
  EXPECT_EQ(t->level, 6);  // two hashed slots and nine overflow slots hold eleven
  EXPECT_EQ(t->next, nullptr);
  hash_cat2(t, 12, 120);
  EXPECT_EQ(t->level, 7);  // level 7 holds no more of them: the twelfth is chained
  ASSERT_NE(t->next, nullptr);
  EXPECT_EQ(t->entries, 11);
  EXPECT_EQ(hash_inq_entries2(t), 12u);
  // The first table has 255 slots at level 7, and the table chained behind it starts at level 0
  // with 15.
  EXPECT_EQ(hash_inq_hashsize2(t), 255u + 15u);
  for (hash2_word k = 1; k <= 12; ++k) EXPECT_EQ(hash_get2(t, k, none), k * 10) << k;
  EXPECT_EQ(hash_get2(t, 13, none), none);
  // Key 12 is the chained one, so this removal has to reach the second table; key 3 below is
  // removed from the first.
  EXPECT_EQ(hash_uncat2(t, 12, 120), 120u);
  EXPECT_EQ(hash_get2(t, 12, none), none);
  EXPECT_EQ(hash_uncat2(t, 3, 30), 30u);
  EXPECT_EQ(hash_get2(t, 3, none), none);
  for (hash2_word k : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(hash_get2(t, k, none), k * 10);
  EXPECT_EQ(hash_clear2(t), 0);
}

INSTANTIATE_TEST_SUITE_P(NoEntryValues, Hash2NoEntry,
                         ::testing::Values(hash2_word{0}, hash2_noentry_minus1, hash2_noentry_minus2));

// Passing the no-entry value to hash_get2 asks for the first object under a key, and passing an
// object asks for the one after it. The loop therefore yields 101, 102, 103 and then the no-entry
// value. This works as an iteration because the objects under the key are distinct and none equals
// the no-entry value.
TEST(Hash2, DuplicateKeysStepInPlacementOrder) {
  for (hash2_word none : {hash2_word{0}, hash2_noentry_minus1}) {
    hash2_table* t = hash_init2(same_hash, nullptr, none);
    hash_cat2(t, 99, 1);  // another key in the area-1 slot pushes the three into area 2 and overflow
    for (hash2_word obj : {101, 102, 103}) hash_cat2(t, 5, obj);
    std::vector<hash2_word> got;
    for (hash2_word a = hash_get2(t, 5, none); a != none; a = hash_get2(t, 5, a)) got.push_back(a);
    EXPECT_EQ(got, (std::vector<hash2_word>{101, 102, 103}));
    EXPECT_EQ(hash_get2(t, 5, 999), none);  // after an object that is not there
    EXPECT_EQ(hash_uncat2(t, 5, 999), none);  // right key, wrong object
    EXPECT_EQ(hash_inq_entries2(t), 4u);
    hash_clear2(t);
  }
}

TEST(Hash2, RemovalRefillsAreaOneFromOverflow) {
  hash2_table* t = hash_init2(same_hash, nullptr, 0);
  for (hash2_word k = 1; k <= 4; ++k) hash_cat2(t, k, k + 100);  // area 1, area 2, two overflow
  // Key 1 held the area-1 slot, key 2 is in area 2, and keys 3 and 4 are in overflow. Removing key
  // 1 lets key 3 take its slot, which leaves one overflow entry.
  EXPECT_EQ(hash_uncat2(t, 1, 101), 101u);
  EXPECT_EQ(hash_get_key2(t, 7), 3u);  // first overflow entry moved into area-1 slot 7 % 11
  EXPECT_EQ(t->overflow_used, 1);
  for (hash2_word k = 2; k <= 4; ++k) EXPECT_EQ(hash_get2(t, k, 0), k + 100);
  using Set = std::multiset<std::pair<hash2_word, hash2_word>>;
  EXPECT_EQ(entries_by_walk(t), (Set{{2, 102}, {3, 103}, {4, 104}}));
  // Three entries remain and five are added. Level 0 holds at most five colliding keys, so the
  // table must grow, and all eight pairs have to survive the move.
  for (hash2_word k = 5; k <= 9; ++k) hash_cat2(t, k, k + 100);  // forces resizes
  EXPECT_GT(t->level, 0);
  EXPECT_EQ(entries_by_walk(t).size(), 8u);
  EXPECT_EQ(hash_inq_entries2(t), 8u);
  hash_clear2(t);
}

TEST(Hash2, StringHashAndCaseFreeCompare) {
  // Each character gives its low five bits: a is 1 and b is 2, so the result is 1 * 32 + 2 = 34.
  EXPECT_EQ(hash_string2("ab"), 34u);
  EXPECT_EQ(hash_string2(""), 0u);
  EXPECT_EQ(hash_string2(nullptr), 0u);
  // first, last, third, second to last, middle, middle + 1
  const char* s = "abcdefgh";  // n = 7: a h c g d e
  std::uint32_t want = 0;
  for (char c : std::string("ahcgde")) want = (want << 5) | (c & 31);
  EXPECT_EQ(hash_string2(s), want);
  EXPECT_EQ(strcmp_ci2("Abc", "aBC"), 0);
  EXPECT_LT(strcmp_ci2("abc", "abd"), 0);
  EXPECT_EQ(strcmp_ci2(static_cast<const char*>(nullptr), nullptr), 0);
  // A null string sorts after any text, and two nulls compare equal.
  EXPECT_EQ(strcmp_ci2("a", nullptr), -1);
  EXPECT_EQ(strcmp_ci2(nullptr, "a"), 1);
}

TEST(Hash2, StringTablesFindCopiesOfTheirKeys) {
  hash2_table* t = hash_init2(hash_string2, hash_strcmp2, 0);
  std::vector<std::string> keys;
  // All strings are built before the first c_str() is taken, because a growing vector moves its
  // strings and could change the address of their text. Objects start at 1 since 0 is the no-entry
  // value here.
  for (int i = 0; i < 2000; ++i) keys.push_back("net_" + std::to_string(i));
  for (std::size_t i = 0; i < keys.size(); ++i) hash_cat2(t, hash2_word_of(keys[i].c_str()), i + 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string probe = keys[i];  // another pointer, same text
    EXPECT_EQ(hash_get2(t, hash2_word_of(probe.c_str()), 0), i + 1);
  }
  EXPECT_EQ(hash_get2(t, hash2_word_of("net_x"), 0), 0u);
  hash_clear2(t);
  hash2_table* ci = hash_init2(hash_string2, strcmp_ci2, 0);
  hash_cat2(ci, hash2_word_of("Fwd"), 1);
  // A compare without case needs a hash without case as well. Keeping five bits per character does
  // that: F and f both give 6.
  EXPECT_EQ(hash_get2(ci, hash2_word_of("FWD"), 0), 1u);
  hash_clear2(ci);
}

// A long chain with many duplicate and colliding keys, against a plain multimap.
TEST(Hash2, ChainedTablesAgreeWithAModel) {
  // With 600 keys and 97 hash values, six or seven different keys share each hash, on top of the
  // duplicates of one key. The unary plus below turns the lambda into a plain function pointer.
  auto few_hashes = [](hash2_word k) -> std::uint32_t { return static_cast<std::uint32_t>(k % 97); };
  hash2_table* t = hash_init2(+few_hashes, nullptr, hash2_noentry_minus1);
  std::multimap<hash2_word, hash2_word> model;
  std::mt19937 rng(12345);
  // Object numbers are never reused, so a pair names exactly one entry. They stay at or below
  // 20000, clear of both the no-entry value and the 12345678 used as an absent object.
  hash2_word next_obj = 1;
  for (int step = 0; step < 20000; ++step) {
    const hash2_word key = rng() % 600;
    if (rng() % 3 != 0 || model.empty()) {
      ASSERT_EQ(hash_cat2(t, key, next_obj), next_obj);
      model.insert({key, next_obj++});
    } else {
      auto range = model.equal_range(key);
      if (range.first == range.second) {
        EXPECT_EQ(hash_uncat2(t, key, 12345678), hash2_noentry_minus1);
        continue;
      }
      const hash2_word obj = range.first->second;
      ASSERT_EQ(hash_uncat2(t, key, obj), obj);
      model.erase(range.first);
    }
  }
  // Without a chained table the comparisons below would not cover what this test is for.
  ASSERT_NE(t->next, nullptr);
  EXPECT_EQ(hash_inq_entries2(t), model.size());
  for (hash2_word key = 0; key < 600; ++key) {
    // Contents are compared without order, since a removal may move an overflow entry into an
    // earlier slot.
    std::multiset<hash2_word> want, got;
    auto range = model.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) want.insert(it->second);
    for (hash2_word a = hash_get2(t, key, hash2_noentry_minus1); a != hash2_noentry_minus1;
         a = hash_get2(t, key, a))
      got.insert(a);
    EXPECT_EQ(got, want) << key;
  }
  std::multiset<std::pair<hash2_word, hash2_word>> want(model.begin(), model.end());
  EXPECT_EQ(entries_by_walk(t), want);
  hash_clear2(t);
}

// The same with string keys under the suite's weak string hash, looked up through copies.
TEST(Hash2, ChainedStringTablesAgreeWithAModel) {
  std::vector<std::string> names, probes;
  // These names collide heavily because the hash reads a few positions only. In "top/u123/q" it
  // takes t, q, p, /, u and 1, so all names from u100 to u199 share one hash, and finding the
  // right one is left to the string compare.
  for (int i = 0; i < 400; ++i) names.push_back("top/u" + std::to_string(i) + "/q");
  probes = names;  // other pointers, same texts
  hash2_table* t = hash_init2(hash_string2, hash_strcmp2, 0);
  std::multimap<std::string, hash2_word> model;
  std::mt19937 rng(777);
  hash2_word next_obj = 1;
  for (int step = 0; step < 12000; ++step) {
    const std::size_t k = rng() % names.size();
    if (rng() % 4 != 0 || model.empty()) {
      hash_cat2(t, hash2_word_of(names[k].c_str()), next_obj);
      model.insert({names[k], next_obj++});
    } else {
      auto range = model.equal_range(names[k]);
      if (range.first == range.second) continue;
      const hash2_word obj = range.first->second;
      ASSERT_EQ(hash_uncat2(t, hash2_word_of(probes[k].c_str()), obj), obj);
      model.erase(range.first);
    }
  }
  ASSERT_NE(t->next, nullptr);
  EXPECT_EQ(hash_inq_entries2(t), model.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::multiset<hash2_word> want, got;
    auto range = model.equal_range(names[k]);
    for (auto it = range.first; it != range.second; ++it) want.insert(it->second);
    const hash2_word key = hash2_word_of(probes[k].c_str());
    for (hash2_word a = hash_get2(t, key, 0); a != 0; a = hash_get2(t, key, a)) got.insert(a);
    EXPECT_EQ(got, want) << names[k];
  }
  hash_clear2(t);
}

// The aligned-block seam: every block the table takes is given back by hash_clear2.
std::map<void*, std::size_t> live_blocks;
// Throws when memory runs out, as operator new does, so the table never sees null from it.
void* counting_alloc(std::size_t bytes) {
  void* p = ::operator new(bytes);
  live_blocks[p] = bytes;
  return p;
}
// The size must match the one requested. Indexing the map with an unknown pointer yields 0, so a
// block that was not handed out, or was already released, fails the comparison too.
void counting_release(void* p, std::size_t bytes) {
  EXPECT_EQ(live_blocks[p], bytes);
  live_blocks.erase(p);
  ::operator delete(p);
}

TEST(Hash2, OwnAllocatorGetsEveryBlockBack) {
  hash2_table* t = hash_init2(hash2_allocator{counting_alloc, counting_release}, nullptr, nullptr,
                              hash2_noentry_minus1);
  // Keys are spaced 16 apart like aligned addresses: 0x1000 maps to 0, 0x1010 to 1. Object 0 is
  // valid because the no-entry value is hash2_noentry_minus1.
  for (hash2_word pin = 0x1000; pin < 0x1000 + 16 * 700; pin += 16) hash_cat2(t, pin, (pin - 0x1000) / 16);
  ASSERT_NE(t->next, nullptr);
  for (hash2_word pin = 0x1000; pin < 0x1000 + 16 * 700; pin += 16)
    EXPECT_EQ(hash_get2(t, pin, hash2_noentry_minus1), (pin - 0x1000) / 16);
  EXPECT_EQ(hash_get2(t, 0x8, hash2_noentry_minus1), hash2_noentry_minus1);
  EXPECT_FALSE(live_blocks.empty());
  hash_clear2(t);
  EXPECT_TRUE(live_blocks.empty());
}

TEST(Hash2, AlignedAllocatorServesTablesWithoutTheBlockAllocator) {
  mem_init();
  hash2_table* t = hash_init2(hash2_aligned_allocator, nullptr, nullptr, hash2_noentry_minus1);
  for (hash2_word pin = 1; pin <= 1000; ++pin) hash_cat2(t, pin * 16, pin);
  EXPECT_EQ(hash_get2(t, 500 * 16, hash2_noentry_minus1), 500u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t) % 16, 0u);
  // Checked while the table is still alive: its blocks must not appear in the block allocator's
  // count.
  EXPECT_EQ(mem_inq_used(), 0u);
  hash_clear2(t);
}

TEST(Hash2, BlockAllocatorAccountsForTheTable) {
  mem_init();
  hash2_table* t = hash_init2(nullptr, nullptr, 0);
  EXPECT_GT(mem_inq_used(), 0u);
  for (hash2_word k = 1; k <= 300; ++k) hash_cat2(t, k, k);
  // Growing to 300 entries replaced blocks along the way, so a zero count afterwards covers those
  // as well as the final ones.
  hash_clear2(t);
  EXPECT_EQ(mem_inq_used(), 0u);
}

}  // namespace
}  // namespace velquor::runtime
