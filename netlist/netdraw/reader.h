// Reading one NLD module file or PCD cell file, with the drawing forms (DEF-SYMBOL, SYMBOL-MAP).
#pragma once

#include <string>

#include "netlist/netdraw/state.h"

namespace velquor::netdraw {

// Reads the file; the module record of its last DEF-MODULE form, or null.
ModCell* bnf_nld_pcd(State& st, const std::string& path);

}  // namespace velquor::netdraw
