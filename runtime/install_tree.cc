/*
 * Builds paths below an install root read from the environment. The accessors return the root
 * itself or join it with a subdirectory in a static buffer. velquor_path does the joining and cuts
 * to its buffer; install_path calls it with a string sized to fit, so that a long path is refused
 * instead of cut.
 */
#include "runtime/install_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velquor::runtime {
namespace {

constexpr std::size_t kDirBuffer = 1025;

}  // namespace

const char* velquor_prefix() {
  const char* root = std::getenv("VELQUOR");
  return root != nullptr ? root : "/usr/local/velquor";
}

const char* velquor_bindir() {
  static char buffer[kDirBuffer];
  return velquor_path(buffer, sizeof buffer, velquor_prefix, "com");
}

const char* velquor_libexecdir() {
  static char buffer[kDirBuffer];
  return velquor_path(buffer, sizeof buffer, velquor_prefix, "com");
}

const char* velquor_libdir() { return velquor_prefix(); }
const char* velquor_datadir() { return velquor_prefix(); }

void velquor_path_normalize(char* path) {
  if (path == nullptr) return;
  std::size_t n = 0;
  for (; path[n] != '\0'; ++n)
    if (path[n] == '\\') path[n] = '/';
  if (n > 1 && path[n - 1] == '/') path[n - 1] = '\0';
}

// "/opt/v/" and "com" give "/opt/v/com": the first normalization drops the slash that would
// double. With an empty sub the second one drops the added slash, leaving "/opt/v".
char* velquor_path(char* buffer, std::size_t length, velquor_dir_fn dir_fn, const char* sub) {
  if (buffer == nullptr) return nullptr;
  if (length == 0) return buffer;
  const char* dir = dir_fn != nullptr ? dir_fn() : "";
  if (dir == nullptr) dir = "";
  // An over-long directory is cut to the buffer: the text always ends inside it.
  std::strncpy(buffer, dir, length);
  // strncpy writes no zero when dir fills the buffer.
  buffer[length - 1] = '\0';
  velquor_path_normalize(buffer);
  const std::size_t used = std::strlen(buffer);
  std::snprintf(buffer + used, length - used, "/%s", sub != nullptr ? sub : "");
  velquor_path_normalize(buffer);
  return buffer;
}

bool install_path(std::string& path, velquor_dir_fn dir_fn, const char* sub, std::size_t limit) {
  // Called here to measure and again inside velquor_path, so the second text must not be longer
  // than the first.
  const char* dir = dir_fn != nullptr ? dir_fn() : "";
  // Room for the directory, "/", the relative path and the terminating zero: never cut here.
  std::string whole(std::strlen(dir != nullptr ? dir : "") +
                        std::strlen(sub != nullptr ? sub : "") + 2,
                    '\0');
  velquor_path(whole.data(), whole.size(), dir_fn, sub);
  whole.resize(std::strlen(whole.c_str()));
  // limit counts the terminating zero: with 1025, a path of 1024 characters passes.
  if (whole.size() + 1 > limit) {
    path.clear();
    return false;
  }
  path = std::move(whole);
  return true;
}

}  // namespace velquor::runtime
