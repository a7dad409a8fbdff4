// Runs a program as a child, from an argument vector (no shell), and collects its outcome.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velquor::test_support {

struct RunOptions {
  std::string input;                    // standard input (else empty)
  std::filesystem::path directory;      // working directory (else the test's own)
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child only
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + the signal that ended it, as a shell reports it
  bool started = false;  // false: the program could not be run (status 127)
};

// argv[0] is looked up on PATH when it holds no '/'.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// An installed program's path: <$VELQUOR>/com/<name> (CTest sets VELQUOR to the install root).
std::filesystem::path installed_program(const std::string& name);

}  // namespace velquor::test_support
