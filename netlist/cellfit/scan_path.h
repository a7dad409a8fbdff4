// The scan-path (TSC) file: the design's scan chain, from the top-module pin that feeds the
// first register's scan-in pin, register by register through scan-out and scan-in pins, to the
// top-module pin where it ends; written as "<top class>.tsc" in the working directory.
#pragma once

#include "netlist/core/model.h"

namespace velquor::cellfit {

// Writes the file and reports on the error stream. A chain that breaks or comes back to a
// register is reported and counted as an error, and no file is written then.
void scan_path(netlist::Model& m);

}  // namespace velquor::cellfit
