// Text forms of values: binary, octal, decimal and hexadecimal with "u" for unknown and "?" for
// pseudo, and the undriven text "z" of a terminal that nothing drives.
#pragma once

#include <string>

#include "sim/model/value.h"

namespace velquor::model {

// One character a bit, most significant first.
std::string print_bits_binary(const VALUE* v);
// ceil(width / 3) or ceil(width / 4) digits, the top digit taking the bits left over; a digit
// with a pseudo bit is "?", else one with an unknown bit "u".
std::string print_bits_octal(const VALUE* v);
std::string print_bits_hex(const VALUE* v);
// The low 32 bits as an unsigned number; "?" or "u" when any of them is not known.
std::string print_bits_decimal(const VALUE* v);

std::string print_z_binary(int width);
std::string print_z_octal(int width);
std::string print_z_hex(int width);
std::string print_z_decimal();

// By base letter: B or b binary, D or d decimal, O or o octal, anything else hexadecimal.
std::string print_bits(const VALUE* v, char base);
std::string print_z(int width, char base);

}  // namespace velquor::model
