#include "sim/kernel/tokens.h"

namespace velquor::kernel {

void put_string(std::FILE* stream, const char* text) {
  if (text == nullptr) return;
  std::fputc('\'', stream);
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\'' || *p == '\\') std::fputc('\\', stream);
    std::fputc(*p, stream);
  }
  std::fputc('\'', stream);
}

}  // namespace velquor::kernel
