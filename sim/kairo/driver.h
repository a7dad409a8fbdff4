// kairo's simulation driver over the shared kernel: its step order, its error report and
// the user's forced values.
#pragma once

#include "sim/kairo/shell.h"

namespace velquor::kairo {

// Joins the kernel at start-up: host services and the design model's dialect.
void driver_init();
// The state must be settled again before it is read or stepped.
void mark_inconsistent();
// Settles the current step when something changed since the last settling.
void settle_if_needed();
// A new top module or submodule instance was installed.
void installed(FACILITY* instance);

void vorn_set(FACILITY* f, const VALUE* value);
void vorn_set_state(FACILITY* f, FACILITY* state);
void vorn_hold(FACILITY* f);
void vorn_release(FACILITY* f);

// reports.cc: what the driver runs after each step.
void do_reports();
// Runs the schedule entries due now; kQuit when one of them ended kairo.
int do_schedule();
bool schedule_due();
// The request list's terminal `old` is now joined in `link`.
void request_relink(FACILITY* old, FACILITY* link);

}  // namespace velquor::kairo
