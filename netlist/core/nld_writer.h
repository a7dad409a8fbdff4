// The NLD writer: one module instance as an NLD module file.
#pragma once

#include <cstdio>

#include "netlist/core/model.h"

namespace velquor::netlist {

enum class WriteResult {
  kWritten,
  // A net crosses the module's boundary without one of its pins: the model is inconsistent.
  // The caller stops the program with "crash. ?? illegal net appears in program module(write)."
  kIllegalNet,
};

// Writes module `m` on `stream` under its write name (its class name when no write name was
// set; children likewise). With keep_types the top module's pins are written with their
// declared types; otherwise pin types are derived from the netlist, with their reports on the
// model's error stream. A PCD module writes nothing.
WriteResult nld_writem(Model& model, const Module* m, std::FILE* stream, bool keep_types);

// The text printed on the output stream before the fatal stop of an illegal net.
void report_illegal_net(Model& model);

}  // namespace velquor::netlist
