// The end of a program's run: output lost on a full disk or a closed descriptor raises no
// signal, so a run checks its standard output before it ends and never reports such a loss as
// success.
#pragma once

namespace velquor::runtime {

// Flushes standard output. When that fails, or an earlier write to it failed, prints
// "<program>: standard output could not be written" on standard error and returns 1 in place
// of a status of 0; any other status is returned as it is.
int finish_standard_output(const char* program, int status);

}  // namespace velquor::runtime
