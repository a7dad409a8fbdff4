#include "sim/kernel/pipes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/kernel/children.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

namespace {

// Puts `fd` on `target` in the child, keeping it across exec.
void place(int fd, int target) {
  if (fd == target)
    fcntl(fd, F_SETFD, 0);
  else
    dup2(fd, target);
}

// Writes "<header>error #<errno>\n" with async-signal-safe calls only: the child of a fork
// must not touch the stdio buffers it shares with kairo2.
[[noreturn]] void child_fail(const std::string& header, int claim_fd) {
  if (header.empty()) _exit(200);
  char digits[16];
  int n = 0;
  unsigned v = static_cast<unsigned>(errno);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 15);
  char line[512];
  size_t len = 0;
  for (char c : header)
    if (len < sizeof line - 32) line[len++] = c;
  for (const char* s = "error #"; *s; ++s) line[len++] = *s;
  while (n > 0) line[len++] = digits[--n];
  line[len++] = '\n';
  ssize_t ignored = write(claim_fd, line, len);
  (void)ignored;
  _exit(200);
}

// Header text of the X11 line the child would print, made before the fork under the user's
// overrides and message severity; empty when the line is suppressed.
std::string x11_header() {
  const int o = error_get_severity("X11", Command.c_str());
  const int s = o >= 0 ? o : 200;
  if (s < Environment.message_severity) return std::string();
  const char* level = s == 0     ? "OK"
                      : s < 100  ? "Info"
                      : s < 200  ? "Warn"
                      : s < 300  ? "Error"
                                 : "Fatal";
  char buf[256];
  if (TOP_module != nullptr)
    std::snprintf(buf, sizeof buf, "%s(%d):X11:%s(%d):%u: ", level, s, Command.c_str(),
                  Cmd_seqnum, Environment.time);
  else
    std::snprintf(buf, sizeof buf, "%s(%d):X11:%s(%d):Genesis: ", level, s, Command.c_str(),
                  Cmd_seqnum);
  return buf;
}

[[noreturn]] void run_shell(const char* command, const std::string& header, int claim_fd) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) sigaction(sig, &dfl, nullptr);
  if (command != nullptr && *command != '\0') {
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  } else {
    const char* shell = std::getenv("SHELL");
    if (shell != nullptr && *shell != '\0')
      execlp(shell, shell, static_cast<char*>(nullptr));
    else
      execl("/bin/sh", "sh", static_cast<char*>(nullptr));
  }
  child_fail(header, claim_fd);
}

// direction 0: the child writes into the pipe; 1: the child reads from it.
int start(pid_t* child, const char* command, int fd, int direction) {
  *child = -1;
  int p[2];
  if (pipe2(p, O_CLOEXEC) < 0) {
    error_print("X11", 200, "error #%d\n", errno);
    return -1;
  }
  const std::string header = x11_header();
  const int claim_fd = fileno(claiming);
  // Pending output must reach a shared descriptor before the child writes to it.
  std::fflush(speaking);
  std::fflush(claiming);
  const pid_t pid = fork();
  if (pid < 0) {
    const int e = errno;
    close(p[0]);
    close(p[1]);
    error_print("X11", 200, "error #%d\n", e);
    return -1;
  }
  if (pid == 0) {
    if (direction == 0) {
      place(fd, 0);
      place(p[1], 1);
    } else {
      place(p[0], 0);
      place(fd, 1);
    }
    run_shell(command, header, claim_fd);
  }
  ux_cat(pid);
  *child = pid;
  if (direction == 0) {
    close(p[1]);
    return p[0];
  }
  close(p[0]);
  return p[1];
}

}  // namespace

int uxcmd0(pid_t* child, const char* command, int input_fd) {
  return start(child, command, input_fd, 0);
}

int uxcmd1(pid_t* child, const char* command, int output_fd) {
  return start(child, command, output_fd, 1);
}

}  // namespace velquor::kernel
