// The instance tree: one module per instance, built from the top class, with one flat net per
// electrical net of the whole design, and the pin types of NLD modules derived from the cells
// connected to them.
#pragma once

#include "netlist/core/model.h"

namespace velquor::netlist {

enum class DeriveMode {
  kBuild,   // messages name the class (the builder)
  kModule,  // messages name the module's path (scalcm)
  kSilent,  // no messages (scalc)
};

// Builds the tree of the top class; ends the program when an error has been counted, then
// removes the NLD class definitions.
Module* install(Model& model, Class* top);
// Builds one module with everything below it (the caller links it into its parent).
Module* build(Model& model, Class* cls, Atom instance_name);
void remove_all_nld_class(Model& model);
void derive_pin_types(Model& model, Module* m, DeriveMode mode);

// What a pin's net holds inside a module M, as the pin-type derivation and the NLD writer count
// it.
struct PinCounts {
  int inputs = 0, outputs = 0, tristates = 0, bidirects = 0, own = 0;
};
PinCounts count_pin_net(const Pin* p, const Module* m);

}  // namespace velquor::netlist
