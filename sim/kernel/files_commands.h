// Commands over the file system and the system shell: the working directory, directory
// listings, removing files, and running a shell command line.
#pragma once

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

int cmd_dir(Tokens& t);
int cmd_ldir(Tokens& t);
int cmd_delete(Tokens& t);
int cmd_exec(Tokens& t);

}  // namespace velquor::kernel
