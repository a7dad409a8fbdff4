/*
 * Turns integers and strings into length-checked byte sequences on a stdio stream and back,
 * building each word by shifts so host byte order plays no part. Strings sit on top of the 16-bit
 * word functions. No tag or type is stored, so fields must be loaded in the order and widths they
 * were saved.
 */
#include "runtime/binary_field.h"

#include <cstring>

#include "runtime/block_alloc.h"

namespace velquor::runtime {
namespace {

constexpr std::size_t kMaxString = 0xFFFF;

// A short write counts as failure, but bytes already accepted stay in the stream.
int write_all(std::FILE* stream, const unsigned char* bytes, std::size_t n) {
  return std::fwrite(bytes, 1, n, stream) == n ? 0 : -1;
}

bool read_all(std::FILE* stream, unsigned char* bytes, std::size_t n) {
  return std::fread(bytes, 1, n, stream) == n;
}

}  // namespace

int save_uint16T(std::FILE* stream, std::uint16_t value) {
  // 0x1234 goes out as 0x12, then 0x34.
  const unsigned char b[2] = {static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value)};
  return write_all(stream, b, 2);
}

int save_uint32T(std::FILE* stream, std::uint32_t value) {
  const unsigned char b[4] = {
      static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
      static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return write_all(stream, b, 4);
}

int save_str(std::FILE* stream, const char* string) {
  const std::size_t n = string == nullptr ? 0 : std::strlen(string);
  // Checked before the length goes out, since the cast below would turn 65536 into 0.
  if (n > kMaxString) return -1;
  if (save_uint16T(stream, static_cast<std::uint16_t>(n)) != 0) return -1;
  return n == 0 ? 0 : write_all(stream, reinterpret_cast<const unsigned char*>(string), n);
}

int load_uint16T(std::FILE* stream, std::uint16_t* value) {
  unsigned char b[2];
  if (!read_all(stream, b, 2)) {
    *value = 0;
    return -1;
  }
  *value = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
  return 0;
}

// Bytes are widened before shifting because 0x80 shifted by 24 does not fit a signed int.
int load_uint32T(std::FILE* stream, std::uint32_t* value) {
  unsigned char b[4];
  if (!read_all(stream, b, 4)) {
    *value = 0;
    return -1;
  }
  *value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
  return 0;
}

char* load_str(std::FILE* stream) {
  std::uint16_t n = 0;
  if (load_uint16T(stream, &n) != 0) return nullptr;
  auto* s = static_cast<char*>(mem_alloc(std::size_t{n} + 1));
  if (s == nullptr) return nullptr;
  // A NUL inside cannot come from save_str; such a block would also be freed at a wrong size.
  if (n != 0 && (!read_all(stream, reinterpret_cast<unsigned char*>(s), n) ||
                 std::memchr(s, '\0', n) != nullptr)) {
    // Blocks carry no header, so this must repeat the size passed to mem_alloc.
    mem_free(s, std::size_t{n} + 1);
    return nullptr;
  }
  s[n] = '\0';
  return s;
}

}  // namespace velquor::runtime
