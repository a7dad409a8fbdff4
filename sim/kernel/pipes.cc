#include "sim/kernel/pipes.h"

#include <cstdio>
#include <string>

#include "runtime/child_process.h"
#include "runtime/messages.h"
#include "sim/kernel/children.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

namespace {

// Header text of the X11 line the child prints, made before the child exists under the
// user's overrides and message severity; empty when the line is suppressed.
std::string x11_header() {
  const int o = error_get_severity("X11", Command.c_str());
  const int s = o >= 0 ? o : 200;
  if (s < Environment.message_severity) return std::string();
  char buf[256];
  runtime::format_message_header(buf, sizeof buf, s, "X11", Command.c_str(), Cmd_seqnum,
                                 TOP_module != nullptr ? &Environment.time : nullptr);
  return buf;
}

}  // namespace

runtime::ChildLaunch shell_child_launch(const std::string& command) {
  runtime::ChildLaunch launch;
  launch.argv = runtime::shell_line(command);
  launch.failure_prefix = x11_header();
  if (!launch.failure_prefix.empty()) launch.failure_prefix += "error #";
  launch.failure_fd = fileno(claiming);
  launch.failure_status = 200;
  // Pending output must reach a shared descriptor before the child writes to it.
  std::fflush(speaking);
  std::fflush(claiming);
  return launch;
}

namespace {

// direction 0: the child writes into the pipe; 1: the child reads from it.
int start(pid_t* child, const char* command, int fd, int direction) {
  *child = -1;
  runtime::ChildLaunch launch = shell_child_launch(command != nullptr ? command : "");
  launch.stdin_fd = direction == 0 ? fd : runtime::kChildPipe;
  launch.stdout_fd = direction == 0 ? runtime::kChildPipe : fd;
  const runtime::Child c = runtime::start_child(launch);
  if (c.pid < 0) {
    error_print("X11", 200, "error #%d\n", c.error);
    return -1;
  }
  ux_cat(c.pid);
  *child = c.pid;
  return direction == 0 ? c.from_child : c.to_child;
}

}  // namespace

int uxcmd0(pid_t* child, const char* command, int input_fd) {
  return start(child, command, input_fd, 0);
}

int uxcmd1(pid_t* child, const char* command, int output_fd) {
  return start(child, command, output_fd, 1);
}

}  // namespace velquor::kernel
