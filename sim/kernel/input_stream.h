// A buffered reader over a file descriptor that knows its logical position, so that a
// script can be closed while a nested level runs and reopened at the same command, and so
// that a child process sharing the descriptor starts reading where kairo2 stopped.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>

namespace velquor::kernel {

class InStream {
 public:
  InStream(int fd, bool owned);
  ~InStream();
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;

  // Opens a file for reading; a terminal is opened for reading and writing so that prompts
  // can be written on it. Null on failure (errno set).
  static std::unique_ptr<InStream> open_file(const char* path);

  int get() {
    if (pos_ < len_) return static_cast<unsigned char>(buf_[pos_++]);
    return refill();
  }
  // Steps back over the character the last get() returned.
  void unget() {
    if (pos_ > 0) --pos_;
  }

  int fd() const { return fd_; }
  bool tty() const { return tty_; }
  bool at_eof() const { return eof_; }
  // The error number of a failed read (the input ends there), once; 0 when none.
  int take_error() {
    const int e = error_;
    error_ = 0;
    return e;
  }
  // Forgets an end of file, so that a terminal can be read again.
  void clear_eof() { eof_ = false; }
  // The offset of the next character to read.
  off_t tell() const { return buf_start_ + static_cast<off_t>(pos_); }
  bool seek(off_t offset);
  // Moves the descriptor's own offset to tell() and drops the read-ahead (before a child
  // process reads the same descriptor). Does nothing on pipes and terminals.
  void sync();
  // After a child process read from the shared descriptor: go on where it stopped.
  void resume();

  // Set while a "|command" level's child reads this stream's descriptor.
  bool shared_with_child = false;

 private:
  int refill();

  static constexpr size_t kSize = 1 << 16;
  int fd_;
  bool owned_;
  bool tty_;
  bool eof_ = false;
  int error_ = 0;
  size_t pos_ = 0;
  size_t len_ = 0;
  off_t buf_start_ = 0;
  std::unique_ptr<char[]> buf_;
};

}  // namespace velquor::kernel
