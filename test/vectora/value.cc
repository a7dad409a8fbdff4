/*
 * Works on words whose two halves hold the same bit positions on the two rails, so one bitwise
 * step serves both. The operators loop only up to the top word of the width, while the comparisons
 * read through a mask that turns bits beyond it into '0'. Operands of different widths therefore
 * compare as if zero-extended.
 */
#include "test/vectora/value.h"

#include <algorithm>

namespace velquor::vectora {

char pattern_char(uint32_t w, int i) {
  const bool h = (w >> (16 + i)) & 1u;
  const bool l = (w >> i) & 1u;
  if (h && l) return '1';
  if (!h && !l) return '0';
  return l ? 'u' : 'z';
}

namespace {

int top_word(int width) { return (width - 1) / 16; }

// Width 5 gives 0x1F, and the multiplication copies it to the upper half: 0x001F001F.
uint32_t top_mask(int width) {
  return (0xFFFFu >> (15 - ((width - 1) % 16))) * 0x10001u;
}

uint32_t masked_word(const Vornn& v, int i) {
  if (i > top_word(v.width())) return 0;
  return i == top_word(v.width()) ? v.w[i] & top_mask(v.width()) : v.w[i];
}

}  // namespace

void formal_vornn(int width_m1, Vornn& v) {
  v.width_m1 = std::clamp(width_m1, 0, 255);
  const int top = top_word(v.width());
  v.w[top] |= ~top_mask(v.width());
}

void not_vornn(Vornn& v) {
  for (int i = 0; i <= top_word(v.width()); ++i) v.w[i] = ~v.w[i];
}

void and_vornn(Vornn& a, const Vornn& b) {
  const int width = std::min(a.width(), b.width());
  for (int i = 0; i <= top_word(width); ++i) a.w[i] &= b.w[i];
  a.width_m1 = width - 1;
}

void or_vornn(Vornn& a, const Vornn& b) {
  const int width = std::min(a.width(), b.width());
  for (int i = 0; i <= top_word(width); ++i) a.w[i] |= b.w[i];
  a.width_m1 = width - 1;
}

int cmp_vornn(const Vornn& a, const Vornn& b) {
  const int top = std::max(top_word(a.width()), top_word(b.width()));
  for (int i = top; i >= 0; --i) {
    const uint32_t l = masked_word(a, i);
    const uint32_t r = masked_word(b, i);
    if (l == r) continue;
    // An unknown bit counts as 0 in the minimum and 1 in the maximum: '1u' spans 2 to 3, so
    // against '10' its minimum equals the other's maximum and the result is 1.
    const uint32_t lmin = rail_high(l) & rail_low(l);
    const uint32_t lmax = rail_high(l) | rail_low(l);
    const uint32_t rmin = rail_high(r) & rail_low(r);
    const uint32_t rmax = rail_high(r) | rail_low(r);
    if (lmin > rmax) return 2;
    if (lmin == rmax) return 1;
    if (lmax < rmin) return -2;
    if (lmax == rmin) return -1;
    return 9;
  }
  return 0;
}

int cpz_vornn(const Vornn& a, const Vornn& b) {
  const int top = std::max(top_word(a.width()), top_word(b.width()));
  for (int i = top; i >= 0; --i) {
    const uint32_t l = masked_word(a, i);
    const uint32_t r = masked_word(b, i);
    // Unknown bits of b match anything, so operand order matters: a '10' against b '1u' gives 0,
    // swapped it gives 9.
    const uint32_t r_known = ~(rail_high(r) ^ rail_low(r)) & 0xFFFFu;
    const uint32_t l_unknown = rail_high(l) ^ rail_low(l);
    const uint32_t differs = rail_high(l) ^ rail_high(r);
    if (r_known & (l_unknown | differs)) return 9;
  }
  return 0;
}

}  // namespace velquor::vectora
