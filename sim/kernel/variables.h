// Variables substituted after "$": script arguments, the current level's macros, the
// shell's special variables, setenv variables and the process environment, in that order.
#pragma once

#include <string>

#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

// The value of a variable; false when no source knows the name.
bool get_var(const std::string& name, std::string& value);
}  // namespace velquor::kernel
