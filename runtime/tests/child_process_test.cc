// Child processes: argument vectors reach the program unchanged, pipes carry its standard
// input and output, and no descriptor of ours stays open in a child.
#include "runtime/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velquor::runtime {
namespace {

std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(ChildProcess, ArgumentsArriveWithoutAShell) {
  ChildLaunch launch;
  launch.argv = {"/bin/sh", "-c", "printf '[%s]' \"$@\"", "sh", "a b", "$(x); rm", ""};
  launch.stdout_fd = kChildPipe;
  const Child c = start_child(launch);
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(c.exec_error, 0);
  EXPECT_EQ(read_all(c.from_child), "[a b][$(x); rm][]");
  EXPECT_EQ(exit_code(wait_child(c.pid)), 0);
  EXPECT_EQ(wait_child(c.pid), -1);  // collected once
}

TEST(ChildProcess, PipesBothWaysAndTheExitStatus) {
  ChildLaunch launch;
  launch.argv = shell_line("tr a-z A-Z; exit 3");
  launch.stdin_fd = kChildPipe;
  launch.stdout_fd = kChildPipe;
  const Child c = start_child(launch);
  ASSERT_GT(c.pid, 0);
  ASSERT_EQ(write(c.to_child, "shout\n", 6), 6);
  close(c.to_child);
  EXPECT_EQ(read_all(c.from_child), "SHOUT\n");
  EXPECT_EQ(exit_code(wait_child(c.pid)), 3);
}

// A second child must not hold the first one's pipe: the first one's reader would never see
// its end of file.
TEST(ChildProcess, NoPipeEndLeaksIntoAnotherChild) {
  ChildLaunch first;
  first.argv = {"cat"};
  first.stdin_fd = kChildPipe;
  first.stdout_fd = kChildPipe;
  const Child a = start_child(first);
  ASSERT_GT(a.pid, 0);
  const int plain = open("/dev/null", O_RDONLY);  // without close-on-exec: still not passed on
  ChildLaunch second;
  second.argv = shell_line("ls /proc/self/fd");
  second.stdout_fd = kChildPipe;
  const Child b = start_child(second);
  ASSERT_GT(b.pid, 0);
  const std::string fds = read_all(b.from_child);
  wait_child(b.pid);
  close(plain);
  close(a.to_child);
  EXPECT_EQ(read_all(a.from_child), "");  // cat saw its end of file
  EXPECT_EQ(exit_code(wait_child(a.pid)), 0);
  // 0, 1, 2 and the directory ls reads; descriptor 3 is ls's own.
  EXPECT_EQ(fds, "0\n1\n2\n3\n");
}

TEST(ChildProcess, OneDescriptorForOutputAndErrors) {
  // Standard output and standard error of the child on one descriptor of ours.
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ChildLaunch launch;
  launch.argv = shell_line("echo to-out; echo to-err >&2");
  launch.stdout_fd = p[1];
  launch.stderr_fd = p[1];
  const Child c = start_child(launch);
  close(p[1]);
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(read_all(p[0]), "to-out\nto-err\n");
  EXPECT_EQ(exit_code(wait_child(c.pid)), 0);
}

TEST(ChildProcess, ProgramThatCannotStart) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ChildLaunch launch;
  launch.argv = {"/nonexistent/program"};
  launch.failure_prefix = "cannot run: error #";
  launch.failure_fd = p[1];
  launch.failure_status = 200;
  const Child c = start_child(launch);
  close(p[1]);
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(c.exec_error, ENOENT);
  EXPECT_EQ(read_all(p[0]), "cannot run: error #" + std::to_string(ENOENT) + "\n");
  EXPECT_EQ(exit_code(wait_child(c.pid)), 200);
}

TEST(ChildProcess, ShellLine) {
  EXPECT_EQ(shell_line("ls -l"), (std::vector<std::string>{"/bin/sh", "-c", "ls -l"}));
  const char* old = std::getenv("SHELL");
  const std::string keep = old != nullptr ? old : "";
  setenv("SHELL", "/bin/bash", 1);
  EXPECT_EQ(shell_line(""), (std::vector<std::string>{"/bin/bash"}));
  unsetenv("SHELL");
  EXPECT_EQ(shell_line(""), (std::vector<std::string>{"/bin/sh"}));
  if (old != nullptr) setenv("SHELL", keep.c_str(), 1);
}

TEST(ShellQuote, SingleQuotes) {
  EXPECT_EQ(shell_quote("a b"), "'a b'");
  EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(shell_quote(""), "''");
}

// Whatever a name holds, the shell hands it back as one word, and runs nothing it contains.
TEST(ShellQuote, TheShellSeesOneWordUnchanged) {
  for (const std::string name : {"a b", "it's", "$(echo x)", "`x`; rm -f y", "\\'\"*\n", ""}) {
    ChildLaunch launch;
    launch.argv = shell_line("printf '[%s]' " + shell_quote(name));
    launch.stdout_fd = kChildPipe;
    const Child c = start_child(launch);
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(read_all(c.from_child), "[" + name + "]");
    EXPECT_EQ(exit_code(wait_child(c.pid)), 0);
  }
}

int handler_calls = 0;
void count_handler(int) { ++handler_calls; }

TEST(RunShellCommand, StatusAndOurHandlersKept) {
  struct sigaction mine {}, old {};
  mine.sa_handler = count_handler;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &old);
  // An interrupt meant for the command (here sent to us by it) is ignored while it runs.
  EXPECT_EQ(exit_code(run_shell_command("kill -INT $PPID; exit 4")), 4);
  EXPECT_EQ(handler_calls, 0);
  EXPECT_EQ(run_shell_command(""), 0);
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &count_handler);
  sigaction(SIGINT, &old, nullptr);
}

TEST(PageFile, CopiedWhenNotATerminal) {
  char path[] = "/tmp/velquor-page-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "line one\nline two\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  testing::internal::CaptureStdout();
  page_file(path);
  page_file(std::string(path) + ".missing");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
  unlink(path);
}

}  // namespace
}  // namespace velquor::runtime
