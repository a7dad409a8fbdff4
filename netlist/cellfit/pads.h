// Pad insertion: I/O pad cells chosen by the operator of their def-function, inserted between an
// external pin and the logic, replacing another pad or the 3-state buffer of a tristate or
// bidirect pin, with inverters added or removed at the pad's inner side to keep the polarity.
#pragma once

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Atom;
using netlist::Model;
using netlist::Pin;

// Pads one pin. `cls` is null for the automatic class; invert mode 1 inverts the external
// polarity (-inv), 2 keeps it; freeze 0 leaves new pads unfrozen (-unfrz).
void do_pad(Model& m, Pin* p, Atom cls, int invert_mode, int freeze);
// Pads every external pin with automatic classes.
void do_all_pad(Model& m, int invert_mode, int freeze);
// Lists pads: kind null (all pad classes), a pad operator, or "pin" (the pins with their pads).
void do_lpad(Model& m, const char* kind);

}  // namespace velquor::cellfit
