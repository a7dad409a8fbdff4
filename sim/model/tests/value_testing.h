// Helpers for the value tests: bit vectors written as text and a per-bit model of the states.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sim/model/value.h"

namespace velquor::model::testing {

// States as the test model writes them: 0, 1, 2 unknown, 3 pseudo (x = s >> 1, d = s & 1).
using Bits = std::vector<int>;  // index = bit number

inline Bits from_value(const VALUE* v) {
  Bits b(v->width);
  for (int i = 0; i < v->width; ++i) {
    const std::uint32_t w = v->words()[i >> 4];
    b[i] = static_cast<int>((((w >> (16 + (i & 15))) & 1) << 1) | ((w >> (i & 15)) & 1));
  }
  return b;
}

// Fills a value (reshaped to the width of b).
inline VALUE* to_value(const Bits& b, VALUE* v) {
  v->reshape(static_cast<int>(b.size()));
  for (int i = 0; i < v->nwords(); ++i) v->words()[i] = 0;
  for (int i = 0; i < static_cast<int>(b.size()); ++i) {
    v->words()[i >> 4] |= (static_cast<std::uint32_t>(b[i] >> 1) << (16 + (i & 15))) |
                          (static_cast<std::uint32_t>(b[i] & 1) << (i & 15));
  }
  return v;
}

// Text, most significant bit first: 0 1 u ?.
inline std::string text(const Bits& b) {
  std::string s;
  for (int i = static_cast<int>(b.size()) - 1; i >= 0; --i) s += "01u?"[b[i]];
  return s;
}
inline std::string text(const VALUE* v) { return v == nullptr ? "(null)" : text(from_value(v)); }

inline Bits bits_of(const std::string& s) {
  Bits b(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[s.size() - 1 - i];
    b[i] = c == '1' ? 1 : c == 'u' ? 2 : c == '?' ? 3 : 0;
  }
  return b;
}

// A value of the text's width (allocated; free with value_free).
inline VALUE* V(const std::string& s) {
  VALUE* v = value_alloc(static_cast<int>(s.size()));
  return to_value(bits_of(s), v);
}

// Random states: mostly known, some unknown and pseudo (per-value densities vary).
inline Bits random_bits(std::mt19937& rng, int width) {
  std::uniform_int_distribution<int> pct(0, 99);
  const int unknown = pct(rng) < 40 ? 0 : pct(rng) / 4;
  const int pseudo = pct(rng) < 50 ? 0 : pct(rng) / 5;
  Bits b(width);
  for (int& s : b) {
    const int r = pct(rng);
    s = r < unknown ? 2 : r < unknown + pseudo ? 3 : (pct(rng) & 1);
  }
  return b;
}

// A random integer value with only known bits.
inline Bits known_bits(std::uint64_t v, int width) {
  Bits b(width);
  for (int i = 0; i < width; ++i) b[i] = i < 64 ? static_cast<int>((v >> i) & 1) : 0;
  return b;
}

// A value whose bits are (x,d) pairs from one 32-bit integer each: for selectors.
inline Bits word_bits(std::uint32_t x, std::uint32_t d, int width) {
  Bits b(width);
  for (int i = 0; i < width; ++i) {
    b[i] = i < 32 ? static_cast<int>((((x >> i) & 1) << 1) | ((d >> i) & 1)) : 0;
  }
  return b;
}

}  // namespace velquor::model::testing
