/*
 * Holds the process-wide part table and the operations on cubes, parts and covers that depend on
 * it. set_part_table derives the starts, word spans, masks and cube size that the other functions
 * read, so it has to run before the first cube is made, and cubes do not outlive a change of
 * sizes. Whole-cube operations loop over words, while part operations mask the first and last word
 * of a span. Bits past the last position are kept zero, which lets whole words be compared.
 */
#include "synth/cube/cube.h"

#include <cstring>

namespace velquor::cube {

std::int32_t Nof_parts = 0;
std::vector<std::int32_t> Part_sizes;
std::vector<std::int32_t> Part_starts;
std::int32_t Nof_positions = 0;
std::int32_t Cube_size = 4;
std::int32_t Cube_words = 0;
std::vector<PartSpan> Part_spans;
std::int32_t Binary_parts = 0;

Obj Cube_null = 0, Cube_univ = 0, Universe = 0;
Obj F_cover = 0, DC_cover = 0, FB_cover = 0, Alt_cover = 0;
Obj F_tail = 0, DC_tail = 0, FB_tail = 0;

namespace {
// umlp(k) keeps position k and those after it in a word, uplm(k) keeps position k and those before
// it. For k = 3 they are 0x1FFFFFFF and 0xF0000000, and their AND is position 3 alone.
constexpr std::uint32_t umlp(int k) { return 0xFFFFFFFFu >> k; }
// k = 31 is set apart because a shift by 32 is undefined.
constexpr std::uint32_t uplm(int k) { return k == 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (k + 1)); }
}  // namespace

const std::uint32_t UMLP_tbl[32] = {
    umlp(0),  umlp(1),  umlp(2),  umlp(3),  umlp(4),  umlp(5),  umlp(6),  umlp(7),
    umlp(8),  umlp(9),  umlp(10), umlp(11), umlp(12), umlp(13), umlp(14), umlp(15),
    umlp(16), umlp(17), umlp(18), umlp(19), umlp(20), umlp(21), umlp(22), umlp(23),
    umlp(24), umlp(25), umlp(26), umlp(27), umlp(28), umlp(29), umlp(30), umlp(31)};
const std::uint32_t UPLM_tbl[32] = {
    uplm(0),  uplm(1),  uplm(2),  uplm(3),  uplm(4),  uplm(5),  uplm(6),  uplm(7),
    uplm(8),  uplm(9),  uplm(10), uplm(11), uplm(12), uplm(13), uplm(14), uplm(15),
    uplm(16), uplm(17), uplm(18), uplm(19), uplm(20), uplm(21), uplm(22), uplm(23),
    uplm(24), uplm(25), uplm(26), uplm(27), uplm(28), uplm(29), uplm(30), uplm(31)};

void set_part_table(const std::vector<std::int32_t>& sizes) {
  Nof_parts = static_cast<std::int32_t>(sizes.size());
  Part_sizes = sizes;
  Part_starts.assign(sizes.size(), 0);
  Part_spans.assign(sizes.size(), PartSpan{});
  std::int32_t pos = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Part_starts[i] = pos;
    const std::int32_t s = pos;
    const std::int32_t e = pos + sizes[i] - 1;
    // With sizes 30 and 4 the second part covers positions 30 to 33: words 0 to 1, first mask
    // 0x00000003, last mask 0xC0000000. When both ends fall in one word, the part is the AND of
    // the two masks.
    Part_spans[i] = {s / 32, e / 32, UMLP_tbl[s % 32], UPLM_tbl[e % 32]};
    pos += sizes[i];
  }
  Nof_positions = pos;
  // Counting stops at the first part of another size, so sizes 2 2 3 2 give 2.
  Binary_parts = 0;
  while (Binary_parts < Nof_parts && sizes[static_cast<std::size_t>(Binary_parts)] == 2) ++Binary_parts;
  // Rounds up: 34 positions take 2 words and a cube then has 12 bytes.
  Cube_words = (pos + 31) / 32;
  Cube_size = 4 + 4 * Cube_words;
}

// Returns to the state at program start. Cubes must be freed before this, since cube_free takes
// their size from the table.
void free_part_table() {
  Nof_parts = 0;
  Part_sizes.clear();
  Part_starts.clear();
  Part_spans.clear();
  Binary_parts = 0;
  Nof_positions = 0;
  Cube_words = 0;
  Cube_size = 4;
}

