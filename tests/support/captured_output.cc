/*
 * Points a standard descriptor at a temporary file and later back at its saved duplicate.
 * Construction starts the capture, and restore() ends it once, whether text() or the destructor
 * calls it first.
 */
#include "tests/support/captured_output.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace velquor::test_support {
namespace {

void flush_all() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

}  // namespace

CapturedOutput::CapturedOutput(StdStream which) : fd_(static_cast<int>(which)) {
  const char* base = std::getenv("TMPDIR");
  std::string name = std::string(base && *base ? base : "/tmp") + "/velquor-capture-XXXXXX";
  file_ = mkstemp(name.data());
  if (file_ < 0) {
    std::fprintf(stderr, "test support: cannot make %s\n", name.c_str());
    std::abort();
  }
  unlink(name.c_str());
  // Text still buffered from before must reach the old target, or it would land in the capture.
  flush_all();
  saved_ = dup(fd_);
  dup2(file_, fd_);
}

CapturedOutput::~CapturedOutput() {
  restore();
  if (file_ >= 0) close(file_);
}

void CapturedOutput::restore() {
  if (saved_ < 0) return;
  flush_all();
  dup2(saved_, fd_);
  close(saved_);
  saved_ = -1;
}

std::string CapturedOutput::text() {
  restore();
  std::string s;
  if (file_ < 0) return s;
  char buf[4096];
  for (off_t at = 0;;) {
    // Reads by explicit offset, since writes through the duplicated descriptor moved the shared
    // file position.
    const ssize_t n = pread(file_, buf, sizeof buf, at);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  close(file_);
  file_ = -1;
  return s;
}

}  // namespace velquor::test_support
