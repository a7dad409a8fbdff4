// polarfix: reads an NLD/PCD design and writes it into a write directory with fewer inverters.
#pragma once

#include <string>
#include <vector>

#include "netlist/utils/polarfix/design.h"

namespace velquor::polarfix {

// Parses the command line; false (after the usage text) when it is incomplete or repeats a part.
bool polarfix_args(const std::vector<std::string>& args, Options& o, std::FILE* err);

// The whole program: returns its exit status.
int polarfix_main(int argc, char** argv);

}  // namespace velquor::polarfix
