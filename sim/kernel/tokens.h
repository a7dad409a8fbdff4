// The token list of one command line; the first token is the command word.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velquor::kernel {

using Tokens = std::vector<std::string>;

// Writes `text` in single quotes with every single quote and backslash escaped, so that the
// line can be read back as a command; nothing for a null text.
void put_string(std::FILE* stream, const char* text);
inline void put_string(std::FILE* stream, const std::string& text) {
  put_string(stream, text.c_str());
}

// A command argument read as a signed integer: an optional "-", then an integer literal
// (at most 32 unsigned bits, any base letter). False when the word is no such integer.
bool get_signed_int(const std::string& word, int64_t& value);

}  // namespace velquor::kernel
