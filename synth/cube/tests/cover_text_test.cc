/*
 * Feeds header and cube text through a stream and checks the part table, the cover written back
 * and the error codes. The header has to be read before the cubes, because make_part_table sets
 * the global part sizes that read_cover splits the digits by.
 */
#include "synth/cube/cover_text.h"

#include <gtest/gtest.h>

#include "synth/cube/tests/cube_fixture.h"
#include "tests/support/temp_files.h"

namespace velquor::cube {
namespace {
using namespace testing;

struct ReadCase {
  const char* header;
  const char* body;
  const char* cover;  // as written back
};

class CoverReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CoverReading, ReadsAsWrittenBack) {
  const ReadCase& c = GetParam();
  std::FILE* f = text_stream(std::string(c.header) + c.body);
  ASSERT_EQ(make_part_table(f), 0);
  Obj h = 0;
  replace(&h, read_cover(f));
  EXPECT_EQ(text_of(h), c.cover);
  clear(&h);
  std::fclose(f);
}

// Line ends inside a cube are skipped, so 01 1 and 0 110 make one cube of 7 positions. Where the
// data ends after 01 0, the missing last position reads as clear, giving 01 00.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoverReading,
    ::testing::Values(ReadCase{"# 2 2 3\n", "01 1\n0 110\n@\n", "01 10 110\n@\n"},
                      ReadCase{"# 4 2\n", "1*10\n@\n", "1111 10\n@\n"},
                      ReadCase{"# 2 2\n", "01 1%rest\n@\n", "01 11\n@\n"},
                      ReadCase{"# 2 2\n", "-\n@\n", "11 11\n@\n"},
                      ReadCase{"# 2 2\n", "0101@\n", "01 01\n@\n"},
                      ReadCase{"# 2 2\n", "01 0\\x1 comment\n@\n", "01 01\n@\n"},
                      ReadCase{"# 2 2\n", "text * 10 10 after\n01 -0\n@\n", "10 10\n01 10\n@\n"},
                      ReadCase{"# 2 2\n", "01 0", "01 00\n@\n"},
                      ReadCase{"# 3\n", "@ trailing words\n", "@\n"}));

TEST(CoverText, HeaderWordsAndEndOfData) {
  // The escaped # does not open the header, and x3 still gives the size 3.
  std::FILE* f = text_stream("junk \\# # 2 x3\n");
  ASSERT_EQ(make_part_table(f), 0);
  EXPECT_EQ(Nof_parts, 2);
  EXPECT_EQ(Part_sizes[1], 3);
  std::fclose(f);
  // The backslash takes the 3 out, leaving the sizes 2 and 4.
  f = text_stream("# 2\\3 4\n");
  ASSERT_EQ(make_part_table(f), 0);
  EXPECT_EQ(Nof_parts, 2);
  EXPECT_EQ(Part_sizes[1], 4);
  std::fclose(f);
  f = text_stream("#\n");
  EXPECT_EQ(make_part_table(f), -1);
  std::fclose(f);
  f = text_stream(" \n\t\n");
  EXPECT_EQ(make_part_table(f), -1);
  std::fclose(f);
  // Text that holds no header is told apart from a plain end of data.
  for (const char* t : {"no header at all", "01 11\n@\n", "x\n#\n"}) {
    // In the third text a bare # follows other text, which gives -3, while a bare # alone gives -1
    // above.
    f = text_stream(t);
    EXPECT_EQ(make_part_table(f), -3) << t;
    std::fclose(f);
  }
}

TEST(CoverText, RefusesSizesThatCannotMakeATable) {
  for (const char* h : {"# 2 0\n", "# 99999999999999999999999\n", "# 2 16777217\n"}) {
    std::FILE* f = text_stream(h);
    EXPECT_EQ(make_part_table(f), -2) << h;
    std::fclose(f);
  }
}

TEST(CoverText, WritesHeaderCubesAndEmptyCover) {
  set_part_table({2, 2, 1});
  test_support::TempStream f;
  print_part_table(f);
  Obj h = 0;
  replace(&h, cover_of("01 10 1\n"));
  print_cover(f, h);
  print_cover(f, 0);
  EXPECT_EQ(f.text(), "# 2 2 1\n01 10 1\n@\n@\n");
  clear(&h);
}

}  // namespace
}  // namespace velquor::cube
