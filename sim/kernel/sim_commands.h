// The simulation commands of the shell (fwd, set, hold, release, memset, memclr) and the
// joining of the simulation kernel to the shell.
#pragma once

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// Gives the kernel its host services and puts the handlers of the simulation commands (and
// of the report and request commands) in place.
void sim_commands_init();

int cmd_fwd(Tokens& t);
int cmd_set(Tokens& t);
int cmd_hold(Tokens& t);
int cmd_release(Tokens& t);
int cmd_memset(Tokens& t);
int cmd_memclr(Tokens& t);

}  // namespace velquor::kernel
