// The token list of one command line; the first token is the command word.
#pragma once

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

}  // namespace velquor::kernel
