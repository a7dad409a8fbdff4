// Cubes over the process's part table, and the operations on cubes, parts and covers.
//
// A part table gives the number of parts (variables) and the positions (values) of each; a
// cube holds one bit per position, position 0 in the most significant bit of its first word.
// There is one part table per process at a time; cubes carry no size of their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "synth/cube/objects.h"

namespace velquor::cube {

// The part table.
extern std::int32_t Nof_parts;
extern std::vector<std::int32_t> Part_sizes;
extern std::vector<std::int32_t> Part_starts;
extern std::int32_t Nof_positions;
extern std::int32_t Cube_size;  // bytes: 4 + 4 x words
extern std::int32_t Cube_words;

// Where a part lies in the words of a cube: words w0..w1, first and last word masks.
struct PartSpan {
  std::int32_t w0, w1;
  std::uint32_t m0, m1;
};
extern std::vector<PartSpan> Part_spans;
// Number of leading parts of two positions: they lie as aligned bit pairs in the first words,
// so whole words of them are tested at once.
extern std::int32_t Binary_parts;

extern const std::uint32_t UMLP_tbl[32];
extern const std::uint32_t UPLM_tbl[32];

// Builds the part table from the sizes (each at least 1).
void set_part_table(const std::vector<std::int32_t>& sizes);
void free_part_table();

// Shared globals of the drivers; each holds one reference to its object.
extern Obj Cube_null, Cube_univ, Universe;
extern Obj F_cover, DC_cover, FB_cover, Alt_cover;
extern Obj F_tail, DC_tail, FB_tail;  // not counted as references

inline std::uint32_t* words(Obj c) { return reinterpret_cast<std::uint32_t*>(at<Header>(c) + 1); }

// Cubes (count 0, type 3).
Obj cube_alloc();
Obj cube_zero();
Obj cube_one();
Obj cube_cpy(Obj c);
void cube_free(Obj c);
int cube_inq_number();
int cube_inq_max();

void cube_and(Obj a, Obj b, Obj r);
void cube_or(Obj a, Obj b, Obj r);
void cube_sharp(Obj a, Obj b, Obj r);
void cube_differ(Obj a, Obj b, Obj r);
void cube_inv(Obj a, Obj r);
int cube_is_null(Obj c);
int cube_is_zero(Obj c);
bool cube_is_covered(Obj a, Obj b);

bool part_is_zero(int i, Obj c);
bool part_is_dont_care(int i, Obj c);
void part_replace(int i, Obj src, Obj dst);
void part_or(int i, Obj src, Obj dst);
void part_clr(int i, Obj c);
int posit_get(Obj c, int i, int j);
void posit_set(Obj c, int i, int j);
void posit_clr(Obj c, int i, int j);

int cover_nof_cubes(Obj cover);
Obj cover_copy(Obj cover);
// Last cell of a non-empty cover.
Obj cover_last(Obj cover);

// Packing of a cube's parts (no caller in the system; kept for completeness).
std::vector<std::uint32_t> part_pickup(Obj c, Obj mask, int n, const int* index);
Obj part_join(const std::vector<std::uint32_t>& packed, Obj mask, int n, const int* index);

// Word-level helpers on raw cube words, for the algorithms.
namespace raw {
// The bits of the part spanning s in word w of a cube (w within the part's words).
inline std::uint32_t part_word_mask(const PartSpan& s, int w) {
  std::uint32_t m = 0xFFFFFFFFu;
  if (w == s.w0) m &= s.m0;
  if (w == s.w1) m &= s.m1;
  return m;
}
// The bits of part i in word w of a cube.
inline std::uint32_t part_word_mask(int i, int w) { return part_word_mask(Part_spans[i], w); }
inline bool part_zero(const std::uint32_t* v, int i) {
  const PartSpan& s = Part_spans[i];
  if (s.w0 == s.w1) return (v[s.w0] & s.m0 & s.m1) == 0;
  if (v[s.w0] & s.m0) return false;
  for (int w = s.w0 + 1; w < s.w1; ++w)
    if (v[w]) return false;
  return (v[s.w1] & s.m1) == 0;
}
// Part i of a AND b is zero.
inline bool and_part_zero(const std::uint32_t* a, const std::uint32_t* b, int i) {
  const PartSpan& s = Part_spans[i];
  if (s.w0 == s.w1) return (a[s.w0] & b[s.w0] & s.m0 & s.m1) == 0;
  if (a[s.w0] & b[s.w0] & s.m0) return false;
  for (int w = s.w0 + 1; w < s.w1; ++w)
    if (a[w] & b[w]) return false;
  return (a[s.w1] & b[s.w1] & s.m1) == 0;
}
// Part i of a AND NOT b is zero.
inline bool sharp_part_zero(const std::uint32_t* a, const std::uint32_t* b, int i) {
  const PartSpan& s = Part_spans[i];
  if (s.w0 == s.w1) return (a[s.w0] & ~b[s.w0] & s.m0 & s.m1) == 0;
  if (a[s.w0] & ~b[s.w0] & s.m0) return false;
  for (int w = s.w0 + 1; w < s.w1; ++w)
    if (a[w] & ~b[w]) return false;
  return (a[s.w1] & ~b[s.w1] & s.m1) == 0;
}
inline void part_copy(const std::uint32_t* src, std::uint32_t* dst, int i) {
  const PartSpan& s = Part_spans[i];
  if (s.w0 == s.w1) {
    const std::uint32_t m = s.m0 & s.m1;
    dst[s.w0] = (dst[s.w0] & ~m) | (src[s.w0] & m);
    return;
  }
  dst[s.w0] = (dst[s.w0] & ~s.m0) | (src[s.w0] & s.m0);
  for (int w = s.w0 + 1; w < s.w1; ++w) dst[w] = src[w];
  dst[s.w1] = (dst[s.w1] & ~s.m1) | (src[s.w1] & s.m1);
}
inline int bit_count(std::uint32_t x) {
#if defined(__POPCNT__)
  return __builtin_popcount(x);
#else
  // Most masks counted here hold at most one bit: a part in which two cubes miss each other.
  if ((x & (x - 1)) == 0) return x != 0 ? 1 : 0;
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  return static_cast<int>((((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
#endif
}

// Number of parts in which v has a bit set (want_set) or none (!want_set); `which` gets one
// such part (the last of them).
inline int count_parts(const std::uint32_t* v, bool want_set, int* which, int cap = 1 << 30) {
  int n = 0;
  const int pairs_words = (2 * Binary_parts + 31) / 32;
  for (int w = 0; w < pairs_words; ++w) {
    const int left = Binary_parts - 16 * w;
    const std::uint32_t valid = left >= 16 ? 0xAAAAAAAAu : (0xAAAAAAAAu & ~(0xFFFFFFFFu >> (2 * left)));
    const std::uint32_t set = (v[w] | (v[w] << 1)) & valid;
    const std::uint32_t hit = want_set ? set : (~set & valid);
    if (hit) {
      n += bit_count(hit);
      *which = 16 * w + (31 - __builtin_ctz(hit)) / 2;
      if (n >= cap) return n;
    }
  }
  for (int i = Binary_parts; i < Nof_parts; ++i)
    if (part_zero(v, i) != want_set) {
      ++n;
      *which = i;
      if (n >= cap) return n;
    }
  return n;
}
inline int nonzero_parts(const std::uint32_t* v, int* which) { return count_parts(v, true, which); }
// Whether exactly one part of v is not empty (then *which names it); stops at the second.
inline bool one_nonzero_part(const std::uint32_t* v, int* which) { return count_parts(v, true, which, 2) == 1; }
inline bool all_zero(const std::uint32_t* v) {
  for (int w = 0; w < Cube_words; ++w)
    if (v[w]) return false;
  return true;
}
inline bool covered(const std::uint32_t* a, const std::uint32_t* b) {
  for (int w = 0; w < Cube_words; ++w)
    if (a[w] & ~b[w]) return false;
  return true;
}
inline bool is_null(const std::uint32_t* v) {
  const int pairs_words = (2 * Binary_parts + 31) / 32;
  for (int w = 0; w < pairs_words; ++w) {
    const int left = Binary_parts - 16 * w;
    const std::uint32_t valid = left >= 16 ? 0xAAAAAAAAu : (0xAAAAAAAAu & ~(0xFFFFFFFFu >> (2 * left)));
    if (~(v[w] | (v[w] << 1)) & valid) return true;
  }
  for (int i = Binary_parts; i < Nof_parts; ++i)
    if (part_zero(v, i)) return true;
  return false;
}
}  // namespace raw

}  // namespace velquor::cube
