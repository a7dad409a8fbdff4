// Whole-file reading shared by the netlist utilities' readers.
#pragma once

#include <cstdio>
#include <string>

namespace velquor::netutils {

// Appends everything left on the stream to `text`; false on a read error.
bool read_whole(std::FILE* stream, std::string& text);

}  // namespace velquor::netutils
