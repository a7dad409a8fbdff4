#include "sim/kernel/install_paths.h"

#include <cstdlib>

namespace velquor::kernel {

namespace {
// Backslashes become slashes and one trailing slash goes, except on "/" itself.
void normalize(std::string& p) {
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.size() > 1 && p.back() == '/') p.pop_back();
}
}  // namespace

std::string install_data_path(const char* sub) {
  const char* root = std::getenv("VELQUOR");
  std::string p = root != nullptr ? root : "/usr/local/velquor";
  normalize(p);
  p += '/';
  p += sub;
  normalize(p);
  return p;
}

}  // namespace velquor::kernel
