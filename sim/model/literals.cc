/*
 * Turns literal text into numbers and VALUE records. The integer reader makes one pass over the
 * text, while the bit string reader first splits it into segments, then settles every width, and
 * only then expands the digits into per-bit states and packs them into words. Segments are written
 * from the top bit down, though the bits inside each are built lowest first. Printed values are
 * rewritten to the plain form and go through the same reader.
 */
#include "sim/model/literals.h"

#include <cstring>
#include <string>
#include <vector>

namespace velquor::model {

namespace {

// Gives -1 also for a digit too large for the base: '8' is 8 in base 10 but -1 in base 8. Upper
// case letters never count, which keeps B and D free as base letters.
int digit_value(char c, int base) {
  int v;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  } else {
    return -1;
  }
  return v < base ? v : -1;
}

bool is_base_letter(char c) { return c == 'B' || c == 'O' || c == 'X' || c == 'D'; }

int bits_per_digit(char base) { return base == 'B' ? 1 : base == 'O' ? 3 : 4; }

// Per-bit states of a digit, lowest bit first: 0, 1, 2 unknown, 3 pseudo.
void digit_bits(char c, char base, std::vector<int>& out) {
  const int n = bits_per_digit(base);
  if (c == 'u' || c == '?') {
    for (int i = 0; i < n; ++i) out.push_back(c == 'u' ? 2 : 3);
    return;
  }
  const int v = digit_value(c, base == 'B' ? 2 : base == 'O' ? 8 : 16);
  for (int i = 0; i < n; ++i) out.push_back((v >> i) & 1);
}

struct Segment {
  char base = 'B';
  long width = -1;        // -1 when not given
  std::string digits;     // accepted digits in order
  int repeat_at = -1;     // index in digits of the repeated digit, when a "*" follows it
  bool negative = false;  // D: a leading minus sign
};

// Bits of one segment, lowest first, exactly `width` of them.
std::vector<int> segment_bits(const Segment& s, long width) {
  std::vector<int> bits;
  if (s.base == 'D') {
    std::uint32_t n = 0;
    for (char c : s.digits) n = n * 10u + static_cast<std::uint32_t>(c - '0');
    // Unsigned wrap gives two's complement: 1 becomes 0xFFFFFFFF, and bit 31 then fills any width
    // above 32.
    if (s.negative) n = 0u - n;
    const int sign = static_cast<int>(n >> 31);
    for (long i = 0; i < width; ++i) bits.push_back(i < 32 ? static_cast<int>((n >> i) & 1) : sign);
    return bits;
  }
  auto digits_bits = [&](std::size_t from, std::size_t to) {
    std::vector<int> b;
    for (std::size_t k = to; k > from; --k) digit_bits(s.digits[k - 1], s.base, b);
    return b;  // lowest first: the last digit lowest
  };
  // Without a given width there is no gap to fill, so the repeat mark has no effect: B01* is just
  // 01.
  if (s.repeat_at < 0 || s.width < 0) {
    bits = digits_bits(0, s.digits.size());
  } else {
    const std::vector<int> low = digits_bits(s.repeat_at + 1, s.digits.size());
    const std::vector<int> top = digits_bits(0, s.repeat_at);
    std::vector<int> pattern;
    digit_bits(s.digits[s.repeat_at], s.base, pattern);
    // For X%16%1*2 the digit after the repeated one takes 4 bits, leaving a gap of 12, so 1 is
    // laid down three times and the result is 1112. A gap of zero or less drops the repeated
    // digit.
    const long gap = width - static_cast<long>(low.size()) - static_cast<long>(top.size());
    bits = low;
    for (long i = 0; i < gap; ++i) bits.push_back(pattern[i % pattern.size()]);
    bits.insert(bits.end(), top.begin(), top.end());
  }
  bits.resize(width, 0);  // zero above, or the top digits that do not fit dropped
  return bits;
}

}  // namespace

