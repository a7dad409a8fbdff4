/*
 * Checks the allocation wrappers on zero, null, oversized and ordinary requests, then the blocks
 * aligned to 16 bytes. The pointer arithmetic behind the aligned blocks is also run on a static
 * array, so that part needs no heap block.
 */
#include "runtime/common_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace velquor::runtime {
namespace {

TEST(CommonAlloc, ZeroSizesAndNulls) {
  EXPECT_EQ(velquor_malloc(0), nullptr);
  EXPECT_EQ(velquor_calloc(0, 8), nullptr);
  EXPECT_EQ(velquor_calloc(8, 0), nullptr);
  EXPECT_EQ(velquor_strdup(nullptr), nullptr);
  velquor_free(nullptr);
  velquor_ptr16B_free(nullptr);
  // A product past the address space is refused, not wrapped.
  EXPECT_EQ(velquor_calloc(SIZE_MAX / 2, 4), nullptr);
  // 65536 * 64 asks for 4 MiB, and one byte well inside the block is sampled for zero.
  auto* z = static_cast<unsigned char*>(velquor_calloc(65536, 65536 / 1024));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[1000], 0);
  velquor_free(z);
  char* d = velquor_strdup("abc");
  EXPECT_STREQ(d, "abc");
  velquor_free(d);
}

TEST(CommonAlloc, AlignedBlocks) {
  for (std::size_t n : {1, 16, 17, 1000}) {
    void* p = velquor_ptr16B_malloc(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    std::memset(p, 1, n);
    velquor_ptr16B_free(p);
  }
  // Aligning moves a pointer up by 1 to 16 bytes, so a 40-byte request needs 40 + 16 = 56.
  EXPECT_EQ(velquor_ptr16B_gross_size_of(40), 56u);
}

TEST(CommonAlloc, RealToAlignedRoundTrips) {
  alignas(16) static unsigned char area[64];
  // Offsets 0 to 15 all align to area + 16, the next multiple of 16 strictly above the raw
  // pointer.
  for (std::uintptr_t off = 0; off < 16; ++off) {
    void* raw = area + off;
    void* aligned = velquor_ptr16B_real_to_aligned(raw);
    const auto a = reinterpret_cast<std::uintptr_t>(aligned);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_GT(a, reinterpret_cast<std::uintptr_t>(raw));
    EXPECT_LE(a - reinterpret_cast<std::uintptr_t>(raw), 16u);
    EXPECT_EQ(velquor_ptr16B_aligned_to_real(aligned), raw);
  }
  // Raw 0x1000: aligned 0x1010, stored byte 0.
  void* aligned = velquor_ptr16B_real_to_aligned(area);
  EXPECT_EQ(static_cast<unsigned char*>(aligned) - area, 16);
  EXPECT_EQ(area[15], 0);
}

}  // namespace
}  // namespace velquor::runtime
