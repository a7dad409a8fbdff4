// Warnings and errors of fpganet, all on the error stream.
//
// An error ends the run: err_handl throws Halt, which run_fpganet catches and turns into the
// exit status. Halt never leaves the library.
#pragma once

#include <cstdio>
#include <string_view>

namespace velquor::fpganet {

struct Halt {
  int status;
};

enum class Level : int { kWarning = 0, kError = 1 };

class Messages {
 public:
  explicit Messages(std::FILE* err) : err_(err) {}

  // kWarning writes "Warning : text" and returns; kError writes "Error : text" and ends the
  // run with status 1.
  void err_handl(Level level, std::string_view text);
  void warning(std::string_view text) { err_handl(Level::kWarning, text); }
  [[noreturn]] void error(std::string_view text);

  // A line written as it stands.
  void line(std::string_view text);
  [[noreturn]] static void stop(int status) { throw Halt{status}; }

  std::FILE* stream() const { return err_; }

 private:
  std::FILE* err_;
};

}  // namespace velquor::fpganet
