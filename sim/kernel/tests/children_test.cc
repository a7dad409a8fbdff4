// The child table: every child is waited for by its own pid, and its status is collected.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "sim/kernel/children.h"

namespace velquor::kernel {
namespace {

pid_t child_exiting_with(int status) {
  const pid_t pid = fork();
  if (pid == 0) _exit(status);
  return pid;
}

// A SIGCHLD ignored by whoever started kairo2 would let the system reap the children before
// anybody collects their status; start-up gives the signal its default back.
TEST(Children, StatusCollectedEvenWhenSigchldWasIgnored) {
  struct sigaction ign {}, old {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGCHLD, &ign, &old);
  ux_init();
  const pid_t a = child_exiting_with(3);
  const pid_t b = child_exiting_with(0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ux_cat(a);
  ux_cat(b);
  const int sb = ux_wait(b);
  const int sa = ux_wait(a);
  ASSERT_TRUE(WIFEXITED(sa));
  EXPECT_EQ(WEXITSTATUS(sa), 3);
  ASSERT_TRUE(WIFEXITED(sb));
  EXPECT_EQ(WEXITSTATUS(sb), 0);
  EXPECT_EQ(ux_wait(a), -2);  // collected once
  sigaction(SIGCHLD, &old, nullptr);
}

}  // namespace
}  // namespace velquor::kernel
