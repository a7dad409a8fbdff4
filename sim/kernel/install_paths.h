// Paths inside the install tree that the shell looks into.
#pragma once

#include <string>

namespace velquor::kernel {

// The data directory joined with `sub` ("lib/kairo2" for the script fallback).
std::string install_data_path(const char* sub);

}  // namespace velquor::kernel
