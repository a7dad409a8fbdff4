// kairo's value literals and value printing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/kairo/shell.h"

namespace velquor::kairo {

// Characters printed for an unknown, a high-impedance, a 0 and a 1 bit.
extern char UZ01[4];

// An integer literal: decimal digits, or D, O, X or B and digits of that base; null when the
// text is none or does not fit 32 bits. One static integer, overwritten by the next call.
const std::uint32_t* get_int(const std::string& text);
// A bit-string literal as a new value, or null.
VALUE* get_bits(const std::string& text);
// The printed value of a facility (a memory word at `address`), or nothing.
std::optional<std::string> print_value(const FACILITY* f, std::uint32_t address, char letter,
                                       const char* chars = UZ01);
// The low 32 bits as a signed number; "?" or "u" when any of them is not known.
std::string print_bits_decimal(const VALUE* v);
void uz01Conv(std::string& text, const char* chars);
void uzConv(std::string& text, const char* chars);
// The name of a stage's, segment's or state's current state ("segment.state" inside a segment).
std::string state_text(const FACILITY* f);

}  // namespace velquor::kairo
