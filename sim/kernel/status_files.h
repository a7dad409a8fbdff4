// Status files and memory dumps: the simulation state below a module instance (register and
// task values, memory contents, the current states of stages and segments) saved as a script
// of set, memset and memclr commands or as a binary status file, checked and loaded back,
// compared with the current state; and the dump of one memory.
//
// A status file is the line "Kairo status release 1.1\n" and one level record list: per
// member that holds state, in member order, a u16 type code, the name, and the payload; a
// stage, circuit or installed submodule record carries its own list; u16 0 ends a list. All
// numbers are big-endian. Loading trusts nothing in the file: the whole file is read and
// checked against the installed design before the first value changes.
#pragma once

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

int cmd_stsave(Tokens& t);
int cmd_stload(Tokens& t);
int cmd_stcmp(Tokens& t);
int cmd_memdmp(Tokens& t);

// Called after stload changed the state, so that the simulator recomputes what depends on it
// (the design becomes inconsistent); null for none.
void set_status_loaded_hook(void (*hook)());

// Puts the handlers of stsave, stload, stcmp and memdmp in place.
void status_files_init();

}  // namespace velquor::kernel
