/*
 * Joins the runtime's message printer to the shell: callbacks give it the shell's settings,
 * command and streams, and error_print forwards to it after telling the shell hooks.
 */
#include "sim/kernel/messages.h"

#include <cstdarg>

#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

void messages_attach() {
  runtime::message_shell shell;
  shell.message_severity = [] { return Environment.message_severity; };
  shell.last_status = [] { return Environment.last_status; };
  shell.set_last_status = [](int32_t s) { Environment.last_status = s; };
  // Without a top module there is no time to report: the result is false and *time stays
  // unwritten.
  shell.sim_time = [](uint32_t* time) {
    if (TOP_module == nullptr) return false;
    *time = Environment.time;
    return true;
  };
  shell.command = [] { return Command.c_str(); };
  shell.command_seq = [] { return Cmd_seqnum; };
  shell.claim_stream = [] { return claim_stream(); };
  shell.speak_stream = [] { return speaking; };
  runtime::message_shell_set(shell);
}

int32_t error_print(const char* id, int32_t severity, const char* format, ...) {
  // The hook gets the bare format, before the arguments are filled in and before severity
  // overrides apply.
  shell_hooks().message_raised(id, format);
  va_list ap;
  va_start(ap, format);
  const int32_t e = runtime::error_vprint(id, severity, format, ap);
  va_end(ap);
  return e;
}

void error_clear_severities() { runtime::error_unset_severity(nullptr, nullptr); }

}  // namespace velquor::kernel
