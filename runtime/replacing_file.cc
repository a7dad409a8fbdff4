#include "runtime/replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <utility>

namespace velquor::runtime {
namespace {

// The temporary names of the files being written, readable from a signal handler: a slot's
// name is complete whenever its flag is set.
struct Unfinished {
  volatile sig_atomic_t used;
  char path[4096];
};
Unfinished g_unfinished[8];

int remember(const std::string& tmp) {
  if (tmp.size() >= sizeof g_unfinished[0].path) return -1;
  for (int i = 0; i < 8; ++i) {
    if (g_unfinished[i].used) continue;
    std::memcpy(g_unfinished[i].path, tmp.c_str(), tmp.size() + 1);
    g_unfinished[i].used = 1;
    return i;
  }
  return -1;
}

}  // namespace

void remove_unfinished_files() {
  for (Unfinished& u : g_unfinished)
    if (u.used) unlink(u.path);
}

void ReplacingFile::forget() {
  if (slot_ >= 0) g_unfinished[slot_].used = 0;
  slot_ = -1;
}

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)), tmp_(path_ + ".XXXXXX") {
  // Only a regular file of one name may be replaced by renaming: a rename would turn a device,
  // a FIFO or a symbolic link into a plain file and split a hard link.
  struct stat target;
  mode_t mode;
  if (lstat(path_.c_str(), &target) == 0) {
    if (!S_ISREG(target.st_mode) || target.st_nlink != 1) return;
    // A file the user may not write is refused, as a plain open would refuse it: the rename
    // needs only the directory's permission.
    if (access(path_.c_str(), W_OK) != 0) return;
    mode = target.st_mode & 07777;
  } else if (errno == ENOENT) {
    // mkstemp makes the file private; give a new file the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  } else {
    return;
  }
  const int fd = mkstemp(tmp_.data());
  if (fd < 0) return;
  fchmod(fd, mode);
  fp_ = fdopen(fd, "wb");
  if (fp_ == nullptr) {
    close(fd);
    unlink(tmp_.c_str());
    return;
  }
  slot_ = remember(tmp_);
}

ReplacingFile::~ReplacingFile() {
  if (fp_ != nullptr) {
    std::fclose(fp_);
    unlink(tmp_.c_str());
    forget();
  }
}

bool ReplacingFile::commit() {
  if (fp_ == nullptr) return false;
  const bool written = std::ferror(fp_) == 0 && std::fclose(fp_) == 0;
  fp_ = nullptr;
  const bool renamed = written && std::rename(tmp_.c_str(), path_.c_str()) == 0;
  if (!renamed) unlink(tmp_.c_str());
  // Only now: until the rename, a signal must still find the temporary file to remove.
  forget();
  return renamed;
}

}  // namespace velquor::runtime
