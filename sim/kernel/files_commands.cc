#include "sim/kernel/files_commands.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/child_process.h"
#include "sim/kernel/children.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/pipes.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

namespace {

// The running exec child, to which SIGINT and SIGQUIT are passed on while it runs.
volatile sig_atomic_t Exec_child = 0;

void forward_signal(int sig) {
  const pid_t pid = static_cast<pid_t>(Exec_child);
  if (pid > 0) kill(pid, sig);
}

int system_error(int err) { return error_print("X11", 200, "error #%d\n", err); }

// Entry names of a directory in byte-wise order (so listings do not depend on the file
// system); false with errno set when it cannot be read.
bool read_entries(const char* path, std::vector<std::string>& names) {
  DIR* d = opendir(path);
  if (d == nullptr) return false;
  errno = 0;
  while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
  const int err = errno;
  closedir(d);
  if (err != 0) {
    errno = err;
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

int cmd_dir(Tokens& t) {
  if (t.size() < 2) {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) return system_error(errno);
    std::fprintf(speaking, "%s %s ;\n", Command.c_str(), cwd.get());
    return 0;
  }
  if (chdir(t[1].c_str()) != 0) return system_error(errno);
  return 0;
}

int cmd_ldir(Tokens& t) {
  if (t.size() < 2) {
    std::vector<std::string> names;
    if (!read_entries(".", names)) return system_error(errno);
    for (const std::string& n : names) std::fprintf(speaking, "./%s\n", n.c_str());
    return 0;
  }
  int status = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    if (i > 1) std::fputc('\n', speaking);
    const std::string& dir = t[i];
    std::vector<std::string> names;
    if (!read_entries(dir.c_str(), names)) {
      status = system_error(errno);
      if (status > 200) break;
      continue;
    }
    const char* sep = !dir.empty() && dir.back() == '/' ? "" : "/";
    for (const std::string& n : names)
      std::fprintf(speaking, "%s%s%s\n", dir.c_str(), sep, n.c_str());
  }
  return status;
}

int cmd_delete(Tokens& t) {
  int status = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    if (unlink(t[i].c_str()) == 0) continue;
    status = std::max(status, system_error(errno));
    if (status > 200) break;
  }
  return status;
}

int cmd_exec(Tokens& t) {
  // A command line with blanks comes as one quoted token; further words are not part of it.
  runtime::ChildLaunch launch = shell_child_launch(t.size() > 1 ? t[1] : std::string());
  if (fileno(speaking) != 1) launch.stdout_fd = fileno(speaking);
  if (fileno(claiming) != 2) launch.stderr_fd = fileno(claiming);

  // Keyboard signals go to the command for as long as it runs, not to the shell.
  struct sigaction fwd {}, old_int {}, old_quit {};
  fwd.sa_handler = forward_signal;
  sigemptyset(&fwd.sa_mask);
  sigaction(SIGINT, &fwd, &old_int);
  sigaction(SIGQUIT, &fwd, &old_quit);
  standard_input_to_child();
  const runtime::Child c = runtime::start_child(launch);
  int status = 0;
  if (c.pid < 0) {
    status = system_error(c.error);
  } else {
    Exec_child = c.pid;
    ux_cat(c.pid);
    const int wait_status = ux_wait(c.pid);
    Exec_child = 0;
    if (wait_status != 0) {
      const char* shell = std::getenv("SHELL");
      status = error_print("X12", 100, "%s returns Non-zero status.\n",
                           shell != nullptr ? shell : "sh");
    }
  }
  standard_input_from_child();
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return status;
}

}  // namespace velquor::kernel
