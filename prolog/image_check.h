// What an image holds beyond its bytes: the atom trees and the clause chains. Saving needs the
// places of the atom records; loading checks every index and handle of the image against the
// areas of the current memory before the engine may follow one, and moves the handles when the
// memory lies elsewhere than when the image was saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prolog/image_file.h"

namespace velquor::prolog {

// The memory an image is saved from or loaded into.
struct ImagePlace {
  ImageAreas areas;
  std::uint32_t mem_offset = 0;     // arena byte offset of word 0 (multiple of 16)
  std::uint32_t goal_stk_btm = 0;   // the global stack, where structure values keep their bases
  std::uint32_t glbal_stk_btm = 0;
  std::uint32_t max_builtins = 115;  // builtin slots a declaration may name
};

// Word indices of the atom records reachable from the hash table, in host order memory.
std::vector<std::uint32_t> image_atom_records(const ImagePlace& place,
                                              std::uint32_t atom_append_posit);

// Checks an image just read by image_read and moves its handles by the distance between the
// saved and the current place of the memory. On success the memory is ready for the engine;
// on failure `why` says what was wrong and the loaded ranges must be discarded.
bool image_check(const ImagePlace& place, const ImageHeader& header, std::string* why);

}  // namespace velquor::prolog
