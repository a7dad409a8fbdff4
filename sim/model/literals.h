// Literals of the command language: integers with a base letter and bit strings with widths,
// repeats, unknown and pseudo digits.
#pragma once

#include <cstdint>

#include "sim/model/value.h"

namespace velquor::model {

// An integer: an optional base letter B, O, X or D (upper case only), then digits (hexadecimal
// in lower case only); a base letter alone is 0; at most 32 unsigned bits. Address of one
// static integer (overwritten by the next call), or null when the text is not an integer.
const std::uint32_t* get_int_real(const char* text);
inline const std::uint32_t* get_int(const char* text) { return get_int_real(text); }

// A bit string: one or more segments, the leftmost most significant. A segment is a base letter
// (B, O, X, D; the first may be omitted for binary), an optional "%width%" and digits; "u" and
// "?" make a digit's bits unknown or pseudo; one "*" after a digit repeats it to fill a given
// width. A new value, or null when the text is not a bit string. An empty text gives a value of
// width 0; a total width above the largest value width is no bit string.
VALUE* get_bits_real(const char* text);
inline VALUE* get_bits(const char* text) { return get_bits_real(text); }
// A bit string as get_bits reads it, or as the value printers write it to be read back: "%"
// with a base letter and digits ("%B0101", in the set listing, the state scripts and memory
// dumps), or "%", base letter, width, "%" and digits ("%B4%0101", printed by expr).
VALUE* get_bits_printed(const char* text);

}  // namespace velquor::model
