/*
 * Checks the cube layout, the part operations, reference counts and the packing of cubes.
 * set_part_table fixes global sizes that the cube calls work from, so it comes first in each test
 * that makes cubes. A bare cube is released by cube_free, while a cover held through replace is
 * released by clear. The live counts are global too, so tests compare them with values taken at
 * their start.
 */
#include "synth/cube/cube.h"

#include <gtest/gtest.h>

#include "synth/cube/tests/cube_fixture.h"

namespace velquor::cube {
namespace {
using namespace testing;

TEST(PartTable, SizesStartsAndCubeLayout) {
  set_part_table({2, 2, 3});
  EXPECT_EQ(Nof_positions, 7);
  EXPECT_EQ(Cube_size, 8);
  EXPECT_EQ(Part_starts[2], 4);
  Obj one = cube_one();
  // Positions fill a word from its top bit, so 7 positions give 0xFE000000 and the low 25 bits
  // stay clear.
  EXPECT_EQ(words(one)[0], 0xFE000000u);
  Obj z = cube_zero();
  posit_set(z, 2, 0);
  EXPECT_EQ(words(z)[0], 1u << 27);
  EXPECT_EQ(posit_get(z, 2, 0), 1);
  cube_free(one);
  cube_free(z);
}

TEST(PartTable, InverseClearsBitsPastTheLastPosition) {
  set_part_table({32});
  Obj z = cube_zero();
  Obj r = cube_alloc();
  cube_inv(z, r);
  // With exactly 32 positions no bit is left over, so nothing may be cleared in the last word.
  EXPECT_EQ(words(r)[0], 0xFFFFFFFFu);
  cube_free(z);
  cube_free(r);
  set_part_table({32, 1});
  z = cube_zero();
  r = cube_alloc();
  cube_inv(z, r);
  EXPECT_EQ(words(r)[1], 0x80000000u);
  cube_free(z);
  cube_free(r);
}

TEST(PartTable, NullIsAnEmptyPartZeroIsNoBitAtAll) {
  set_part_table({2, 2, 2});
  Obj c = cube_one();
  part_clr(1, c);
  EXPECT_EQ(cube_is_null(c), 1);
  EXPECT_EQ(cube_is_zero(c), 0);
  EXPECT_TRUE(part_is_zero(1, c));
  EXPECT_TRUE(part_is_dont_care(0, c));
  cube_free(c);
}

TEST(PartTable, PartsAcrossWordBoundaries) {
  // The parts start at 0, 30 and 35, so part 1 has two bits in the first word and three in the
  // second.
  set_part_table({30, 5, 40});
  Obj a = cube_zero(), b = cube_one();
  part_replace(1, b, a);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(posit_get(a, 1, j), 1);
  EXPECT_TRUE(part_is_zero(0, a));
  EXPECT_TRUE(part_is_zero(2, a));
  EXPECT_TRUE(part_is_dont_care(1, a));
  part_or(2, b, a);
  EXPECT_TRUE(part_is_dont_care(2, a));
  EXPECT_TRUE(cube_is_covered(a, b));
  EXPECT_FALSE(cube_is_covered(b, a));
  cube_free(a);
  cube_free(b);
}

// The early-stopping test of a single open part answers as the full count does, on binary
// parts across words and on wide parts.
TEST(PartTable, OneNonzeroPartAgreesWithTheCount) {
  set_part_table({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 40});
  std::uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    Obj c = cube_zero();
    // Mostly empty cubes, so that one open part or none comes up often.
    for (int p = 0; p < Nof_positions; ++p) {
      seed = seed * 1103515245u + 12345u;
      // The high bits are used because the low bits of this kind of generator repeat after short
      // periods.
      if ((seed >> 16) % 40 == 0) words(c)[p / 32] |= 0x80000000u >> (p % 32);
    }
    int counted = -1, early = -1;
    const int n = raw::nonzero_parts(words(c), &counted);
    EXPECT_EQ(raw::one_nonzero_part(words(c), &early), n == 1) << round;
    if (n == 1) {
      EXPECT_EQ(early, counted) << round;
    }
    cube_free(c);
  }
}

TEST(Cover, CopyReversesOrder) {
  set_part_table({2, 2});
  Obj h = 0;
  replace(&h, cover_of("01 01\n01 10\n10 10\n"));
  EXPECT_EQ(take(cover_copy(h)), "10 10\n01 10\n01 01\n@\n");
  clear(&h);
}

TEST(Cover, FreeListHonoursHoldersAndCountersReturn) {
  set_part_table({2, 2});
  const int cubes = cube_inq_number(), cells = list_inq_number();
  Obj cover = cover_of("01 01\n01 10\n");
  EXPECT_EQ(cube_inq_number(), cubes + 2);
  ref_up(cover);
  free_list(cover);  // still held: nothing happens
  EXPECT_EQ(list_inq_number(), cells + 2);
  ref_down(cover);
  free_list(cover);
  EXPECT_EQ(cube_inq_number(), cubes);
  EXPECT_EQ(list_inq_number(), cells);
  // The peak starts again when the live count reaches zero, so it can be checked only if no cubes
  // were alive before.
  if (cubes == 0) {
    EXPECT_EQ(cube_inq_max(), 0);
  }
}

TEST(Cover, SharedCubeSurvivesOneList) {
  set_part_table({2});
  Obj c = cube_one();
  Obj a = 0, b = 0;
  replace(&a, cons(c, 0));
  replace(&b, cons(c, 0));
  clear(&a);
  // Each cons added a hold on c; clearing a gave up one and left that of b.
  EXPECT_EQ(hdr(c)->count, 1);
  EXPECT_EQ(cube_text(c), "11");
  clear(&b);
}

TEST(Cover, PurgeOneUnlinksTheFirstCell) {
  set_part_table({2});
  Obj h = 0;
  replace(&h, cover_of("01\n10\n"));
  // The pointer moves from h to link without a change of counts, and purge_one then steps link on
  // to the cell of 10.
  Obj link = h;
  h = 0;
  purge_one(&link);
  EXPECT_EQ(take(link), "10\n@\n");
}

TEST(Counters, ManyAtOnceLeaveWhatOneByOneLeaves) {
  // live, peak, n: including a count that passes through zero, where the peak starts again.
  const int cases[][3] = {{0, 0, 3}, {5, 7, 2}, {5, 7, 5}, {5, 7, 6}, {0, 4, 2}, {-1, 3, 1}, {3, 3, 0}};
  for (const auto& c : cases) {
    int live1 = c[0], peak1 = c[1], live2 = c[0], peak2 = c[1];
    for (int k = 0; k < c[2]; ++k) count_up(live1, peak1);
    count_up(live2, peak2, c[2]);
    EXPECT_EQ(live1, live2);
    EXPECT_EQ(peak1, peak2);
    live1 = live2 = c[0], peak1 = peak2 = c[1];
    for (int k = 0; k < c[2]; ++k) count_down(live1, peak1);
    // Starting from 5 and taking away 6, the fifth step reaches zero and the sixth goes past it,
    // so a bulk call that tested only the final count would miss the new start of the peak.
    count_down(live2, peak2, c[2]);
    EXPECT_EQ(live1, live2) << c[0] << " " << c[2];
    EXPECT_EQ(peak1, peak2) << c[0] << " " << c[2];
  }
}

TEST(Strings, MakeAndFree) {
  const int before = string_inq_number();
  Obj s = string_make("hello");
  EXPECT_STREQ(string_text(s), "hello");
  EXPECT_EQ(string_inq_number(), before + 1);
  free_list(s);
  EXPECT_EQ(string_inq_number(), before);
}

TEST(Packing, PickupAndJoinRoundTrip) {
  set_part_table({2, 2, 4});
  Obj mask = cube_one();
  part_clr(0, mask);  // part 0 is not a don't-care part of the mask
  posit_set(mask, 0, 1);
  // c ends as 01 11 0001: its first part equals the mask's, the second is full and the last holds
  // one position.
  Obj c = cube_one();
  posit_clr(c, 0, 0);
  part_clr(2, c);
  posit_set(c, 2, 3);
  const int index[2] = {1, 3};
  auto packed = part_pickup(c, mask, 2, index);
  Obj back = part_join(packed, mask, 2, index);
  EXPECT_EQ(cube_text(back), "01 11 0001");
  cube_free(mask);
  cube_free(c);
  cube_free(back);
}

}  // namespace
}  // namespace velquor::cube
