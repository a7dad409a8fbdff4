// Coded message lines of the kairo2 shell, printed on the claim stream as
//   level(status):code:command(sequence):time: text
// The message printer and the severity overrides live in the runtime; the shell supplies its
// state (settings words, running command, streams) through messages_attach().
#pragma once

#include <cstdint>

#include "runtime/messages.h"

namespace velquor::kernel {

// Connects the runtime's message printer to the shell's state.
void messages_attach();

// Prints under the overrides, records the effective severity as the last status (for a
// non-negative severity) and returns the effective severity.
int32_t error_print(const char* id, int32_t severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

using runtime::error_get_severity;
using runtime::error_list_severity;
using runtime::error_print_cont;
using runtime::error_print_force;
using runtime::error_print_nc;
using runtime::error_set_severity;
using runtime::error_unset_severity;

// Drops every override (tests).
void error_clear_severities();

}  // namespace velquor::kernel
