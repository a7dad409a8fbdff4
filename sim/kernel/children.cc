/*
 * Tracks child pids in two sets: collecting a child removes it from the first, while dropping one
 * that is still running moves it to the second, which is polled without blocking until waitpid
 * stops returning 0.
 */
#include "sim/kernel/children.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <unordered_set>

#include "runtime/child_process.h"

namespace velquor::kernel {

namespace {
std::unordered_set<pid_t> waited_for;
std::unordered_set<pid_t> abandoned;
}  // namespace

void ux_init() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGCHLD, &dfl, nullptr);
}

void ux_cat(pid_t pid) {
  if (pid > 0) waited_for.insert(pid);
}

void ux_uncat(pid_t pid) {
  if (waited_for.erase(pid) == 0) return;
  int status;
  if (waitpid(pid, &status, WNOHANG) == 0) abandoned.insert(pid);
}

int ux_wait(pid_t pid) {
  // Erasing before the wait makes a second call for the same pid return -2 instead of waiting
  // again.
  if (waited_for.erase(pid) == 0) return -2;
  const int status = runtime::wait_child(pid);
  return status < 0 ? -2 : status;
}

void ux_reap_abandoned() {
  for (auto it = abandoned.begin(); it != abandoned.end();) {
    int status;
    const pid_t r = waitpid(*it, &status, WNOHANG);
    if (r == 0)
      ++it;
    else
      it = abandoned.erase(it);
  }
}

}  // namespace velquor::kernel
