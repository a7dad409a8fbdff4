#include "prolog/word_map.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velquor::prolog {
namespace {

// Many entries (past several growths), then a clear and a refill: every lookup answers as a
// plain map would.
TEST(WordMap, GrowsClearsAndRefills) {
  WordMap map;
  for (int round = 0; round < 3; ++round) {
    const std::uint32_t n = 5000 * (round + 1);
    for (std::uint32_t k = 1; k <= n; ++k) map.set(k * 7919u, k);
    for (std::uint32_t k = 1; k <= n; ++k) EXPECT_EQ(map.get(k * 7919u), k) << k;
    EXPECT_EQ(map.get(3), 0u);
    std::uint32_t v = 99;
    EXPECT_FALSE(map.find(3, v));
    EXPECT_EQ(v, 99u);
    map.clear();
    EXPECT_EQ(map.get(7919u), 0u);
  }
}

// Emptied with its room kept, the map is empty, and fills again as before.
TEST(WordMap, ClearKeepingRoomEmptiesIt) {
  WordMap map;
  for (int round = 0; round < 3; ++round) {
    for (std::uint32_t k = 1; k <= 3000; ++k) EXPECT_EQ(map.insert(k * 31u + round, k), k);
    EXPECT_EQ(map.size(), 3000u);
    EXPECT_EQ(map.get(31u + round), 1u);
    map.clear_keeping_room();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.get(31u + round), 0u);
  }
}

TEST(WordMap, InsertKeepsTheFirstValueAndSetReplacesIt) {
  WordMap map;
  map.reserve(100);
  EXPECT_EQ(map.insert(42, 1), 1u);
  EXPECT_EQ(map.insert(42, 2), 1u);
  std::uint32_t v = 0;
  EXPECT_TRUE(map.find(42, v));
  EXPECT_EQ(v, 1u);
  map.set(42, 0);  // a stored zero is still found
  EXPECT_TRUE(map.find(42, v));
  EXPECT_EQ(v, 0u);
}

}  // namespace
}  // namespace velquor::prolog
