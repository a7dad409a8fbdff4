// The vornread command: runs the vorn translator on a source and adds the module classes it
// makes to the loaded ones.
#pragma once

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// Library-relative name of the translator image of a memory model ("" for none).
const char* ___kairo2_image_file_path(int model);

int cmd_vornread(Tokens& t);

}  // namespace velquor::kernel
