#include "runtime/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "runtime/safe_text.h"

namespace velquor::runtime {

namespace {

void close_pair(int p[2]) {
  if (p[0] >= 0) close(p[0]);
  if (p[1] >= 0) close(p[1]);
  p[0] = p[1] = -1;
}

// Everything below runs in the child between fork and exec: async-signal-safe calls only.

void write_all(int fd, const char* text, size_t len) {
  while (len > 0) {
    const ssize_t n = write(fd, text, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

[[noreturn]] void child_failed(const ChildLaunch& launch, int report_fd, int error) {
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  if (!launch.failure_prefix.empty()) {
    char line[32];
    SafeText number(line, sizeof line);
    number.put(static_cast<std::int64_t>(error)).put("\n");
    write_all(launch.failure_fd, launch.failure_prefix.data(), launch.failure_prefix.size());
    write_all(launch.failure_fd, number.data(), number.size());
  }
  _exit(launch.failure_status);
}

// Puts the three sources on descriptors 0, 1 and 2. Each source is first copied above the
// standard range, so that placing one cannot overwrite another that is still to be placed.
bool place_standard(const int source[3]) {
  int high[3];
  for (int i = 0; i < 3; ++i) {
    high[i] = -1;
    if (source[i] >= 0 && (high[i] = fcntl(source[i], F_DUPFD_CLOEXEC, 3)) < 0) return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (high[i] >= 0 && dup2(high[i], i) < 0) return false;  // dup2 leaves the copy inheritable
  }
  return true;
}

// A descriptor opened without close-on-exec (by a library, or by a caller that forgot it) must
// not reach the child either.
void mark_close_on_exec_above_standard() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  const long max = sysconf(_SC_OPEN_MAX);
  const int top = max > 0 && max < 65536 ? static_cast<int>(max) : 65536;
  for (int fd = 3; fd < top; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void run_child(const ChildLaunch& launch, char* const* argv, const int source[3],
                            int report_fd) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!place_standard(source)) child_failed(launch, report_fd, errno);
  mark_close_on_exec_above_standard();
  if (launch.argv[0].find('/') != std::string::npos)
    execv(argv[0], argv);
  else
    execvp(argv[0], argv);
  child_failed(launch, report_fd, errno);
}

// The quick road: posix_spawn does not copy our address space, which costs much more than
// the child's own run when we hold a large heap (a synthesizer starting a minimizer per block).
// It takes the sources as they are; any failure (the program missing, no process) returns
// false with nothing left behind, and the caller takes the fork road, which reports it.
bool spawn_child(const ChildLaunch& launch, char* const* argv, const int source[3], pid_t* pid) {
  int high[3] = {-1, -1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  bool ok = true;
  // Copies above the standard range first, so that placing one cannot overwrite another.
  for (int i = 0; i < 3 && ok; ++i)
    if (source[i] >= 0) ok = (high[i] = fcntl(source[i], F_DUPFD_CLOEXEC, 3)) >= 0;
  for (int i = 0; i < 3 && ok; ++i)
    if (high[i] >= 0) ok = posix_spawn_file_actions_adddup2(&actions, high[i], i) == 0;
  if (ok) ok = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  if (ok)
    ok = posix_spawnattr_setsigdefault(&attr, &defaults) == 0 &&
         posix_spawnattr_setsigmask(&attr, &none) == 0 &&
         posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
  if (ok) {
    const bool path = launch.argv[0].find('/') != std::string::npos;
    ok = (path ? posix_spawn(pid, argv[0], &actions, &attr, argv, environ)
               : posix_spawnp(pid, argv[0], &actions, &attr, argv, environ)) == 0;
  }
  for (int fd : high)
    if (fd >= 0) close(fd);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

}  // namespace

Child start_child(const ChildLaunch& launch) {
  Child c;
  if (launch.argv.empty()) {
    c.error = EINVAL;
    return c;
  }
  std::vector<char*> argv;
  argv.reserve(launch.argv.size() + 1);
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int in[2] = {-1, -1}, out[2] = {-1, -1}, report[2] = {-1, -1};
  auto failed = [&](int error) {
    c.error = error;
    close_pair(in);
    close_pair(out);
    close_pair(report);
    return c;
  };
  const bool pipe_in = launch.stdin_fd == kChildPipe;
  const bool pipe_out = launch.stdout_fd == kChildPipe;
  if ((pipe_in && pipe2(in, O_CLOEXEC) < 0) || (pipe_out && pipe2(out, O_CLOEXEC) < 0) ||
      pipe2(report, O_CLOEXEC) < 0)
    return failed(errno);
  const int source[3] = {pipe_in ? in[0] : launch.stdin_fd, pipe_out ? out[1] : launch.stdout_fd,
                         launch.stderr_fd};
  pid_t pid = -1;
  if (spawn_child(launch, argv.data(), source, &pid)) {
    close_pair(report);
  } else {
    pid = fork();
    if (pid < 0) return failed(errno);
    if (pid == 0) run_child(launch, argv.data(), source, report[1]);
  }

  c.pid = pid;
  if (pipe_in) {
    close(in[0]);
    c.to_child = in[1];
  }
  if (pipe_out) {
    close(out[1]);
    c.from_child = out[0];
  }
  if (report[0] < 0) return c;
  // The report pipe reaches its end of file when exec succeeds; otherwise it brings errno.
  close(report[1]);
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) c.exec_error = error;
  return c;
}

std::vector<std::string> shell_line(const std::string& line) {
  if (!line.empty()) return {"/bin/sh", "-c", line};
  const char* shell = std::getenv("SHELL");
  if (shell != nullptr && *shell != '\0') return {shell};
  return {"/bin/sh"};
}

int wait_child(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

namespace {

// Starts the child and waits for it with SIGINT and SIGQUIT ignored here, as a foreground
// command expects; our own handlers come back afterwards. -1 when no program started.
int run_in_foreground(const ChildLaunch& launch) {
  std::fflush(stdout);
  std::fflush(stderr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {}, old_quit {};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  const Child c = start_child(launch);
  const int status = c.pid > 0 ? wait_child(c.pid) : -1;
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return c.pid > 0 && c.exec_error == 0 ? status : -1;
}

}  // namespace

int run_shell_command(const std::string& line) {
  if (line.empty()) return 0;
  ChildLaunch launch;
  launch.argv = shell_line(line);
  return run_in_foreground(launch);
}

void page_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (isatty(STDOUT_FILENO)) {
    ChildLaunch launch;
    launch.argv = {"more"};
    launch.stdin_fd = fd;
    if (run_in_foreground(launch) >= 0) {
      close(fd);
      return;
    }
  }
  std::fflush(stdout);
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
  }
  close(fd);
  std::fflush(stdout);
}

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  quoted += "'";
  return quoted;
}

}  // namespace velquor::runtime
