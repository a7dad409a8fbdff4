// Names read out of a file (class names, library names) that become file names: one holding
// "/", or that is "." or "..", would put a file outside the directory the user chose.
#pragma once

#include <string>

namespace velquor::runtime {

// False for a null name, a name holding "/", and the names "." and "..".
bool name_is_safe(const char* name);

// The same for a name that may hold a NUL byte, refused too: the path made from it would end
// there, naming some other file.
bool name_is_safe(const std::string& name);

}  // namespace velquor::runtime
