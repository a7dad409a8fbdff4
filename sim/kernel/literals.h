// Integer literals of command arguments: an optional base letter B, O, X or D, then digits
// (lower-case hexadecimal), at most 32 unsigned bits.
#pragma once

#include <cstdint>

namespace velquor::kernel {

// Address of one static integer holding the value (overwritten by the next call), or null
// when the text is not an integer.
const uint32_t* get_int(const char* text);

}  // namespace velquor::kernel
