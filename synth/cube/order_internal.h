// Helpers shared by the cover algorithms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth/cube/cube.h"

namespace velquor::cube {

// Number of cubes of the cover with each position set.
std::vector<int> position_counts(Obj cover);
// Part numbers sorted by count (stable: equal counts keep the lower part first).
std::vector<int> parts_by_count(const std::vector<int>& count, bool ascending);
// ORs `len` bits of src from bit `spos` into dst from bit `dpos` (bit 0 is the MSB of word 0).
void copy_bits(std::uint32_t* dst, int dpos, const std::uint32_t* src, int spos, int len);
// Indices of n keys of kw words, sorted so that a key with a set bit before another comes
// first (stable).
std::vector<std::size_t> sort_by_keys(const std::vector<std::uint32_t>& keys, std::size_t n,
                                      std::size_t kw);

// dsj_cover visiting every piece at every cut, as its index lets it skip those that miss the
// cube: the same result, slower; kept to check the index against.
Obj dsj_cover_scanning(Obj R, Obj C);
// expand and its final form with every scan visiting every later cube, as the index of a long
// chain lets them skip those no scan acts on: the same results, slower; kept to check the
// index against.
Obj expand_scanning(Obj F, Obj R);
Obj expand_last_exp_red_scanning(Obj F, Obj R);

// A cube's words as a scratch block outside the library's objects.
struct Scratch {
  std::vector<std::uint32_t> v;
  Scratch() : v(static_cast<std::size_t>(Cube_words) + 1, 0) {}
  std::uint32_t* operator*() { return v.data(); }
};

}  // namespace velquor::cube
