// Commands that define variables: the current level's macros (define, undef, rmacro) and the
// run's global variables (setenv).
#pragma once

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

int cmd_define(Tokens& t);  // define, setenv
int cmd_undef(Tokens& t);
int cmd_rmacro(Tokens& t);

}  // namespace velquor::kernel
