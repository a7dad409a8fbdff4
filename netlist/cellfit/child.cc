/*
 * Runs one child process at a time through posix_spawn and blocks until it ends, for shell lines
 * and for the pager, with plain copying as the pager's fallback. Callers get the raw wait status,
 * or -1 when the start or the wait failed.
 */
#include "netlist/cellfit/child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

namespace velquor::cellfit {

namespace {

int spawn_and_wait(const char* path, char* const argv[], const char* stdin_file, bool search) {
  // Text still held in the stdio buffers would otherwise appear after the child's own output.
  std::fflush(stdout);
  std::fflush(stderr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_file) posix_spawn_file_actions_addopen(&actions, 0, stdin_file, O_RDONLY, 0);
  pid_t pid;
  int rc = search ? posix_spawnp(&pid, path, &actions, nullptr, argv, environ)
                  : posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR only repeats it.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

int run_shell_line(const std::string& line) {
  char sh[] = "sh";
  char dash_c[] = "-c";
  std::string text = line;
  char* argv[] = {sh, dash_c, text.data(), nullptr};
  return spawn_and_wait("/bin/sh", argv, nullptr, false);
}

void page_file(const std::string& path) {
  if (::isatty(1)) {
    char more[] = "more";
    char* argv[] = {more, nullptr};
    // A failed start gives -1 and falls through to the copy below, so the text is still shown.
    if (spawn_and_wait("more", argv, path.c_str(), true) >= 0) return;
  }
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return;
  char buf[8192];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) std::fwrite(buf, 1, n, stdout);
  std::fclose(f);
}

std::string shell_quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  q += "'";
  return q;
}

}  // namespace velquor::cellfit
