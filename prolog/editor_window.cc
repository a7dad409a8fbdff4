#include "prolog/editor_window.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/child_process.h"
#include "runtime/install_tree.h"

namespace velquor::prolog {

std::string vorn_edit_path() {
  // A path that does not fit stays empty: no editor starts.
  std::string path;
  runtime::install_path(path, runtime::velquor_libexecdir, "vorn_edit");
  return path;
}

int open_editor_window(const std::string& editor, const std::string& file, int line, int column) {
  runtime::ChildLaunch launch;
  launch.argv = {editor, file, std::to_string(line), std::to_string(column)};
  std::fflush(stdout);
  std::fflush(stderr);
  // SIGCHLD stays blocked until this child is reaped, so that a host handler that reaps
  // children cannot take its status away.
  sigset_t chld, saved;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, &saved);
  const runtime::Child child = runtime::start_child(launch);
  int result = 0;
  if (child.pid > 0) {
    runtime::wait_child(child.pid);
    // An editor that could not be started counts as one that ended at once with status 1.
    if (child.exec_error != 0) result = 1;
  } else {
    errno = child.error;
    std::perror("vorntrns-vfork");
    result = 1;
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  return result;
}

}  // namespace velquor::prolog
