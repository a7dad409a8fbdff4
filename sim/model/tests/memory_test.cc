/*
 * Checks a memory stored as a list of address ranges, where a range has either one slot for all
 * its addresses or one slot per address. Updates, clears and allocations split the list, and
 * layout() turns it into triples that can be compared. Reads return the stored VALUE itself, so
 * the tests compare pointers and share counts to see what is shared, as well as the bits.
 */
#include "sim/model/memory.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace velquor::model {
namespace {

using Layout = std::vector<std::tuple<int, int, unsigned>>;  // first, last, slot count

Layout layout(const FACILITY* m) {
  Layout out;
  for (const MemSegment* s = m->memory; s != nullptr; s = s->next)
    out.emplace_back(s->first, s->last, s->count);
  return out;
}

// x marks unknown bits and d holds data; a bit set in both is a pseudo bit. Only the first word is
// filled, which is enough for the 8-bit memories here.
VALUE* word(int width, std::uint32_t x, std::uint32_t d) {
  VALUE* v = value_alloc(width);
  v->words()[0] = make_word(x, d);
  return v;
}

FACILITY* ram(int width, std::uint32_t length) {
  FACILITY* m = fac_init(kCodeRam);
  m->width = static_cast<std::int16_t>(width);
  m->length = length;
  // Width and length must be set first, since the initial segment spans the length and its unknown
  // value has the width.
  mem_init_contents(m);
  return m;
}

constexpr std::uint32_t kUnknown8 = 0x00FF0000u;

TEST(Memory, StartsAsOneUnknownSegmentSharedByEveryAddress) {
  FACILITY* m = ram(8, 1u << 20);  // a megaword costs one segment
  EXPECT_EQ(layout(m), (Layout{{0, (1 << 20) - 1, 1}}));
  const VALUE* a = mem_read(m, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, mem_read(m, (1u << 20) - 1));
  EXPECT_EQ(a->words()[0], kUnknown8);
  EXPECT_EQ(a->share, 1);
  EXPECT_EQ(mem_read(m, 1u << 20), nullptr);  // past the length
}

TEST(Memory, UpdateSplitsAroundTheWordAndKeepsPseudoPositions) {
  FACILITY* m = ram(8, 16);
  VALUE* five = word(8, 0, 5);
  mem_update(m, 7, five);
  EXPECT_EQ(layout(m), (Layout{{0, 6, 1}, {7, 7, 1}, {8, 15, 1}}));
  EXPECT_EQ(mem_read(m, 7)->words()[0], 5u);
  // The ranges on both sides of the split still point to one VALUE, hence the share count of 2 on
  // the next line.
  EXPECT_EQ(mem_read(m, 3), mem_read(m, 12));
  EXPECT_EQ(mem_read(m, 3)->share, 2);
  // Pseudo bits (x and d both set) keep the old word's bits: low nibble pseudo over 0101.
  VALUE* partly = word(8, 0x0F, 0xAF);
  // With x = 0F and d = AF, the high nibble A is plain data and the low nibble is pseudo, so it
  // keeps the old 5: the result is A5.
  mem_update(m, 7, partly);
  EXPECT_EQ(mem_read(m, 7)->words()[0], 0xA5u);
  EXPECT_EQ(partly->words()[0], 0xA5u);  // the caller's value is merged in place
  mem_update(m, 16, five);               // past the length: nothing
  EXPECT_EQ(layout(m).size(), 3u);
  value_free(five);
  value_free(partly);
}

TEST(Memory, ClearKeepsUniformRunsUniform) {
  FACILITY* m = ram(8, 32);
  VALUE* one = word(8, 0, 1);
  mem_update(m, 20, one);
  mem_allocate(m, 4, 6);
  VALUE* seven = word(8, 0, 7);
  // The clear splits only at its two ends, 2 and 26. Inside, single-slot ranges stay single-slot,
  // and the three slots of 4 to 6 are each filled.
  mem_clear(m, 2, 25, seven);
  EXPECT_EQ(layout(m),
            (Layout{{0, 1, 1}, {2, 3, 1}, {4, 6, 3}, {7, 19, 1}, {20, 20, 1}, {21, 25, 1}, {26, 31, 1}}));
  for (std::uint32_t a = 0; a < 32; ++a)
    EXPECT_EQ(mem_read(m, a)->words()[0], a >= 2 && a <= 25 ? 7u : kUnknown8) << a;
  EXPECT_EQ(seven->words()[0], 7u);  // the caller's value is not changed
  // The per-address words are each their own VALUE now.
  EXPECT_NE(mem_read(m, 4), mem_read(m, 5));
  EXPECT_EQ(mem_read(m, 0), mem_read(m, 31));
  value_free(one);
  value_free(seven);
}

TEST(Memory, AllocateKeepsValuesAndCountsShares) {
  FACILITY* m = ram(8, 16);
  mem_allocate(m, 3, 5);
  EXPECT_EQ(layout(m), (Layout{{0, 2, 1}, {3, 5, 3}, {6, 15, 1}}));
  const VALUE* v = mem_read(m, 0);
  EXPECT_EQ(v->share, 5);  // two uniform runs and three slots
  for (std::uint32_t a = 0; a < 16; ++a) EXPECT_EQ(mem_read(m, a), v);
  mem_allocate(m, 0, 15);
  EXPECT_EQ(layout(m), (Layout{{0, 2, 3}, {3, 5, 3}, {6, 15, 10}}));
  // Each address now has its own slot, 3 + 3 + 10 = 16, but they still share one VALUE, because
  // allocating does not copy contents.
  EXPECT_EQ(v->share, 16);
}

TEST(Memory, ReadSkipJumpsOverUniformRuns) {
  FACILITY* m = ram(8, 32);
  VALUE* one = word(8, 0, 1);
  mem_clear(m, 10, 19, one);
  mem_allocate(m, 25, 27);
  MemSegment* cursor = m->memory;
  VALUE* into = value_alloc(8);
  // The answer is the next address that needs a read: the range 10 to 19 is uniform, so reading 12
  // skips to 20. In the allocated range 25 to 27, reading 26 only moves on to 27. The cursor is
  // carried between calls, so addresses go upwards.
  EXPECT_EQ(mem_read_skip(&cursor, 12, into), 20u);
  EXPECT_EQ(into->words()[0], 1u);
  EXPECT_EQ(mem_read_skip(&cursor, 26, into), 27u);
  EXPECT_EQ(into->words()[0], kUnknown8);
  value_free(one);
  value_free(into);
}

}  // namespace
}  // namespace velquor::model
