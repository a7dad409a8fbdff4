// Two-rail values: one 32-bit word holds one signal for sixteen patterns. Pattern i uses bit i
// of the low half L and bit i of the high half H: (H,L) = (0,0) '0', (1,1) '1', (0,1) 'u',
// (1,0) 'z'. Multi-bit numbers of the command language (`Vornn`) pack sixteen bits per word the
// same way, word 0 holding bits 0-15.
#pragma once

#include <cstdint>

namespace velquor::vectora {

inline constexpr uint32_t kAllZero = 0x00000000u;
inline constexpr uint32_t kAllOne = 0xFFFFFFFFu;
inline constexpr uint32_t kAllUnknown = 0x0000FFFFu;

inline constexpr uint32_t rail_high(uint32_t w) { return w >> 16; }
inline constexpr uint32_t rail_low(uint32_t w) { return w & 0xFFFFu; }
inline constexpr uint32_t rails(uint32_t high, uint32_t low) {
  return ((high & 0xFFFFu) << 16) | (low & 0xFFFFu);
}
// '0' and '1' swap; 'u' and 'z' stay.
inline constexpr uint32_t invert(uint32_t w) { return rails(~rail_low(w), ~rail_high(w)); }

// The character of pattern i: '0', '1', 'u' or 'z'.
char pattern_char(uint32_t w, int i);

// A multi-bit value of up to 256 bits.
struct Vornn {
  static constexpr int kWords = 16;
  int width_m1 = 0;  // width - 1
  uint32_t w[kWords] = {};

  int width() const { return width_m1 + 1; }
};

// Sets the width; the bits above the top bit of the top word become '1' on both rails.
void formal_vornn(int width_m1, Vornn& v);
// Every bit inverted on both rails ('0'/'1' swap, 'u'/'z' swap).
void not_vornn(Vornn& v);
// a := a AND b (OR b) rail by rail; a keeps the smaller width.
void and_vornn(Vornn& a, const Vornn& b);
void or_vornn(Vornn& a, const Vornn& b);
// Magnitude comparison: 2 (a > b surely), 1, 0 (equal), -1, -2, or 9 (undecided).
int cmp_vornn(const Vornn& a, const Vornn& b);
// Difference test: 9 when some known bit of b differs from a's bit there (or a's is unknown).
int cpz_vornn(const Vornn& a, const Vornn& b);

}  // namespace velquor::vectora
