#include "netlist/utils/common/file_text.h"

namespace velquor::netutils {

bool read_whole(std::FILE* stream, std::string& text) {
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  return !std::ferror(stream);
}

}  // namespace velquor::netutils
