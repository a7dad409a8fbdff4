// Recognition of simple gates by their def-function entries, never by their names: the gate
// family and fan-in of a function list, the constant cells, the library lookups that find a
// cell of a wanted family, and bid_split, which turns every top pin driven by a 3-state buffer
// into three one-way pins.
#pragma once

#include <memory>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Class;
using netlist::ClassFunction;
using netlist::Model;
using netlist::Module;
using netlist::Net;
using netlist::Pin;

enum GateFamily {
  kNotGate = 0,
  kBuffer = 1,
  kInverter = 2,
  kAnd = 3,
  kNand = 4,
  kOr = 5,
  kNor = 6,
  kXor = 7,
  kXnor = 8,
};

using FunctionList = std::vector<std::unique_ptr<ClassFunction>>;

// The family of a list of one simple function (its output pin and fan-in given back), or
// kNotGate.
int function_chk(const Model& m, const FunctionList& list, const Pin** output, int* fanin);
// function_chk of a library cell whose parent is not frozen, with the module's output pin; 0
// for an NLD module.
int gate_chk(const Model& m, const Module* mod, Pin** output);
// 1 for a buffer and 2 for an inverter whose function is a bare pin, else 0.
int inv_chk(const Model& m, const Module* mod, Pin** output);

enum ConstantKind { kConstantHigh = 1, kConstantLow = 2 };
// A cell of one entry (out (true)) (high) or (^out (true)) (low).
bool constant_cell(const Model& m, const Class* cls, int kind);
// Removes the first constant cell of the kind (with an unfrozen parent) found on the net and
// returns 1, else 0. When the cell's output was the net's only dot the net goes with it.
int const_chk_rm(Model& m, Net* net, int kind);

// The first group head of an n-input NAND (NOR) gate; for n = 1 an inverter answers too.
Class* get_nand(const Model& m, int n);
Class* get_nor(const Model& m, int n);
// The first group head of that family and fan-in, or null.
Class* find_gate_class(const Model& m, int code, int n);

// bid_split on the top module. Every pin is checked before any is split; a design that cannot
// be split is reported and counted, and nothing changes. Returns false then.
bool bid_split(Model& m);

}  // namespace velquor::cellfit
