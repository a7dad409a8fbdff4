// The vornread command: runs the vorn translator on a source and adds the module classes it
// makes to the loaded ones.
#pragma once

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

int cmd_vornread(Tokens& t);

}  // namespace velquor::kernel