const std::uint32_t* get_int_real(const char* text) {
  static std::uint32_t result;
  if (text == nullptr || *text == '\0') return nullptr;
  int base = 10;
  const char* p = text;
  switch (*p) {
    case 'B':
      base = 2, ++p;
      break;
    case 'O':
      base = 8, ++p;
      break;
    case 'X':
      base = 16, ++p;
      break;
    case 'D':
      base = 10, ++p;
      break;
    default:
      break;
  }
  std::uint64_t v = 0;
  for (; *p != '\0'; ++p) {
    const int d = digit_value(*p, base);
    if (d < 0) return nullptr;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Tested after every digit, so v is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits.
    if (v > 0xFFFFFFFFull) return nullptr;
  }
  result = static_cast<std::uint32_t>(v);
  return &result;
}

VALUE* get_bits_real(const char* text) {
  if (text == nullptr) return nullptr;
  std::vector<Segment> segments;
  const char* p = text;
  while (*p != '\0') {
    Segment s;
    // Only the first segment can lack its letter: the others start where a letter ends the last.
    if (is_base_letter(*p)) s.base = *p++;
    if (*p == '%') {
      ++p;
      long w = 0;
      const char* start = p;
      while (*p >= '0' && *p <= '9') {
        w = w * 10 + (*p++ - '0');
        // Stops long digit runs before w can overflow.
        if (w > kValueMaxWidth) return nullptr;
      }
      if (p == start || *p != '%') return nullptr;
      ++p;
      s.width = w;
    }
    // Characters that are no digit of the base are skipped: B01_10 reads as 0110.
    for (; *p != '\0' && !is_base_letter(*p); ++p) {
      const char c = *p;
      if (s.base == 'D') {
        if (c >= '0' && c <= '9') {
          s.digits += c;
        } else if (c == '-' && s.digits.empty()) {
          s.negative = true;
        }
        continue;
      }
      if (c == '*') {
        if (s.repeat_at < 0 && !s.digits.empty())
          s.repeat_at = static_cast<int>(s.digits.size()) - 1;
        continue;
      }
      if (c == 'u' || c == '?' || digit_value(c, s.base == 'B' ? 2 : s.base == 'O' ? 8 : 16) >= 0) {
        s.digits += c;
      }
    }
    if (s.digits.empty()) return nullptr;
    segments.push_back(std::move(s));
  }
  long total = 0;
  std::vector<long> widths;
  for (const Segment& s : segments) {
    const long w = s.width >= 0    ? s.width
                   : s.base == 'D' ? 32
                                   : static_cast<long>(s.digits.size()) * bits_per_digit(s.base);
    widths.push_back(w);
    total += w;
    if (total > kValueMaxWidth) return nullptr;
  }
  VALUE* v = value_alloc(static_cast<int>(total));
  std::uint32_t* w = v->words();
  // The bits are ORed in below, so the words must start at zero.
  for (int i = 0; i < v->nwords(); ++i) w[i] = 0;
  long pos = total;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    pos -= widths[k];
    const std::vector<int> bits = segment_bits(segments[k], widths[k]);
    for (long i = 0; i < widths[k]; ++i) {
      const long at = pos + i;
      const std::uint32_t s = static_cast<std::uint32_t>(bits[i]);
      // A word holds 16 bits, the high bit of each state in the upper half and the low bit in the
      // lower. Unknown (2) at position 35 goes to word 2, offset 3, and sets bit 19 there.
      w[at >> 4] |= (((s >> 1) << 16) | (s & 1)) << (at & 15);
    }
  }
  return v;
}

VALUE* get_bits_printed(const char* text) {
  // The zero test is needed because strchr also finds the terminator of its string.
  if (text == nullptr || text[0] != '%' || text[1] == 0 || std::strchr("BOXD", text[1]) == nullptr)
    return get_bits_real(text);
  const char* p = text + 2;
  while (*p >= '0' && *p <= '9') ++p;
  if (p > text + 2 && *p == '%') {
    // %B4%0101 becomes B%4%0101.
    const std::string with_width =
        std::string(1, text[1]) + "%" + std::string(text + 2, p) + "%" + (p + 1);
    return get_bits_real(with_width.c_str());
  }
  return get_bits_real(text + 1);
}

}  // namespace velquor::model
