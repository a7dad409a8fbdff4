// A temporary stream whose text a test reads back.
#pragma once

#include <cstdio>
#include <string>

namespace velquor::fpganet {

class Capture {
 public:
  Capture() : fp_(std::tmpfile()) {}
  ~Capture() { std::fclose(fp_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::FILE* stream() { return fp_; }
  std::string text() {
    std::fflush(fp_);
    std::rewind(fp_);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp_)) > 0) s.append(buf, n);
    return s;
  }

 private:
  std::FILE* fp_;
};

}  // namespace velquor::fpganet
