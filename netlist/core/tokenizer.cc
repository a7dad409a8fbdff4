#include "netlist/core/tokenizer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velquor::netlist {

int Tokenizer::next() {
  text_out_.clear();
  raw_ = {};
  dot_ = std::string::npos;
  const std::size_t n = text_.size();
  for (;;) {
    if (pos_ >= n) return kTokEnd;
    char c = text_[pos_];
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == '\n') {
      ++line_;
      ++pos_;
    } else if (c == ';') {
      ++pos_;
      while (pos_ < n && text_[pos_] != '\n') {
        if (text_[pos_] == '@' && pos_ + 1 < n) {
          if (text_[pos_ + 1] == '\n') ++line_;
          pos_ += 2;
        } else {
          ++pos_;
        }
      }
    } else {
      break;
    }
  }
  char c = text_[pos_];
  std::size_t start = pos_;
  if (c == '(' || c == ')' || c == '/' || c == '\\' || c == '%' || c == '^' || c == '~') {
    ++pos_;
    text_out_.assign(1, c);
    raw_ = text_.substr(start, 1);
    switch (c) {
      case '(':
      case ')':
        return kTokParen;
      case '^':
        return kTokCaret;
      case '~':
        return kTokTilde;
      default:
        return kTokEdge;
    }
  }
  bool too_long = false;
  while (pos_ < n) {
    c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\n' || c == '(' || c == ')' || c == ';') break;
    if (c == '@') {
      ++pos_;
      if (pos_ >= n) break;
      c = text_[pos_];
      // An escaped newline still ends a line of the file.
      if (c == '\n') ++line_;
    } else if (c == '.' && dot_ == std::string::npos) {
      dot_ = text_out_.size();
    }
    ++pos_;
    if (text_out_.size() < kMaxToken) text_out_.push_back(c);
    else too_long = true;
  }
  raw_ = text_.substr(start, pos_ - start);
  return too_long ? kTokTooLong : kTokWord;
}

bool read_regular_file(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  text.clear();
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    text.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

}  // namespace velquor::netlist
