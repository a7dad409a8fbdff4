// Binary fields of the translated-model and status files: 16- and 32-bit unsigned words and
// strings with a 16-bit length, always big-endian whatever the host.
//
// Every reader tells the caller when the field could not be read whole (end of file or a read
// error): zeros are never passed off as data.
#pragma once

#include <cstdint>
#include <cstdio>

namespace velquor::runtime {

// 0, or -1 when the write fails.
int save_uint16T(std::FILE* stream, std::uint16_t value);
int save_uint32T(std::FILE* stream, std::uint32_t value);
// A u16 length, then the bytes without the NUL; a null or empty string writes only length 0.
// A string longer than 65535 bytes is refused (-1) and nothing is written.
int save_str(std::FILE* stream, const char* string);

// 0 with the value stored, or -1 (and 0 stored) when the field is cut short.
int load_uint16T(std::FILE* stream, std::uint16_t* value);
int load_uint32T(std::FILE* stream, std::uint32_t* value);
// A new string in the block allocator (free it with str_free), the empty string for length 0,
// or null when the length or the bytes cannot be read whole, when the bytes hold a NUL (no
// saved string does), or when memory runs out; nothing is left allocated then.
char* load_str(std::FILE* stream);

}  // namespace velquor::runtime