// Sets the header only; the words are left for the caller to fill.
Obj cube_alloc() {
  Obj c = obj_alloc(static_cast<std::uint32_t>(Cube_size));
  *hdr(c) = {kCube, 0};
  count_up(g_counters.cubes, g_counters.cubes_peak);
  return c;
}

Obj cube_zero() {
  Obj c = cube_alloc();
  std::memset(words(c), 0, 4 * static_cast<std::size_t>(Cube_words));
  return c;
}

Obj cube_one() {
  Obj c = cube_alloc();
  std::uint32_t* w = words(c);
  for (int i = 0; i < Cube_words; ++i) w[i] = 0xFFFFFFFFu;
  // Clears the bits past the last position: with 34 positions the last word becomes 0xC0000000. A
  // multiple of 32 fills its last word and needs no trimming.
  if (Nof_positions % 32 != 0) w[Cube_words - 1] = UPLM_tbl[Nof_positions % 32 - 1];
  return c;
}

Obj cube_cpy(Obj src) {
  Obj c = cube_alloc();
  std::memcpy(words(c), words(src), 4 * static_cast<std::size_t>(Cube_words));
  return c;
}

// Gives back Cube_size bytes, so the table must have the same cube size as when the cube was
// allocated.
void cube_free(Obj c) {
  obj_release(c, static_cast<std::uint32_t>(Cube_size));
  count_down(g_counters.cubes, g_counters.cubes_peak);
}

int cube_inq_number() { return g_counters.cubes; }
int cube_inq_max() { return g_counters.cubes_peak; }

// r may be a or b here and in the three operations below, because each word is read before it is
// written.
void cube_and(Obj a, Obj b, Obj r) {
  const std::uint32_t *x = words(a), *y = words(b);
  std::uint32_t* z = words(r);
  for (int i = 0; i < Cube_words; ++i) z[i] = x[i] & y[i];
}
void cube_or(Obj a, Obj b, Obj r) {
  const std::uint32_t *x = words(a), *y = words(b);
  std::uint32_t* z = words(r);
  for (int i = 0; i < Cube_words; ++i) z[i] = x[i] | y[i];
}
void cube_sharp(Obj a, Obj b, Obj r) {
  const std::uint32_t *x = words(a), *y = words(b);
  std::uint32_t* z = words(r);
  for (int i = 0; i < Cube_words; ++i) z[i] = x[i] & ~y[i];
}
void cube_differ(Obj a, Obj b, Obj r) {
  const std::uint32_t *x = words(a), *y = words(b);
  std::uint32_t* z = words(r);
  for (int i = 0; i < Cube_words; ++i) z[i] = x[i] ^ y[i];
}
void cube_inv(Obj a, Obj r) {
  const std::uint32_t* x = words(a);
  std::uint32_t* z = words(r);
  for (int i = 0; i < Cube_words; ++i) z[i] = ~x[i];
  // Inverting turns the unused zero bits into ones; left set, they would make all_zero and covered
  // answer wrongly.
  if (Nof_positions % 32 != 0) z[Cube_words - 1] &= UPLM_tbl[Nof_positions % 32 - 1];
}

// Null means that at least one part is empty, zero that no position is set at all: with two parts
// of two, 10 00 is null but not zero.
int cube_is_null(Obj c) { return raw::is_null(words(c)) ? 1 : 0; }
int cube_is_zero(Obj c) { return raw::all_zero(words(c)) ? 1 : 0; }
bool cube_is_covered(Obj a, Obj b) { return raw::covered(words(a), words(b)); }

bool part_is_zero(int i, Obj c) { return raw::part_zero(words(c), i); }

// True when every position of the part is set, so the part restricts nothing.
bool part_is_dont_care(int i, Obj c) {
  const PartSpan& s = Part_spans[i];
  const std::uint32_t* v = words(c);
  // For a part at positions 2 and 3 the masks 0x3FFFFFFF and 0xF0000000 meet in 0x30000000, and
  // both of those bits must be set.
  if (s.w0 == s.w1) return (v[s.w0] & s.m0 & s.m1) == (s.m0 & s.m1);
  if ((v[s.w0] & s.m0) != s.m0) return false;
  for (int w = s.w0 + 1; w < s.w1; ++w)
    if (v[w] != 0xFFFFFFFFu) return false;
  return (v[s.w1] & s.m1) == s.m1;
}

void part_replace(int i, Obj src, Obj dst) { raw::part_copy(words(src), words(dst), i); }

