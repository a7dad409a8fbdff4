// Reader of NLD module files as fpganet accepts them: def-module forms holding def-pin,
// def-comp, def-net and def-special forms, and nothing else.
#pragma once

#include <cstdio>
#include <deque>
#include <string_view>

#include "netlist/fpganet/records.h"

namespace velquor::fpganet {

// Reads the text of one NLD file and appends its modules to `modules`, numbering pins,
// components and nets from `counters`. Returns the number of modules read, or -1 on a syntax
// error (after a diagnostic line and "parse error" on `err`); the modules read before the error
// stay in the list. Bad characters are reported on `err` and skipped.
int parse_nldx(std::string_view text, std::deque<NldModule>& modules, NldCounters& counters,
               std::FILE* err);

}  // namespace velquor::fpganet
