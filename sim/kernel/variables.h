// Variables substituted after "$": script arguments, the current level's macros, the
// shell's special variables, setenv variables and the process environment, in that order.
#pragma once

#include <map>
#include <string>

namespace velquor::kernel {

// Name -> value, in byte-wise name order (listings print in that order).
using VarList = std::map<std::string, std::string>;

// Macros of the current input level; a level's list is saved while a deeper level runs.
extern VarList VAR_root;
// setenv variables, global for the whole run.
extern VarList ENV_root;

// The value of a variable; false when no source knows the name.
bool get_var(const std::string& name, std::string& value);

// Hook for the monitor status (0 false, 1 unknown, 2 true).
extern int (*Monitor_status)();

}  // namespace velquor::kernel
