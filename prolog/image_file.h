// The memory-image file: a 16-byte header, the directory and clause database, the atom hash
// table and atom area, and a trailer text. Every word is stored most significant byte first,
// whatever the host; the name strings of the atom area are stored as the bytes they are. The
// saved ranges are read straight into the engine memory: nothing else of it is touched.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace velquor::prolog {

inline constexpr std::string_view kImageTrailer = "image load completed.\n";
inline constexpr std::uint32_t kImageHeaderBytes = 16;

struct ImageHeader {
  std::uint32_t base = 0;  // where word 0 of the memory lay when saved
  std::uint32_t db_append_posit = 0;
  std::uint32_t atom_append_posit = 0;
  std::uint32_t max_bltin_pred_id = 0;
};

// The areas of the memory model an image is read into or written from.
struct ImageAreas {
  std::uint32_t* mem = nullptr;
  std::uint32_t trail_stk_btm = 0;  // first word of the directory
  std::uint32_t mem_size = 0;       // first word of the atom hash table
  std::uint32_t atom_area_size = 0;
};

enum class ImageStatus {
  ok,
  does_not_fit,  // the saved positions lie outside this model's areas
  truncated,     // the file ends early
  bad,           // wrong size or trailer
};

// Writes the header, the two blocks and the trailer; false on a write error. `records` are the
// word indices of the atom records in the atom area: their five words are written as words,
// the rest of the atom area (names) as bytes.
bool image_write(std::FILE* fp, const ImageAreas& areas, const ImageHeader& header,
                 std::span<const std::uint32_t> records);

// Reads the header and checks that it fits the areas, then reads both blocks into place and
// checks the trailer. The directory, the clause database and the hash table arrive in host
// order; the atom area arrives as stored, its records still most significant byte first (the
// image check turns them while it walks the trees). Only the words the image covers are
// written; on any status but ok the caller must consider them undefined.
ImageStatus image_read(std::FILE* fp, const ImageAreas& areas, ImageHeader& header);

// Bytes of an image with this header.
std::uint64_t image_file_size(const ImageAreas& areas, const ImageHeader& header);

}  // namespace velquor::prolog
