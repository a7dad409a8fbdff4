/*
 * Converts command-argument text to a 32-bit number held in one static slot, so a caller must copy
 * the result before converting another text.
 */
#include "sim/kernel/literals.h"

namespace velquor::kernel {

const uint32_t* get_int(const char* text) {
  static uint32_t value;
  if (text == nullptr || *text == '\0') return nullptr;
  unsigned base = 10;
  switch (*text) {
    case 'B': base = 2; ++text; break;
    case 'O': base = 8; ++text; break;
    case 'X': base = 16; ++text; break;
    case 'D': base = 10; ++text; break;
    default: break;
  }
  uint64_t v = 0;
  for (; *text != '\0'; ++text) {
    const char c = *text;
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else
      return nullptr;
    // Without a base letter "1f" fails here at f, since 15 is not below 10; "X1f" gives 31.
    if (d >= base) return nullptr;
    v = v * base + d;
    if (v > UINT32_MAX) return nullptr;
  }
  value = static_cast<uint32_t>(v);
  return &value;
}

}  // namespace velquor::kernel
