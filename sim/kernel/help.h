// The help command: help files (<item>.hlp) from the install tree or the user's directories.
#pragma once

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

int cmd_help(Tokens& t);

}  // namespace velquor::kernel
