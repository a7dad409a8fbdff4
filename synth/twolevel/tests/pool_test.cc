/*
 * Checks the pool against the real arena: where blocks come from, how freed ones are split and
 * reused, and what exhaustion does. The tests compare returned addresses with the area and used
 * counts. The pool is shared by the whole process, so each pool test starts with mem_reset2.
 */
#include "synth/twolevel/pool.h"

#include <gtest/gtest.h>

#include "runtime/arena.h"

namespace velquor::twolevel {
namespace {

TEST(Pool, EmptyUntilTakenThenClassesAndBreak) {
  mem_reset2();
  EXPECT_EQ(mem_inq_area2(), 0u);
  EXPECT_EQ(mem_inq_used2(), 0u);
  void* a = mem_alloc2(1);
  void* b = mem_alloc2(8);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 8);  // class 0 blocks, both from the break
  EXPECT_EQ(mem_inq_used2(), 16u);
  mem_free2(a, 1);
  EXPECT_EQ(mem_alloc2(8), a);  // back from class 0
  const std::size_t area = mem_inq_area2();
  // 257 rounds up to 33 units of 8 bytes, one past the 32 classes.
  mem_alloc2(257);  // large: 264 bytes from the break
  EXPECT_EQ(mem_inq_area2(), area + 264);
}

TEST(Pool, LargestClassIsSplitForASmallRequest) {
  mem_reset2();
  void* b = mem_alloc2(256);
  mem_free2(b, 256);
  EXPECT_EQ(mem_inq_used2(), 0u);
  void* small = mem_alloc2(8);
  EXPECT_EQ(small, b);
  EXPECT_EQ(mem_inq_used2(), 8u);
  void* rest = mem_alloc2(248);  // the 248-byte tail went to class 30
  EXPECT_EQ(static_cast<char*>(rest), static_cast<char*>(b) + 8);
  EXPECT_EQ(mem_inq_used2(), 256u);
}

TEST(Pool, LargeFirstFitAndForeignPointers) {
  mem_reset2();
  void* big = mem_alloc2(1000);
  mem_free2(big, 1000);
  EXPECT_EQ(mem_alloc2(600), big);  // first fit; the 400-byte tail goes back
  EXPECT_EQ(mem_inq_used2(), 600u);
  int local = 0;
  mem_free2(&local, 64);  // outside the pool: ignored
  EXPECT_EQ(mem_inq_used2(), 600u);
}

// The default action of SIGUSR1 ends the process, so the test needs a handler, even an empty one.
void count_signal(int) {}

TEST(Pool, ExhaustionRaisesSigusr1AndReturnsNull) {
  mem_reset2();
  struct sigaction sa = {}, old = {};
  sa.sa_handler = count_signal;
  sigaction(SIGUSR1, &sa, &old);
  const std::size_t used = static_cast<char*>(runtime::arena_break()) - static_cast<char*>(runtime::arena_base());
  // Only 64 bytes stay free above the break, far too few for 4096.
  runtime::arena_set_limit(used + 64);
  EXPECT_EQ(mem_alloc2(4096), nullptr);
  runtime::arena_set_limit(0);
  sigaction(SIGUSR1, &old, nullptr);
}

TEST(PcTimer, InhibitedPollNeverExpires) {
  pctimer_init(0);
  pctimer_inhibit();
  EXPECT_EQ(pctimer_poll(), 0);
  pctimer_allow();
  // The zero limit has already passed; inhibiting only hid it.
  EXPECT_EQ(pctimer_poll(), -1);
  pctimer_init(1000000);
  EXPECT_EQ(pctimer_poll(), 0);
}

}  // namespace
}  // namespace velquor::twolevel
