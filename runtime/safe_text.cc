/*
 * Appends to a caller's buffer through a running length; numbers become digits first and then take
 * the same bounded copy.
 */
#include "runtime/safe_text.h"

namespace velquor::runtime {

SafeText::SafeText(char* buffer, std::size_t size) : buffer_(buffer), capacity_(size) {
  if (capacity_ > 0) buffer_[0] = '\0';
}

SafeText& SafeText::put(const char* text) {
  if (capacity_ == 0 || text == nullptr) return *this;
  while (*text != '\0' && len_ + 1 < capacity_) buffer_[len_++] = *text++;
  buffer_[len_] = '\0';
  return *this;
}

SafeText& SafeText::put(std::int64_t number) {
  char digits[24];
  int n = 0;
  // Negating in unsigned arithmetic stays defined for INT64_MIN, whose magnitude 2^63 fits no
  // int64_t.
  std::uint64_t u =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (number < 0) put("-");
  char text[24];
  int k = 0;
  while (n > 0) text[k++] = digits[--n];
  text[k] = '\0';
  return put(text);
}

}  // namespace velquor::runtime
