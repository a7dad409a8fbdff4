// The table of child processes that kairo2 started (pipe streams, exec).
//
// Every child is waited for by its own pid; SIGCHLD keeps its default disposition, so a
// child that nobody waits for any more is reaped later with a non-blocking wait.
#pragma once

#include <sys/types.h>

namespace velquor::kernel {

// Gives SIGCHLD its default disposition: one ignored by the program that started kairo2
// would let the system reap every child, and no wait could collect a status.
void ux_init();
// Registers a child that somebody will wait for.
void ux_cat(pid_t pid);
// Abandons a child: it is reaped without anybody looking at its status.
void ux_uncat(pid_t pid);
// Waits for a registered child and returns its wait status; -2 for an unknown pid.
int ux_wait(pid_t pid);
// Reaps abandoned children that have ended (called at command boundaries).
void ux_reap_abandoned();

}  // namespace velquor::kernel
