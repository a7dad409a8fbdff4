#include "netlist/utils/common/file_text.h"

#include <sys/stat.h>

namespace velquor::netutils {

bool read_whole(std::FILE* stream, std::string& text) {
  // A regular file's size is known: one buffer of that size spares the copies and fresh pages
  // of a string that grows as it reads.
  struct stat st {};
  if (::fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    text.reserve(text.size() + static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  return !std::ferror(stream);
}

}  // namespace velquor::netutils
