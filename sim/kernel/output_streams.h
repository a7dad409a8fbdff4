// The speak (normal output) and claim (messages) stream stacks, and the replacement of an
// output stream whose reader went away.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include "sim/kernel/shell_state.h"
#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// The claim stream for a message: when both streams write to one file, pending speak output
// is flushed first so that the file keeps the order of events.
std::FILE* claim_stream();

// Makes the bottom records (standard output, standard error) and drops any others.
void streams_init();

// Opens "|command" (a pipe into the command, whose standard output is `fd`) or a file with
// `mode`; null on failure (after an X11 message for a pipe).
std::FILE* out_open(const char* path, pid_t* child, const char* mode, int fd);

// Replaces a stream that has its error indicator set (its reader went away): speak goes to
// /dev/null, claim to /dev/tty or /dev/null, each with an X03 message. Called between
// commands; cheap when nothing failed.
void check_broken_pipe();
// Flushes the speak stream where its reader waits for each command's output (a pipe), so a
// broken pipe shows up at the command that wrote into it.
void flush_pipe_streams();
// Closes every output stream and waits for every pipe child of the output stacks (end of the
// run), reporting output lost on the way.
void streams_finish();
// The highest status of the reports of lost output so far (0 when nothing was lost): the run
// ends with at least this status.
int32_t lost_output_status();

// Commands.
int cmd_speak(Tokens& t);   // speak, speaka, claim, claima
int cmd_speakp(Tokens& t);  // speakp, speakpa, claimp, claimpa
int cmd_speakx(Tokens& t);  // speakx, claimx
int cmd_flush(Tokens& t);

// SIGPIPE: only notes the event; check_broken_pipe does the work in normal context.
void broken_pipe(int sig);

}  // namespace velquor::kernel