void part_or(int i, Obj src, Obj dst) {
  const PartSpan& s = Part_spans[i];
  const std::uint32_t* a = words(src);
  std::uint32_t* d = words(dst);
  if (s.w0 == s.w1) {
    d[s.w0] |= a[s.w0] & s.m0 & s.m1;
    return;
  }
  d[s.w0] |= a[s.w0] & s.m0;
  // Words strictly inside the span belong to this part alone and need no mask.
  for (int w = s.w0 + 1; w < s.w1; ++w) d[w] |= a[w];
  d[s.w1] |= a[s.w1] & s.m1;
}

void part_clr(int i, Obj c) {
  const PartSpan& s = Part_spans[i];
  std::uint32_t* d = words(c);
  if (s.w0 == s.w1) {
    d[s.w0] &= ~(s.m0 & s.m1);
    return;
  }
  d[s.w0] &= ~s.m0;
  for (int w = s.w0 + 1; w < s.w1; ++w) d[w] = 0;
  d[s.w1] &= ~s.m1;
}

// j counts within part i and is not checked: a j past the part's size reaches into the next part.
int posit_get(Obj c, int i, int j) {
  const int p = Part_starts[i] + j;
  return (words(c)[p / 32] >> (31 - p % 32)) & 1u;
}
void posit_set(Obj c, int i, int j) {
  const int p = Part_starts[i] + j;
  words(c)[p / 32] |= 0x80000000u >> (p % 32);
}
void posit_clr(Obj c, int i, int j) {
  const int p = Part_starts[i] + j;
  words(c)[p / 32] &= ~(0x80000000u >> (p % 32));
}

int cover_nof_cubes(Obj cover) {
  int n = 0;
  for (Obj c = cover; c != 0; c = cdr(c)) ++n;
  return n;
}

// Copies the cubes too, so changing the copy leaves the original alone. Each new cell goes in
// front, which reverses the order: a b c comes back as c b a.
Obj cover_copy(Obj cover) {
  Obj result = 0;
  for (Obj c = cover; c != 0; c = cdr(c)) {
    Obj next = cons(cube_cpy(car(c)), result);
    result = next;
  }
  // Each cons raised the count of the cell behind it; the chain holds those references.
  return result;
}

// Walks the whole list; an empty cover gives null.
Obj cover_last(Obj cover) {
  Obj c = cover;
  while (c != 0 && cdr(c) != 0) c = cdr(c);
  return c;
}

namespace {
bool packed_bit(const std::vector<std::uint32_t>& v, int k) { return (v[k / 32] >> (31 - k % 32)) & 1u; }
void set_packed(std::vector<std::uint32_t>& v, int k) { v[k / 32] |= 0x80000000u >> (k % 32); }
}  // namespace

// Packs, without gaps, the parts before the last that `mask` does not hold full, then the n
// positions of the last part listed in `index`. With sizes 2 2 3, mask 10 11 111, index 0 and 2,
// the cube 01 11 101 packs to 0111.
std::vector<std::uint32_t> part_pickup(Obj c, Obj mask, int n, const int* index) {
  // Room for all positions plus n is more than k can reach, whatever the mask leaves out.
  std::vector<std::uint32_t> v((Nof_positions + n + 31) / 32 + 1, 0);
  int k = 0;
  for (int i = 0; i + 1 < Nof_parts; ++i) {
    if (part_is_dont_care(i, mask)) continue;
    for (int j = 0; j < Part_sizes[i]; ++j, ++k)
      if (posit_get(c, i, j)) set_packed(v, k);
  }
  for (int m = 0; m < n; ++m, ++k)
    if (posit_get(c, Nof_parts - 1, index[m])) set_packed(v, k);
  return v;
}

// Undoes part_pickup and needs the same mask, n and index, since the packed bits do not tell where
// they came from. Parts skipped by the mask come back full.
Obj part_join(const std::vector<std::uint32_t>& packed, Obj mask, int n, const int* index) {
  Obj c = cube_one();
  int k = 0;
  for (int i = 0; i + 1 < Nof_parts; ++i) {
    if (part_is_dont_care(i, mask)) continue;
    for (int j = 0; j < Part_sizes[i]; ++j, ++k)
      if (!packed_bit(packed, k)) posit_clr(c, i, j);
  }
  if (Nof_parts > 0) {
    // The last part starts empty, so positions not listed in `index` come back as 0 even if the
    // packed cube had them set.
    part_clr(Nof_parts - 1, c);
    for (int m = 0; m < n; ++m, ++k)
      if (packed_bit(packed, k)) posit_set(c, Nof_parts - 1, index[m]);
  }
  return c;
}

}  // namespace velquor::cube
