// Hierarchy editing: new empty NLD modules, enclosing children into a child, dissolving NLD
// children into their parent, writing the current module and replacing its contents from a
// file, and inverting an external pin. The nets are flat, so none of these rewires a connection:
// they move modules between parents and add or remove the pins through which nets cross a
// module's boundary.
#pragma once

#include <string>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Model;
using netlist::Module;

// Moves child x of its parent into the target child t, giving t a pin for every net of x that
// leaves t. False (after its message) when a global pin of x crosses t's boundary under a name
// that t uses for another pin.
bool enclose_one(Model& m, Module* t, Module* x);
// Dissolves the NLD child x into its parent.
void disclose_one(Model& m, Module* x);
// Dissolves every unfrozen NLD child of the module into it, depth first.
void flatten(Model& m, Module* mod);
// Moves the children of an NLD module x back into its parent, keeping their names when free,
// joining x's global pins to the parent's, and removes x.
void dissolve_keeping_names(Model& m, Module* x);
// Joins the global pins of x to the pins of the same names of its parent, making those that are
// missing (the first step of disclosing).
void join_global_pins(Model& m, Module* x);

// out: writes the current module as an NLD file "<dir>/<class>.nld". False when refused.
bool direct_out(Model& m, Module* mod, const std::string& dir);
// in and ina: replaces the module's contents by the module of its class read from `dir`
// (followed by the library directories).
void direct_in(Model& m, Module* mod, const std::string& dir,
               const std::vector<std::string>& lib_dirs, bool by_area);
// inv: inverts an external pin of the top module by an inverter.
void inverse(Model& m, const std::string& pin_name);

}  // namespace velquor::cellfit
