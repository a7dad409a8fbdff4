// Inverter reduction over the top module: flattening of its inverters into connection
// polarities, the greedy search over gate reversals, negations and exclusive-OR absorption,
// the rebuild of cell classes and restored inverters, and the NLD text of the result.
//
// Rewritable submodules are flattened into the top module for the search; without -f the
// hierarchy is rebuilt afterwards, with -f the result stays one flat top module. Connections
// to bidirect nets keep their polarity. For any design it cannot handle flatten() says so, and
// the caller copies the design unchanged.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "netlist/utils/polarfix/design.h"

namespace velquor::polarfix {

class Reduction;

struct ReductionDeleter {
  void operator()(Reduction* r) const;
};
using ReductionPtr = std::unique_ptr<Reduction, ReductionDeleter>;

// Flattens the top module; null (after its message, if any) when the design cannot be handled.
ReductionPtr flatten(const Design& d, const Options& o, std::FILE* err);

// Runs the search; false (after its message) when the reduction fails.
bool reduce(Reduction& r);

// Removes the protection buffers of irreversible nets, keeping a buffer or an inverter where a
// net needs one; false when a buffer is not as it was made.
bool unprotect(Reduction& r);

// The number of inverters the result needs; `unprotected` after unprotect(), when the count is
// that of the inverters the rebuild writes.
int count_result(Reduction& r, bool unprotected);

// Applies the flags, restores one inverter per net that needs it, and returns the NLD texts of
// the result: the top module first, then (without -f) every rewritten submodule under its new
// name.
struct Written {
  std::string name;  // module name, the file name without extension
  std::string text;
};
std::vector<Written> rebuild(Reduction& r);

// Whether the instance that holds a module record (itself, or the module that contains it) is
// connected in the rebuilt module.
bool module_connected(const Reduction& r, int module);

// Whether a module record's content was rewritten into the result (the top, and with -f the
// rewritable submodules).
bool module_rewritten(const Reduction& r, int module);

}  // namespace velquor::polarfix
