/*
 * Tests cover operations on edge cases and on the order of the resulting cubes, with covers
 * written and compared as text.
 */
#include "logic/lorin/cube.h"

#include <gtest/gtest.h>

#include "logic/lorin/tests/cube_text.h"
#include "tests/support/temp_files.h"

#include <cstdio>
#include <string>

namespace velquor::lorin {
namespace {

using testing_text::C;
using testing_text::text;

// An empty cover is constant 0, so its complement is the cube without literals; Cube{} covers
// everything and leaves nothing.
TEST(CubeTest, ComplementEdgeCases) {
  struct Case {
    Cover in;
    std::string want;
  } cases[] = {
      {{}, "--- "},
      {{Cube{}, C("1--")}, ""},
      {{C("10-")}, "-1- 0-- "},  // x0 x1' gives x1 followed by x0'
  };
  for (const Case& c : cases) EXPECT_EQ(text(fNOT(c.in, 3), 3), c.want);
}

TEST(CubeTest, ProductUnionAndIntersectionWithEmptyOperands) {
  const Cover a{C("1-")};
  EXPECT_TRUE(fAND(a, {}).empty());
  EXPECT_TRUE(fAND({}, a).empty());
  EXPECT_FALSE(intersect(a, {}));
  EXPECT_TRUE(fOR({}, {}).empty());
  // Products come out newest first; the union puts b before a.
  EXPECT_EQ(text(fAND({C("1--"), C("0--")}, {C("-1-")}), 3), "01- 11- ");
  EXPECT_EQ(text(fOR({C("1--")}, {C("-0-")}), 3), "-0- 1-- ");
}

// A universal cube replaces the whole cover. Otherwise cubes with fewer literals come first, and
// 110 stays although 1-- covers it.
TEST(CubeTest, SortCollapsesACoverWithAUniversalCube) {
  Cover c{C("1-0"), C("---"), C("11-")};
  sort_c(c, 3);
  EXPECT_EQ(text(c, 3), "--- ");
  Cover d{C("110"), C("1--"), C("-0-")};
  sort_c(d, 3);
  EXPECT_EQ(text(d, 3), "1-- -0- 110 ");
}

// Neither cube has variable 1, so both go to each half; merge_bit then writes 0 into those of neg
// and 1 into those of pos.
TEST(CubeTest, PartitionOnAnAbsentVariableCopiesEveryCube) {
  Cover c{C("1-"), C("0-")};
  Cover neg, pos;
  partition_bit(c, neg, pos, 1);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(text(neg, 2), "1- 0- ");
  EXPECT_EQ(text(pos, 2), "1- 0- ");
  EXPECT_EQ(text(merge_bit(neg, pos, 1), 2), "10 00 11 01 ");
}

// Both polarities count together: variable 1 occurs twice, once as 1 and once as 0, the others
// once. The second cover is a tie.
TEST(CubeTest, SelectBitTakesTheMostFrequentLiteralLowestFirst) {
  EXPECT_EQ(select_bit({C("-1-"), C("-01"), C("1--")}, 3), 1);
  EXPECT_EQ(select_bit({C("1-"), C("-1")}, 2), 0);
}

TEST(CubeTest, PrintOfAnEmptyCoverPrintsNothing) {
  test_support::TempStream f;
  print_c(f, {}, 3);
  print_c(f, {C("1-0")}, 3);
  EXPECT_EQ(f.text(), ".p 1\n1-0\n");
}

}  // namespace
}  // namespace velquor::lorin
