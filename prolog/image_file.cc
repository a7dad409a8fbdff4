/*
 * Converts the saved ranges of the word array to and from a byte stream framed by a header and a
 * fixed trailer. Writing encodes through buffers and leaves the engine's memory as it was; reading
 * goes straight into the areas, once the header's positions are bounded and a regular file's size
 * is compared. The atom area takes its own path both ways, because it mixes words with name bytes.
 * What the words mean is not examined here, so an ok status still calls for image_check.
 */
#include "prolog/image_file.h"

#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <vector>

namespace velquor::prolog {
namespace {

void put_be(unsigned char* p, std::uint32_t w) {
  p[0] = static_cast<unsigned char>(w >> 24);
  p[1] = static_cast<unsigned char>(w >> 16);
  p[2] = static_cast<unsigned char>(w >> 8);
  p[3] = static_cast<unsigned char>(w);
}

std::uint32_t get_be(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

bool write_words(std::FILE* fp, const std::uint32_t* w, std::size_t n) {
  // Holds 4096 words, so 5000 words go out as 4096 and then 904.
  unsigned char buf[1 << 14];
  while (n > 0) {
    const std::size_t k = n < sizeof buf / 4 ? n : sizeof buf / 4;
    for (std::size_t i = 0; i < k; ++i) put_be(buf + 4 * i, w[i]);
    if (std::fwrite(buf, 4, k, fp) != k) return false;
    w += k;
    n -= k;
  }
  return true;
}

// Reads n words in place and turns them into host order.
bool read_words(std::FILE* fp, std::uint32_t* w, std::size_t n) {
  if (std::fread(w, 4, n, fp) != n) return false;
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i < n; ++i) w[i] = __builtin_bswap32(w[i]);
  }
  return true;
}

}  // namespace

// The smallest image has just the directory and the hash table: 16 + 4 * 4096 + 4 * 1024 + 22 =
// 20518 bytes. The 4ull factors make the products 64-bit.
std::uint64_t image_file_size(const ImageAreas& areas, const ImageHeader& h) {
  return kImageHeaderBytes + 4ull * (h.db_append_posit - areas.trail_stk_btm) +
         4ull * (h.atom_append_posit - areas.mem_size) + kImageTrailer.size();
}

bool image_write(std::FILE* fp, const ImageAreas& areas, const ImageHeader& h,
                 std::span<const std::uint32_t> records) {
  const std::uint32_t atoms = areas.mem_size + 1024;
  std::vector<unsigned char> area(4ull * (h.atom_append_posit - atoms));
  std::memcpy(area.data(), areas.mem + atoms, area.size());
  // The copy is in host order, and just the words of the records are encoded again, so names keep
  // their bytes. A record four words into the area covers bytes 16 to 35 of the copy.
  for (std::uint32_t r : records) {
    if (r < atoms || r + 5 > h.atom_append_posit) continue;
    for (std::uint32_t k = 0; k < 5; ++k) put_be(&area[4ull * (r - atoms + k)], areas.mem[r + k]);
  }
  unsigned char head[kImageHeaderBytes];
  put_be(head, h.base);
  put_be(head + 4, h.db_append_posit);
  put_be(head + 8, h.atom_append_posit);
  put_be(head + 12, h.max_bltin_pred_id);
  // Stops at the first short write; the flush at the end brings out errors that buffering had held
  // back.
  return std::fwrite(head, 1, sizeof head, fp) == sizeof head &&
         write_words(fp, areas.mem + areas.trail_stk_btm,
                     h.db_append_posit - areas.trail_stk_btm) &&
         write_words(fp, areas.mem + areas.mem_size, 1024) &&
         std::fwrite(area.data(), 1, area.size(), fp) == area.size() &&
         std::fwrite(kImageTrailer.data(), 1, kImageTrailer.size(), fp) ==
             kImageTrailer.size() &&
         std::fflush(fp) == 0;
}

ImageStatus image_read(std::FILE* fp, const ImageAreas& areas, ImageHeader& h) {
  unsigned char head[kImageHeaderBytes];
  if (std::fread(head, 1, sizeof head, fp) != sizeof head) return ImageStatus::truncated;
  h.base = get_be(head);
  h.db_append_posit = get_be(head + 4);
  h.atom_append_posit = get_be(head + 8);
  h.max_bltin_pred_id = get_be(head + 12);

  // Both positions come from the file and set the lengths of the reads below. The lower bounds
  // keep the subtractions from wrapping, the upper ones keep the reads inside their areas.
  if (h.db_append_posit < areas.trail_stk_btm + 4096 || h.db_append_posit > areas.mem_size ||
      h.atom_append_posit < areas.mem_size + 1024 ||
      h.atom_append_posit > areas.mem_size + areas.atom_area_size)
    return ImageStatus::does_not_fit;

  // A regular file must have exactly the size its header announces; this refuses a foreign
  // or torn file before anything is read into memory.
  struct stat st;
  // A pipe has no size to compare, so a wrong length shows there only in the reads and the
  // trailer.
  if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) {
    const std::uint64_t want = image_file_size(areas, h);
    if (static_cast<std::uint64_t>(st.st_size) < want) return ImageStatus::truncated;
    if (static_cast<std::uint64_t>(st.st_size) != want) return ImageStatus::bad;
  }

  if (!read_words(fp, areas.mem + areas.trail_stk_btm,
                  h.db_append_posit - areas.trail_stk_btm) ||
      !read_words(fp, areas.mem + areas.mem_size, 1024) ||
      std::fread(areas.mem + areas.mem_size + 1024, 4, h.atom_append_posit - areas.mem_size - 1024,
                 fp) != h.atom_append_posit - areas.mem_size - 1024)
    return ImageStatus::truncated;

  // One byte longer than the trailer, so that surplus data shows: reading 23 bytes instead of 22
  // gives bad.
  char tail[kImageTrailer.size() + 1];
  const std::size_t n = std::fread(tail, 1, sizeof tail, fp);
  if (n < kImageTrailer.size()) return ImageStatus::truncated;
  if (n != kImageTrailer.size() || std::memcmp(tail, kImageTrailer.data(), n) != 0)
    return ImageStatus::bad;
  return ImageStatus::ok;
}

}  // namespace velquor::prolog
