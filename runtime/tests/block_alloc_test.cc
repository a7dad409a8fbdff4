#include "runtime/block_alloc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include "runtime/arena.h"
#include "tests/support/captured_output.h"

namespace velquor::runtime {
namespace {

std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
char* at(void* p, std::size_t off) { return static_cast<char*>(p) + off; }

class BlockAlloc : public ::testing::Test {
 protected:
  void SetUp() override { mem_init(); }
  void TearDown() override {
    arena_set_limit(0);
    mem_set_growth(Growth::kChunks);
  }
};

TEST_F(BlockAlloc, FirstSmallRequestOpensAChunkAndFilesItsRest) {
  void* p = mem_alloc(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(addr(p) % 8192, 16u);  // 16 bytes past an 8 KB boundary
  EXPECT_EQ(addr(mem_inq_top()) - addr(p), 8192u);
  EXPECT_EQ(mem_inq_used(), 16u);
  // The 8176-byte rest is on the large-block list: an exact request takes it.
  EXPECT_EQ(mem_alloc(8176), at(p, 16));
  EXPECT_EQ(mem_inq_used(), 8192u);
}

TEST_F(BlockAlloc, SizesRoundToGranules) {
  struct Case {
    std::size_t request, taken;
  };
  for (const Case c : {Case{0, 16}, Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{512, 512},
                       Case{600, 608}, Case{8193, 8208}}) {
    mem_init();
    void* p = mem_alloc(c.request);
    ASSERT_NE(p, nullptr) << c.request;
    EXPECT_EQ(addr(p) % 16, 0u);
    EXPECT_EQ(mem_inq_used(), c.taken) << c.request;
    mem_free(p, c.request);
    EXPECT_EQ(mem_inq_used(), 0u) << c.request;
    // Given back to the list of its size: the same request gets it again.
    EXPECT_EQ(mem_alloc(c.request), p) << c.request;
  }
}

TEST_F(BlockAlloc, LargeRequestTakesWholeChunks) {
  void* p = mem_alloc(8193);
  EXPECT_EQ(addr(mem_inq_top()) - addr(p), 16384u);
  // The tail past the 8208 bytes went to the large-block list.
  EXPECT_EQ(mem_alloc(16384 - 8208), at(p, 8208));
  // A chunk taken right after another starts where it ended, 16 past an 8 KB boundary.
  void* q = mem_alloc(8192);
  EXPECT_EQ(addr(q) % 8192, 16u);
  EXPECT_EQ(addr(q), addr(p) + 16384);
  // A break moved by another user of the arena is skipped up to 16 past the next boundary.
  ASSERT_NE(arena_sbrk(100), nullptr);
  void* r = mem_alloc(8192);
  EXPECT_EQ(addr(r) % 8192, 16u);
  EXPECT_EQ(addr(r), addr(q) + 16384);
}

TEST_F(BlockAlloc, SplitsTheLargestClassForASmallRequest) {
  void* p = mem_alloc(8192);  // a whole chunk: the large-block list stays empty
  mem_free(p, 336);
  EXPECT_EQ(mem_inq_used(), 8192u - 336u);
  EXPECT_EQ(mem_alloc(40), p);  // first 48 bytes of the 336-byte block
  EXPECT_EQ(mem_alloc(288), at(p, 48));  // the tail went to the 288-byte list
}

TEST_F(BlockAlloc, FreedBlockIsReusedFirst) {
  void* keep = mem_alloc(8192);
  (void)keep;
  void* p = mem_alloc(100);
  mem_free(p, 100);
  EXPECT_EQ(mem_alloc(100), p);
  void* q = mem_alloc(512);
  mem_free(q, 512);
  EXPECT_EQ(mem_alloc(512), q);  // class 31 serves an exact 512
}

TEST_F(BlockAlloc, FreeOfAnIllegalAddressIsReportedAndIgnored) {
  void* p = mem_alloc(32);
  const std::size_t used = mem_inq_used();
  alignas(16) static char outside[64];
  test_support::CapturedOutput captured(test_support::StdStream::err);
  mem_free(outside, 32);
  const std::string err = captured.text();
  EXPECT_EQ(err.rfind("Free illegal address ", 0), 0u) << err;
  EXPECT_NE(err.find(':'), std::string::npos);
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(mem_inq_used(), used);
  // Nothing was filed: the next 32-byte request does not get the outside block.
  void* q = mem_alloc(32);
  EXPECT_NE(q, static_cast<void*>(outside));
  mem_free(nullptr, 32);  // ignored
  EXPECT_NE(p, q);
}

TEST_F(BlockAlloc, CorruptClassHeadIsNeverHandedOut) {
  auto* p = static_cast<mem_list_node*>(mem_alloc(16));
  mem_free(p, 16);
  alignas(16) static char outside[32];
  p->next = reinterpret_cast<mem_list_node*>(outside);  // a write after free
  EXPECT_EQ(mem_alloc(16), p);
  test_support::CapturedOutput captured(test_support::StdStream::err);
  void* q = mem_alloc(16);
  const std::string err = captured.text();
  EXPECT_NE(q, static_cast<void*>(outside));
  EXPECT_NE(q, nullptr);
  EXPECT_EQ(err.rfind("Free illegal address ", 0), 0u);
}

TEST_F(BlockAlloc, FreeListSplicesInListOrder) {
  void* blocks[3];
  for (auto& b : blocks) b = mem_alloc(16);
  const std::size_t used = mem_inq_used();
  auto* a = static_cast<mem_list_node*>(blocks[0]);
  auto* b = static_cast<mem_list_node*>(blocks[1]);
  auto* c = static_cast<mem_list_node*>(blocks[2]);
  a->next = b;
  b->next = c;
  c->next = nullptr;
  mem_free_list(a, 16);
  EXPECT_EQ(mem_inq_used(), used - 48);
  EXPECT_EQ(mem_alloc(16), blocks[0]);
  EXPECT_EQ(mem_alloc(16), blocks[1]);
  EXPECT_EQ(mem_alloc(16), blocks[2]);
}

TEST_F(BlockAlloc, FreeListWithSizeZeroReadsEachBlockSize) {
  void* big = mem_alloc(8192);  // keep the large-block list empty
  (void)big;
  auto* a = static_cast<mem_list_node*>(mem_alloc(1000));  // 1008 bytes
  auto* b = static_cast<mem_list_node*>(mem_alloc(600));   // 608 bytes
  const std::size_t used = mem_inq_used();
  a->next = b;
  a->size = 1000;
  b->next = nullptr;
  b->size = 600;
  mem_free_list(a, 0);
  EXPECT_EQ(mem_inq_used(), used - 1008 - 608);
  EXPECT_EQ(a->size, 1008u);
  // Both are on the large-block list in list order: first fit finds a before b.
  EXPECT_EQ(mem_alloc(608), a);
  EXPECT_EQ(mem_alloc(608), b);
  mem_free_list(nullptr, 16);  // nothing
}

volatile std::sig_atomic_t usr1_seen = 0;
void on_usr1(int) { usr1_seen = 1; }

TEST_F(BlockAlloc, ExhaustionRaisesSigusr1AndReturnsNull) {
  struct sigaction sa = {}, old = {};
  sa.sa_handler = on_usr1;
  sigaction(SIGUSR1, &sa, &old);
  const std::size_t brk = addr(arena_break()) - addr(arena_base());
  arena_set_limit(brk + 5 * 8192);
  usr1_seen = 0;
  EXPECT_EQ(mem_alloc(8 * 8192), nullptr);
  EXPECT_EQ(usr1_seen, 1);
  usr1_seen = 0;
  EXPECT_EQ(mem_alloc(SIZE_MAX), nullptr);  // no wrap to a small request
  EXPECT_EQ(usr1_seen, 1);
  // Small requests still fit under the limit.
  usr1_seen = 0;
  EXPECT_NE(mem_alloc(64), nullptr);
  EXPECT_EQ(usr1_seen, 0);
  sigaction(SIGUSR1, &old, nullptr);
}

TEST_F(BlockAlloc, ExhaustionWithoutHandlerEndsTheProcessBySigusr1) {
  EXPECT_EXIT(
      {
        arena_set_limit(addr(arena_break()) - addr(arena_base()) + 8192);
        for (int i = 0; i < 16; ++i) mem_alloc(8192);
      },
      ::testing::KilledBySignal(SIGUSR1), "");
}

// Exact growth: each block takes what it needs and 16 bytes more from the arena, so the area
// is the sum of those; a freed block is still reused through the lists.
TEST_F(BlockAlloc, ExactGrowthTakesEachBlockAndSixteenBytes) {
  mem_set_growth(Growth::kExact);
  mem_init();
  const std::uintptr_t brk = addr(arena_break());
  void* p = mem_alloc(48);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(addr(p) % 16, 0u);
  EXPECT_GT(addr(p), brk);
  EXPECT_LE(addr(p), brk + 16);
  EXPECT_EQ(mem_inq_area(), 64u);
  void* q = mem_alloc(513);  // 528 bytes from the large path
  EXPECT_EQ(mem_inq_area(), 64u + 544u);
  EXPECT_EQ(mem_inq_used(), 48u + 528u);
  mem_free(q, 513);
  EXPECT_EQ(mem_alloc(520), q);  // first fit on the large-block list, no growth
  EXPECT_EQ(mem_inq_area(), 608u);
  // With only a freed 512-byte block, a 48-byte request splits it: 464 bytes stay listed.
  mem_init();
  void* big = mem_alloc(512);
  mem_free(big, 512);
  const std::size_t area = mem_inq_area();
  EXPECT_EQ(mem_alloc(48), big);
  EXPECT_EQ(mem_alloc(464), at(big, 48));
  EXPECT_EQ(mem_inq_area(), area);
}

TEST_F(BlockAlloc, AreaCountsFromBase) {
  EXPECT_EQ(mem_inq_area(), 0u);
  void* p = mem_alloc(1);
  EXPECT_EQ(mem_inq_area(), addr(arena_break()) - addr(mem_inq_base()));
  EXPECT_GE(mem_inq_area(), 8192u);
  EXPECT_LE(addr(mem_inq_base()), addr(p));
}

}  // namespace
}  // namespace velquor::runtime
