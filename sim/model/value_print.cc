/*
 * Turns a value into text in one of four bases, and an undriven terminal into a run of z. Each bit
 * has two planes, x and d: x clear means d is the bit's value, x alone set prints u, both set
 * print ?. print_bits and print_z choose the form by the base letter, and octal and hexadecimal
 * share one digit routine.
 */
#include "sim/model/value_print.h"

#include <cinttypes>
#include <cstdio>

#include "sim/model/value_ops.h"

namespace velquor::model {

namespace {

// Digits of `bits` bits each, most significant first.
std::string print_digits(const VALUE* v, int bits) {
  const int w = v->width;
  // Rounds up, so 7 bits in hexadecimal give (7 + 3) / 4 = 2 digits; width 0 gives an empty
  // string.
  const int n = (w + bits - 1) / bits;
  std::string s(static_cast<std::size_t>(n), '0');
  const std::uint32_t* words = v->words();
  for (int k = 0; k < n; ++k) {
    const int lo = k * bits;
    const std::uint32_t c = bits::chunk(words, v->nwords(), lo);
    const std::uint32_t m = (1u << bits) - 1;
    const std::uint32_t x = plane_x(c) & m, d = plane_d(c) & m;
    char ch;
    // The planes are matched bit by bit, so one bit set in both makes the whole digit ?, ahead of
    // any unknown bit beside it.
    if (x & d) {
      ch = '?';
    } else if (x) {
      ch = 'u';
    } else {
      ch = "0123456789abcdef"[d];
    }
    s[static_cast<std::size_t>(n - 1 - k)] = ch;
  }
  return s;
}

}  // namespace

std::string print_bits_binary(const VALUE* v) {
  std::string s(static_cast<std::size_t>(v->width), '0');
  for (int i = 0; i < v->width; ++i) {
    // x becomes index bit 1 and d index bit 0, so x alone picks entry 2, u, and both pick entry 3.
    s[static_cast<std::size_t>(v->width - 1 - i)] =
        "01u?"[(bits::get(v->words(), i) >> 15) | (bits::get(v->words(), i) & 1)];
  }
  return s;
}

std::string print_bits_octal(const VALUE* v) { return print_digits(v, 3); }
std::string print_bits_hex(const VALUE* v) { return print_digits(v, 4); }

std::string print_bits_decimal(const VALUE* v) {
  std::uint32_t x = 0, d = 0;
  const std::uint32_t* w = v->words();
  if (v->nwords() > 0) {
    x = plane_x(w[0]);
    d = plane_d(w[0]);
  }
  // Each word carries 16 bits of a plane, so the second fills bits 16 to 31; words after it are
  // not looked at.
  if (v->nwords() > 1) {
    x |= static_cast<std::uint32_t>(plane_x(w[1])) << 16;
    d |= static_cast<std::uint32_t>(plane_d(w[1])) << 16;
  }
  if (x != 0) return (x & d) ? "?" : "u";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%" PRIu32, d);
  return buf;
}

std::string print_z_binary(int width) { return std::string(width > 0 ? width : 0, 'z'); }
// Rounds up as print_digits does: width 7 gives (7 + 2) / 3 = 3 letters.
std::string print_z_octal(int width) { return std::string(width > 0 ? (width + 2) / 3 : 0, 'z'); }
std::string print_z_hex(int width) { return std::string(width > 0 ? (width + 3) / 4 : 0, 'z'); }
std::string print_z_decimal() { return "z"; }

std::string print_bits(const VALUE* v, char base) {
  switch (base) {
    case 'B':
    case 'b':
      return print_bits_binary(v);
    case 'D':
    case 'd':
      return print_bits_decimal(v);
    case 'O':
    case 'o':
      return print_bits_octal(v);
    default:
      return print_bits_hex(v);
  }
}

std::string print_z(int width, char base) {
  switch (base) {
    case 'B':
    case 'b':
      return print_z_binary(width);
    case 'D':
    case 'd':
      return print_z_decimal();
    case 'O':
    case 'o':
      return print_z_octal(width);
    default:
      return print_z_hex(width);
  }
}

}  // namespace velquor::model
