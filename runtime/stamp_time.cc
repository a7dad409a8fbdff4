#include "runtime/stamp_time.h"

#include <cerrno>
#include <cstdlib>

namespace velquor::runtime {

std::time_t stamp_time() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr || *epoch < '0' || *epoch > '9') return std::time(nullptr);
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(epoch, &end, 10);
  // A value that is no plain count of seconds is not taken for one.
  if (*end != '\0' || errno == ERANGE || v > 253402300799ULL) return std::time(nullptr);
  return static_cast<std::time_t>(v);
}

std::string stamp_text(const char* format) {
  const std::time_t now = stamp_time();
  std::tm local{};
  localtime_r(&now, &local);
  char text[128];
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace velquor::runtime
