/*
 * Builds new strings in allocator blocks and searches existing ones with POSIX regular
 * expressions. The builders measure their inputs, take a block of the exact length through
 * new_string(), which also sets the terminator, and then fill it; a failed allocation comes back
 * as null. The searches share compile(), and each successful compile is paired with a regfree().
 */
#include "runtime/strings.h"

#include <regex.h>

#include <cstring>
#include <string>

#include "runtime/block_alloc.h"

namespace velquor::runtime {
namespace {

char* new_string(std::size_t length) {
  auto* s = static_cast<char*>(mem_alloc(length + 1));
  if (s != nullptr) s[length] = '\0';
  return s;
}

char* from_bytes(const char* bytes, std::size_t length) {
  char* s = new_string(length);
  if (s != nullptr && length != 0) std::memcpy(s, bytes, length);
  return s;
}

// Compiles re case-insensitively (anchored at the start when asked); false when it does not.
bool compile(regex_t* rx, const char* re, bool anchored) {
  if (re == nullptr) return false;
  std::string pattern = anchored ? "^" : "";
  pattern += re;
  return regcomp(rx, pattern.c_str(), REG_ICASE | REG_NOSUB) == 0;
}

// REG_NOSUB yields no match offsets, so the position comes from trying the anchored pattern on one
// suffix after another.
long find(const char* s, const char* re, bool backwards) {
  if (s == nullptr || *s == '\0') return 0;
  regex_t rx;
  if (!compile(&rx, re, true)) return 0;
  const long n = static_cast<long>(std::strlen(s));
  long found = 0;
  for (long k = 0; k < n && found == 0; ++k) {
    // With n = 5, a backward search tries offsets 4, 3, 2, 1, 0, so the first hit is the last
    // position.
    const long i = backwards ? n - 1 - k : k;
    if (regexec(&rx, s + i, 0, nullptr, 0) == 0) found = i + 1;
  }
  regfree(&rx);
  return found;
}

}  // namespace

void str_free(char* s) {
  // The block size is recomputed from the text, so a string must keep its length until it is
  // freed.
  if (s != nullptr) mem_free(s, std::strlen(s) + 1);
}

char* str_cpy(const char* s) { return s == nullptr ? nullptr : from_bytes(s, std::strlen(s)); }

char* str_cat(const char* s1, const char* s2) {
  if (s1 == nullptr) return str_cpy(s2);
  if (s2 == nullptr) return str_cpy(s1);
  const std::size_t n1 = std::strlen(s1), n2 = std::strlen(s2);
  char* s = new_string(n1 + n2);
  if (s == nullptr) return nullptr;
  std::memcpy(s, s1, n1);
  std::memcpy(s + n1, s2, n2);
  return s;
}

char* str_catc(const char* s1, char c, const char* s2) {
  if (s1 == nullptr) s1 = "";
  if (s2 == nullptr) s2 = "";
  const std::size_t n1 = std::strlen(s1), n2 = std::strlen(s2);
  char* s = new_string(n1 + 1 + n2);
  if (s == nullptr) return nullptr;
  std::memcpy(s, s1, n1);
  s[n1] = c;
  std::memcpy(s + n1 + 1, s2, n2);
  return s;
}

char* str_substr(const char* s, long from, long to) {
  if (s == nullptr) return nullptr;
  const long n = static_cast<long>(std::strlen(s));
  if (from == 0) from = 1;
  if (to == 0) to = n;
  const long step = from <= to ? 1 : -1;
  // Past 2^30 characters the request can only be a mistake; refuse it like exhaustion.
  constexpr long kMost = 1L << 30;
  // Bounding both ends before the subtraction below keeps the count from overflowing.
  if (from > kMost || to > kMost || from < -kMost || to < -kMost) return nullptr;
  const long count = (from <= to ? to - from : from - to) + 1;
  char* r = new_string(static_cast<std::size_t>(count));
  if (r == nullptr) return nullptr;
  long pos = from;
  // For "abc", 3 to 1 gives "cba", and 2 to 5 gives "bc" and two blanks.
  for (long i = 0; i < count; ++i, pos += step) r[i] = (pos >= 1 && pos <= n) ? s[pos - 1] : ' ';
  return r;
}

long str_index(const char* s, const char* re) { return find(s, re, false); }
long str_rindex(const char* s, const char* re) { return find(s, re, true); }

int str_match(const char* s, const char* re) {
  regex_t rx;
  if (!compile(&rx, re, false)) return 0;
  // A null s is searched as an empty string, so a pattern that matches nothing at all, such as
  // "x*", still hits.
  const int hit = regexec(&rx, s != nullptr ? s : "", 0, nullptr, 0) == 0;
  regfree(&rx);
  return hit;
}

char* str_ins(const char* s, char c, long pos) {
  if (s == nullptr) s = "";
  const long n = static_cast<long>(std::strlen(s));
  if (pos < 0) pos = n;
  const long head = pos < n ? pos : n;
  const long tail = n - head;
  // For "ab" and pos 4, head is 2 and tail 0: five characters, "ab", two blanks and c. For pos 1,
  // head and tail are both 1 and no blanks are added.
  char* r = new_string(static_cast<std::size_t>((pos > n ? pos : n) + 1));
  if (r == nullptr) return nullptr;
  std::memcpy(r, s, static_cast<std::size_t>(head));
  long at = head;
  for (; at < pos; ++at) r[at] = ' ';
  r[at++] = c;
  std::memcpy(r + at, s + head, static_cast<std::size_t>(tail));
  return r;
}

int one_of_chars(char c, const char* set) {
  // strchr also finds the terminator, so a NUL c has to be excluded first.
  return c != '\0' && set != nullptr && std::strchr(set, c) != nullptr;
}

}  // namespace velquor::runtime
