/*
 * Tests writing a memory image to bytes and reading it back, with patterned words in place of real
 * clauses and atoms. sample() fills a memory and its header, bytes_of() writes them out, and
 * read_bytes() loads bytes into a second memory, so a test can alter the bytes in between. No atom
 * records are passed to image_write, so what the words mean plays no part.
 */
#include "prolog/image_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_files.h"

namespace velquor::prolog {
namespace {

constexpr std::uint32_t kTrail = 64;
constexpr std::uint32_t kMemSize = kTrail + 4096 + 256;
constexpr std::uint32_t kAtomArea = 2048;

struct SavedMemory {
  std::vector<std::uint32_t> words = std::vector<std::uint32_t>(kMemSize + kAtomArea);
  ImageAreas areas() { return {words.data(), kTrail, kMemSize, kAtomArea}; }
};

std::string bytes_of(const SavedMemory& m, const ImageHeader& h) {
  // areas() hands out a writable pointer, so the constant argument is copied first.
  SavedMemory copy = m;
  test_support::TempStream fp;
  EXPECT_TRUE(image_write(fp, copy.areas(), h, {}));
  return fp.text();
}

ImageStatus read_bytes(const std::string& bytes, SavedMemory& m, ImageHeader& h) {
  test_support::TempStream fp(bytes);
  return image_read(fp, m.areas(), h);
}

SavedMemory sample(ImageHeader& h) {
  SavedMemory m;
  // The two ranges get different patterns, so words restored to the wrong place show up. The words
  // between them stay zero and are not saved, which lets the round trip compare whole vectors.
  for (std::uint32_t i = kTrail; i < kTrail + 4096 + 10; ++i) m.words[i] = i * 0x01010101u;
  for (std::uint32_t i = kMemSize; i < kMemSize + 1024 + 7; ++i) m.words[i] = ~i;
  h = {0x12345670, kTrail + 4096 + 10, kMemSize + 1024 + 7, 115};
  return m;
}

TEST(ImageFile, RoundTripRestoresTheSavedWords) {
  ImageHeader h;
  SavedMemory saved = sample(h);
  const std::string bytes = bytes_of(saved, h);
  EXPECT_EQ(bytes.size(), image_file_size(saved.areas(), h));
  SavedMemory loaded;
  ImageHeader got;
  ASSERT_EQ(read_bytes(bytes, loaded, got), ImageStatus::ok);
  EXPECT_EQ(got.base, h.base);
  EXPECT_EQ(got.db_append_posit, h.db_append_posit);
  EXPECT_EQ(got.atom_append_posit, h.atom_append_posit);
  EXPECT_EQ(got.max_bltin_pred_id, 115u);
  EXPECT_EQ(loaded.words, saved.words);
}

TEST(ImageFile, WordsAreStoredMostSignificantByteFirst) {
  ImageHeader h;
  SavedMemory m = sample(h);
  m.words[kTrail] = 0x80A1B2C3;
  const std::string b = bytes_of(m, h);
  EXPECT_EQ(b.substr(0, 4), std::string("\x12\x34\x56\x70", 4));
  EXPECT_EQ(b.substr(16, 4), std::string("\x80\xA1\xB2\xC3", 4));
  EXPECT_EQ(b.substr(b.size() - kImageTrailer.size()), kImageTrailer);
}

TEST(ImageFile, HeadersThatDoNotFitAreRefusedBeforeReading) {
  ImageHeader h;
  SavedMemory m = sample(h);
  // The first four miss a limit by one word: 4095 of 4096 directory words, one past the database,
  // 1023 of 1024 bucket words, one past the atom area. In the last, byte sizes computed from the
  // positions would wrap in 32 bits.
  const ImageHeader bad[] = {
      {0, kTrail + 4095, h.atom_append_posit, 0},
      {0, kMemSize + 1, h.atom_append_posit, 0},
      {0, h.db_append_posit, kMemSize + 1023, 0},
      {0, h.db_append_posit, kMemSize + kAtomArea + 1, 0},
      {0, 0xFFFFFFFF, 0xFFFFFFFF, 0},
  };
  for (const ImageHeader& b : bad) {
    std::string bytes = bytes_of(m, h);
    // Splice the bad positions into an otherwise good file.
    const unsigned char head[8] = {
        static_cast<unsigned char>(b.db_append_posit >> 24),
        static_cast<unsigned char>(b.db_append_posit >> 16),
        static_cast<unsigned char>(b.db_append_posit >> 8),
        static_cast<unsigned char>(b.db_append_posit),
        static_cast<unsigned char>(b.atom_append_posit >> 24),
        static_cast<unsigned char>(b.atom_append_posit >> 16),
        static_cast<unsigned char>(b.atom_append_posit >> 8),
        static_cast<unsigned char>(b.atom_append_posit)};
    // Bytes 4 to 11 are the two positions; the base and the builtin count stay good.
    bytes.replace(4, 8, reinterpret_cast<const char*>(head), 8);
    SavedMemory untouched;
    ImageHeader got;
    EXPECT_EQ(read_bytes(bytes, untouched, got), ImageStatus::does_not_fit);
    EXPECT_EQ(untouched.words, SavedMemory().words);
  }
}

TEST(ImageFile, ShortLongAndForeignFilesAreRefused) {
  ImageHeader h;
  SavedMemory m = sample(h);
  const std::string good = bytes_of(m, h);
  // The cuts fall inside the header (10 bytes), the words (100) and the trailer. A file of full
  // length with a wrong trailer, or with a byte too many, is bad instead of truncated.
  struct {
    std::string bytes;
    ImageStatus status;
  } cases[] = {
      {"", ImageStatus::truncated},
      {good.substr(0, 10), ImageStatus::truncated},
      {good.substr(0, 100), ImageStatus::truncated},
      {good.substr(0, good.size() - 1), ImageStatus::truncated},
      {good + "x", ImageStatus::bad},
      {good.substr(0, good.size() - 2) + "!\n", ImageStatus::bad},
  };
  for (const auto& c : cases) {
    SavedMemory into;
    ImageHeader got;
    EXPECT_EQ(read_bytes(c.bytes, into, got), c.status) << "size " << c.bytes.size();
  }
}

}  // namespace
}  // namespace velquor::prolog
