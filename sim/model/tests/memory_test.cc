#include "sim/model/memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace velquor::model {
namespace {

VALUE* word(int width, std::uint32_t data) {
  VALUE* v = value_alloc(width);
  v->words()[0] = data;
  return v;
}

// The segments as (first, last) pairs.
std::vector<std::pair<std::uint32_t, std::uint32_t>> segments(const FACILITY* m) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const MemSegment* s = m->memory; s != nullptr; s = s->next) out.emplace_back(s->first, s->last);
  return out;
}

FACILITY* ram(int width, std::uint32_t length) {
  FACILITY* m = fac_init(kCodeRam);
  m->width = static_cast<std::int16_t>(width);
  m->length = length;
  mem_init_contents(m);
  return m;
}

TEST(Memory, StartsAsOneUnknownSegmentSharedByEveryAddress) {
  FACILITY* m = ram(8, 1u << 20);  // a megaword costs one segment
  ASSERT_EQ(segments(m).size(), 1u);
  const VALUE* a = mem_read(m, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, mem_read(m, (1u << 20) - 1));
  EXPECT_EQ(a->words()[0], 0x00FF0000u);
  EXPECT_EQ(a->share, 1);
  EXPECT_EQ(mem_read(m, 1u << 20), nullptr);  // past the length
}

TEST(Memory, WritesSplitSegmentsAndKeepTheRestShared) {
  FACILITY* m = ram(8, 16);
  VALUE* five = word(8, 5);
  const struct {
    std::uint32_t address;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> after;
  } steps[] = {
      {7, {{0, 6}, {7, 7}, {8, 15}}},
      {0, {{0, 0}, {1, 6}, {7, 7}, {8, 15}}},
      {15, {{0, 0}, {1, 6}, {7, 7}, {8, 14}, {15, 15}}},
      {7, {{0, 0}, {1, 6}, {7, 7}, {8, 14}, {15, 15}}},  // a single word is replaced in place
  };
  for (const auto& s : steps) {
    mem_write(m, s.address, five);
    EXPECT_EQ(segments(m), s.after) << s.address;
    EXPECT_EQ(mem_read(m, s.address)->words()[0], 5u);
  }
  // The unknown word is still one VALUE, shared by the two runs that hold it.
  const VALUE* unknown = mem_read(m, 3);
  EXPECT_EQ(unknown->share, 2);
  EXPECT_EQ(mem_read(m, 10), unknown);
  EXPECT_EQ(mem_read(m, 1), unknown);
  mem_write(m, 16, five);  // out of range: nothing
  EXPECT_EQ(segments(m).size(), 5u);
  mem_clear(m);
  EXPECT_EQ(segments(m), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 15}}));
  EXPECT_EQ(mem_read(m, 7)->words()[0], 0x00FF0000u);
  value_free(five);
}

}  // namespace
}  // namespace velquor::model
