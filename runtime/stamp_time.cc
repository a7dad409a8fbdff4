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

}  // namespace velquor::runtime
