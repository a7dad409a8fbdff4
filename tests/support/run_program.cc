/*
 * Forks a child whose standard descriptors are temporary files, waits for it and reads the files
 * back into a RunResult. Beside them runs a close-on-exec pipe that carries the errno of a failed
 * exec to the parent. An empty argv, or a failing pipe or fork, returns the default result: not
 * started, status -1.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tests/support/temp_files.h"

namespace velquor::test_support {

// The child's outputs go to files, not pipes: no reader has to keep up with two writers.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult r;
  if (argv.empty()) return r;
  TempStream in(options.input), out, err;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return r;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(ready[0]);
    close(ready[1]);
    return r;
  }
  if (pid == 0) {
    close(ready[0]);
    if (dup2(fileno(in), 0) < 0 || dup2(fileno(out), 1) < 0 || dup2(fileno(err), 2) < 0) _exit(127);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
    // Set before execvp, so a PATH given here also steers the lookup of argv[0].
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    execvp(args[0], args.data());
    // Tells the parent that nothing ran, apart from a program that exits 127 itself.
    const int e = errno;
    const ssize_t told = write(ready[1], &e, sizeof e);
    (void)told;
    _exit(127);
  }
  // The parent drops its own write end first, or the read below would never see the end of the
  // pipe.
  close(ready[1]);
  int exec_errno = 0;
  // A successful exec closes the child's write end, so the read returns 0 bytes; a failed exec
  // delivers a whole int.
  const bool failed = read(ready[0], &exec_errno, sizeof exec_errno) == sizeof exec_errno;
  close(ready[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) continue;
  r.started = !failed;
  // SIGTERM, signal 15, gives 128 + 15 = 143.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = out.text();
  r.err = err.text();
  return r;
}

std::filesystem::path installed_program(const std::string& name) {
  const char* root = std::getenv("VELQUOR");
  return std::filesystem::path(root && *root ? root : ".") / "com" / name;
}

}  // namespace velquor::test_support
