/*
 * Checks the byte layout of saved integers and strings and how loading reports damaged input.
 * Tests either save to a temporary file and read it back, or load from a file made of chosen
 * bytes. Integer loads tell failure by -1 and a zeroed result, string loads by a null pointer.
 * Loaded strings belong to the caller, who gives them back with str_free().
 */
#include "runtime/binary_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/strings.h"
#include "tests/support/temp_files.h"

namespace velquor::runtime {
namespace {

// Rewinds after reading, so that the loads that follow start at the first byte.
std::vector<unsigned char> bytes_of(std::FILE* f) {
  const std::string text = test_support::stream_text(f);
  std::rewind(f);
  return std::vector<unsigned char>(text.begin(), text.end());
}

std::FILE* file_with(const std::vector<unsigned char>& bytes) {
  return test_support::stream_holding(std::string(bytes.begin(), bytes.end()));
}

using Bytes = std::vector<unsigned char>;

TEST(BinaryField, WordsAreBigEndian) {
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(save_uint16T(f, 0x1234), 0);
  EXPECT_EQ(save_uint32T(f, 0x89ABCDEFu), 0);
  EXPECT_EQ(bytes_of(f), (Bytes{0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF}));
  std::uint16_t a = 0;
  std::uint32_t b = 0;
  EXPECT_EQ(load_uint16T(f, &a), 0);
  EXPECT_EQ(load_uint32T(f, &b), 0);
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(b, 0x89ABCDEFu);
  // End of file is told, not read as zero.
  a = 7;
  // The 7 set before shows that a failed load overwrites the variable.
  EXPECT_EQ(load_uint16T(f, &a), -1);
  EXPECT_EQ(a, 0);
  std::fclose(f);
}

TEST(BinaryField, ShortWordsAreReported) {
  std::FILE* f = file_with({0x12, 0x34, 0x56});
  std::uint32_t v = 1;
  EXPECT_EQ(load_uint32T(f, &v), -1);
  // Three of four bytes were there, yet no partial value is left behind.
  EXPECT_EQ(v, 0u);
  std::fclose(f);
  f = file_with({0x12});
  std::uint16_t w = 1;
  EXPECT_EQ(load_uint16T(f, &w), -1);
  std::fclose(f);
}

TEST(BinaryField, Strings) {
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(save_str(f, "ab"), 0);
  EXPECT_EQ(save_str(f, nullptr), 0);
  EXPECT_EQ(save_str(f, ""), 0);
  // Two length bytes come before the text; null and "" are both stored as length 0.
  EXPECT_EQ(bytes_of(f), (Bytes{0x00, 0x02, 'a', 'b', 0, 0, 0, 0}));
  char* s = load_str(f);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "ab");
  str_free(s);
  // Both zero lengths load as an empty string, so a saved null does not come back as null.
  for (int i = 0; i < 2; ++i) {
    s = load_str(f);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    str_free(s);
  }
  EXPECT_EQ(load_str(f), nullptr);  // end of file
  std::fclose(f);
}

TEST(BinaryField, BadStringFieldsAreRefused) {
  const Bytes cases[] = {
      {0x00, 0x05, 'a', 'b', 'c'},  // length 5, three bytes
      {0x00},                       // half a length
      {0x00, 0x03, 'a', 0, 'b'},    // a NUL inside
  };
  for (const auto& c : cases) {
    std::FILE* f = file_with(c);
    EXPECT_EQ(load_str(f), nullptr);
    std::fclose(f);
  }
}

TEST(BinaryField, OverlongStringIsNotWritten) {
  std::FILE* f = std::tmpfile();
  const std::string max(65535, 'x'), over(65536, 'x');
  EXPECT_EQ(save_str(f, over.c_str()), -1);
  // The refusal comes before the length is written, so the next string starts at offset 0 and
  // loads cleanly.
  EXPECT_EQ(std::ftell(f), 0);
  EXPECT_EQ(save_str(f, max.c_str()), 0);
  std::rewind(f);
  char* s = load_str(f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s), max);
  str_free(s);
  std::fclose(f);
}

}  // namespace
}  // namespace velquor::runtime
