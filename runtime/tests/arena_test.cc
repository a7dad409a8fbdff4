/*
 * Checks the arena's growth, its limit and the conversion between addresses and 32-bit handles.
 * The tests work on the arena's current break without resetting it, so limits are computed from
 * what is already used.
 */
#include "runtime/arena.h"

#include <gtest/gtest.h>

namespace velquor::runtime {
namespace {

TEST(Arena, HandlesRoundTripAndNullIsZero) {
  char* p = static_cast<char*>(arena_sbrk(64));
  ASSERT_NE(p, nullptr);
  const std::uint32_t h = arena_handle(p);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(arena_pointer(h), p);
  // Handles count 16-byte units, so 16 bytes further on is the next handle.
  EXPECT_EQ(arena_handle(p + 16), h + 1);
  EXPECT_EQ(arena_handle(nullptr), 0u);
  EXPECT_EQ(arena_pointer(0), nullptr);
  p[63] = 1;  // committed
}

TEST(Arena, BaseNeverMovesAndLimitStopsGrowth) {
  void* base = arena_base();
  const std::size_t used = static_cast<char*>(arena_break()) - static_cast<char*>(base);
  arena_set_limit(used + 4096);
  EXPECT_NE(arena_sbrk(4096), nullptr);
  EXPECT_EQ(arena_sbrk(16), nullptr);
  // Zero lifts the limit, which the 16 MB request then shows.
  arena_set_limit(0);
  EXPECT_NE(arena_sbrk(16 << 20), nullptr);
  EXPECT_EQ(arena_base(), base);
}

TEST(Arena, HandleValidityIsChecked) {
  EXPECT_FALSE(arena_handle_valid(kHandleMask));
  EXPECT_FALSE(arena_handle_valid(kHandleMask + 1));
  EXPECT_DEATH(arena_pointer(kHandleMask), "handle outside the arena");
  int local = 0;
  EXPECT_DEATH(arena_handle(&local), "address outside the arena");
}

}  // namespace
}  // namespace velquor::runtime
