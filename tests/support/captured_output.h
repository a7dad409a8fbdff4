// What the test process itself writes on standard output or standard error, caught at the
// descriptor: C stdio, iostreams and the children the code under test starts all land in it.
#pragma once

#include <string>

namespace velquor::test_support {

enum class StdStream { out = 1, err = 2 };

// Captures a standard descriptor from construction until text() (or the end of the scope,
// which throws the text away). Captures do not nest on one descriptor.
class CapturedOutput {
 public:
  explicit CapturedOutput(StdStream which);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Ends the capture, gives the descriptor back and returns what was written meanwhile.
  std::string text();

 private:
  void restore();

  int fd_;
  int saved_ = -1;
  int file_ = -1;  // an unlinked file: a pipe would block a writer of more than its buffer
};

}  // namespace velquor::test_support
