// Removal of netlist objects from the instance tree. Every command that changes the netlist
// deletes through these operations, which keep the model consistent: a pin points to its dot
// and the dot back to the pin, a net lists its dots, and no net without dots stays on net_root.
// Each operation frees what it takes out; there is no undo.
#pragma once

#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Dot;
using netlist::Model;
using netlist::Module;
using netlist::Net;
using netlist::Pin;

// Takes the dot off its net and frees it, clearing its pin's dot; when it was the net's only
// dot the whole net goes (as remove_net).
void remove_dot(Model& m, Dot* d);
// Takes the net off net_root and frees it with its dots; their pins stay, unconnected.
void remove_net(Model& m, Net* n);
// Takes the pin off its owner's pin list, removes its dot and frees it.
void remove_pin(Model& m, Pin* p);
// Unlinks the module from its parent (when it has one) and frees it with its whole subtree and
// all their pins; nets lose the dots of those pins and nets left without dots go.
void remove_module(Model& m, Module* mod);
// remove_module for many cells the caller has already unlinked from their parents, with one walk
// of each net they sit on: a supply net holds a large part of a design's pins, and taking the
// cells' dots off it one at a time would walk it once for each.
void remove_unlinked_cells(Model& m, const std::vector<Module*>& cells);
// For a module the caller has already unlinked from the tree: its pins go to the garbage pin
// list, ownerless and unconnected but still readable (name, type, load form), until
// remove_garbage_pin; the module and its subtree are freed. A dot still on a net that lives on
// net_root is taken off that net (the net keeps its other dots); a dot on a net the caller took
// off net_root frees that net with it.
void remove_isolated_module(Model& m, Module* mod);
// Frees every pin of the garbage pin list and empties it.
void remove_garbage_pin(Model& m);
// The garbage pin list (freed all at once, so its order does not matter).
std::vector<Pin*>& garbage_pin_root();

// Takes a dot off its net's dot list without freeing anything (the net may be left empty).
void unlink_dot(Dot* d);
// True while the net is on net_root.
bool net_is_live(const Model& m, const Net* n);

}  // namespace velquor::cellfit
