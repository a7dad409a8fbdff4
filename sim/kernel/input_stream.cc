/*
 * Reads a descriptor in blocks while tracking the file offset of the buffer's first byte, so the
 * logical position is known although the descriptor itself is ahead. Seeking, syncing and resuming
 * empty the buffer and set that offset anew.
 */
#include "sim/kernel/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velquor::kernel {

InStream::InStream(int fd, bool owned)
    : fd_(fd), owned_(owned), tty_(isatty(fd) != 0), buf_(new char[kSize]) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  buf_start_ = at < 0 ? 0 : at;
}

InStream::~InStream() {
  if (owned_ && fd_ >= 0) close(fd_);
}

std::unique_ptr<InStream> InStream::open_file(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // A directory opens, but reads as nothing: no script at all, not an empty one.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return nullptr;
  }
  if (isatty(fd)) {
    const int rw = open(path, O_RDWR | O_CLOEXEC);
    if (rw >= 0) {
      close(fd);
      fd = rw;
    }
  }
  return std::make_unique<InStream>(fd, true);
}

int InStream::refill() {
  if (eof_) return EOF;
  // Moves the base past the used block: after 65536 bytes from offset 0, the next block starts at
  // 65536.
  buf_start_ += static_cast<off_t>(len_);
  pos_ = len_ = 0;
  for (;;) {
    const ssize_t n = read(fd_, buf_.get(), kSize);
    if (n > 0) {
      len_ = static_cast<size_t>(n);
      return static_cast<unsigned char>(buf_[pos_++]);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    eof_ = true;
    return EOF;
  }
}

bool InStream::seek(off_t offset) {
  if (lseek(fd_, offset, SEEK_SET) < 0) return false;
  buf_start_ = offset;
  pos_ = len_ = 0;
  eof_ = false;
  return true;
}

void InStream::resume() {
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return;
  buf_start_ = at;
  pos_ = len_ = 0;
  eof_ = false;
}

void InStream::sync() {
  const off_t at = tell();
  // On a pipe this fails, and returning here keeps the unread bytes in the buffer.
  if (lseek(fd_, at, SEEK_SET) < 0) return;
  buf_start_ = at;
  pos_ = len_ = 0;
}

}  // namespace velquor::kernel
