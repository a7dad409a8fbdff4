/*
 * The byte-string check is plain comparison; the std::string form must rule out an inner NUL
 * before it relies on c_str().
 */
#include "runtime/safe_name.h"

#include <cstring>

namespace velquor::runtime {

bool name_is_safe(const char* name) {
  if (name == nullptr || std::strchr(name, '/') != nullptr) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool name_is_safe(const std::string& name) {
  return name.find('\0') == std::string::npos && name_is_safe(name.c_str());
}

}  // namespace velquor::runtime
