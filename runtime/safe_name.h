// Names read out of a file (class names, library names) that become file names: one holding
// "/", or that is "." or "..", would put a file outside the directory the user chose.
#pragma once

namespace velquor::runtime {

// False for a null name, a name holding "/", and the names "." and "..".
bool name_is_safe(const char* name);

}  // namespace velquor::runtime
