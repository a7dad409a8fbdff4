#include "prolog/editor_window.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/install_tree.h"

extern char** environ;

namespace velquor::prolog {

std::string vorn_edit_path() {
  char buffer[4096];
  return runtime::velquor_path(buffer, sizeof buffer, runtime::velquor_libexecdir, "vorn_edit");
}

int open_editor_window(const std::string& editor, const std::string& file, int line, int column) {
  std::string line_text = std::to_string(line);
  std::string column_text = std::to_string(column);
  char* argv[] = {const_cast<char*>(editor.c_str()), const_cast<char*>(file.c_str()),
                  line_text.data(), column_text.data(), nullptr};
  std::fflush(stdout);
  std::fflush(stderr);
  // SIGCHLD stays blocked until this child is reaped, so that a host handler that reaps
  // children cannot take its status away; SIG_IGN would make the kernel reap every child.
  sigset_t chld, saved;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, &saved);
  pid_t pid;
  int rc = posix_spawn(&pid, editor.c_str(), nullptr, nullptr, argv, environ);
  int result = 0;
  if (rc == 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else if (rc == EAGAIN || rc == ENOMEM) {
    errno = rc;
    std::perror("vorntrns-vfork");
    result = 1;
  } else {
    result = 1;  // the editor could not be started: as if it had ended with status 1
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return result;
}

}  // namespace velquor::prolog
