#include "netlist/fpganet/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace velquor::fpganet {

PendingFile::PendingFile(std::string path) : path_(std::move(path)), tmp_(path_ + ".XXXXXX") {
  // The rename would replace a file the user may not write; refuse it as a plain open would.
  if (access(path_.c_str(), F_OK) == 0 && access(path_.c_str(), W_OK) != 0) return;
  const int fd = mkstemp(tmp_.data());
  if (fd < 0) return;
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  fp_ = fdopen(fd, "wb");
  if (fp_ == nullptr) {
    close(fd);
    unlink(tmp_.c_str());
  }
}

PendingFile::~PendingFile() {
  if (fp_ != nullptr) {
    std::fclose(fp_);
    unlink(tmp_.c_str());
  }
}

void PendingFile::write(std::string_view text) {
  if (fp_ != nullptr) std::fwrite(text.data(), 1, text.size(), fp_);
}

bool PendingFile::commit() {
  if (fp_ == nullptr) return false;
  const bool written = std::ferror(fp_) == 0;
  const bool closed = std::fclose(fp_) == 0;
  fp_ = nullptr;
  if (!written || !closed || std::rename(tmp_.c_str(), path_.c_str()) != 0) {
    unlink(tmp_.c_str());
    return false;
  }
  return true;
}

bool unsafe_file_name(std::string_view name) {
  return name.find('/') != std::string_view::npos || name == "." || name == "..";
}

std::string run_date() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != 0) {
    char* end = nullptr;
    const long long v = std::strtoll(epoch, &end, 10);
    if (end != nullptr && *end == 0) now = static_cast<std::time_t>(v);
  }
  std::tm local{};
  localtime_r(&now, &local);
  // fpganet never calls setlocale, so strftime works in the C locale.
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Z %Y", &local);
  return std::string(text, n);
}

}  // namespace velquor::fpganet
