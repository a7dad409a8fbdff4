// Constants as global supply pins: a constant signal is a global pin named by the high name
// ("VDD") or the low name ("VSS") of every NLD module that needs it. Constant cells are
// replaced by such pins, gate inputs made redundant by another input are tied to them, and insg
// adds such a pin to every unfrozen NLD module.
#pragma once

#include <unordered_map>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Atom;
using netlist::Model;
using netlist::Module;
using netlist::Net;
using netlist::Pin;

// Counts the modules named `name` and the non-global pins named `name` over the whole tree,
// printing a line for each (unless interrupted).
int global_name_check(Model& m, Atom name);
// The module's supply pin of that name, made (global, at the head of its pins) when missing.
Pin* supply_pin(Model& m, Module* mod, Atom name);
// The net of a supply pin, made at the head of net_root when the pin has none.
Net* supply_net(Model& m, Pin* supply);
// Moves a pin onto the supply net of `name` in module `a`.
void tie_to_supply(Model& m, Pin* p, Module* a, Atom name);
// Ties a pin to the supply `name` of its nearest unfrozen NLD module (nothing when there is
// none); a pin of that name there that is no supply pin stops the program with `clash`.
void tie_to_nearest_supply(Model& m, Pin* p, Atom name, const char* clash);
// 1 when a dot of the net is a global pin of an NLD module named `high`, 2 for `low` (the first
// such dot decides), else 0.
int net_constant(const Net* n, Atom high, Atom low);

// While it lives, net_constant answers from an index of the supply pins instead of walking the
// net (a supply net may hold most of a design's pins). Its owner refreshes it after anything
// that changes which nets hold supply pins (a merge of nets); tying pins to supply nets and
// making supply pins keep it current.
class SupplyIndex {
 public:
  SupplyIndex(Model& m, Atom high, Atom low);
  ~SupplyIndex();
  SupplyIndex(const SupplyIndex&) = delete;
  SupplyIndex& operator=(const SupplyIndex&) = delete;
  void refresh();
  void add(Pin* supply);
  int constant(const Net* n) const;

 private:
  Model& m_;
  Atom high_, low_;
  std::vector<Pin*> pins_;
  std::unordered_map<const Net*, int> by_net_;
};

// Replaces the constant cells of a kind (1 high, 2 low) by supply pins named `name`; false when
// the name check refused the name (nothing changed).
bool replace_const_force(Model& m, Atom name, int kind);
// insg.
void insert_global_pin(Model& m, Atom name);
// Ties redundant gate inputs to the supplies; adds a pass count to the change counter.
void replace_gate_by_const(Model& m, Atom high, Atom low, int& diff);

}  // namespace velquor::cellfit
