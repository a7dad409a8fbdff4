// The nets of one module's level, as the writers see them: which nets touch the module's own
// pins or its direct children's pins, and what each such net connects inside and outside it.
#pragma once

#include <string>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Module;
using netlist::Net;
using netlist::Pin;

// What one net connects, seen from a module M.
struct NetCensus {
  int in = 0, out = 0, tri = 0, bid = 0;  // library-cell pins anywhere in M's subtree
  int ext = 0;                            // M's own pins
  int child = 0;                          // pins of M's direct children
  int outside = 0;                        // pins outside M's subtree
};

NetCensus net_census(const Net* n, const Module* m);

// The nets on M's pins and its direct children's pins, each once, in the order of the design's
// net list (found from the pins, so a module costs its own size and not the design's).
std::vector<Net*> level_nets(const Module* m);

// The library-cell pins of type input, output and tristate on p's net inside M's subtree, and
// M's own pins on it.
NetCensus pin_census(const Pin* p, const Module* m);

enum class Supply { kNone, kVdd, kGnd };

// The supply a pin name stands for: the netlist formats' own names, and the VDD and VSS that the
// netlist programs give their supply pins.
Supply supply_of(const std::string& name);

// The first global pin of an NLD module on the net decides what the net is.
Supply net_supply(const Net* n);

}  // namespace velquor::cellfit
