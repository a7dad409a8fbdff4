// Recognition of simple gates by their def-function entries, never by their names: the gate
// family and fan-in of a cell, the constant cells, the library lookups that find a cell of a
// wanted family among the heads of the cell groups, and bid_split, which turns every top pin
// driven by a 3-state buffer into three one-way pins.
#pragma once

#include <cstdint>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Class;
using netlist::ClassFunction;
using netlist::Model;
using netlist::Module;
using netlist::Net;
using netlist::Pin;

enum GateFamily : int {
  kNotGate = 0,
  kBufferGate = 1,
  kInverterGate = 2,
  kAndGate = 3,
  kNandGate = 4,
  kOrGate = 5,
  kNorGate = 6,
  kEorGate = 7,
  kEnorGate = 8,
};

// The family of a class's single simple function, with its output (class) pin and fan-in given
// back when asked for (only for a gate), or kNotGate.
int function_chk(const Class* cls, const Pin** output = nullptr, int* fanin = nullptr);
// The same for a module: kNotGate for an NLD module and for a cell whose parent is frozen; the
// output is the module's own pin.
int gate_chk(const Module* m, Pin** output = nullptr, int* fanin = nullptr);
// function_chk of a module's class regardless of its parent's freeze (0 for an NLD module).
int module_function_chk(const Module* m, Pin** output = nullptr, int* fanin = nullptr);
// 1 buffer, 2 inverter (a function that is a bare pin), else 0; 0 for frozen parents as gate_chk.
int inv_chk(const Module* m, Pin** output = nullptr);

enum ConstantKind { kConstantHigh = 1, kConstantLow = 2 };
// kConstantHigh for a cell of one entry (out (true)), kConstantLow for (^out (true)), else 0.
int const_cell_kind(const Class* cls);
// Removes the first cell on the net whose parent is unfrozen and which is a constant cell of
// the kind; 1 when it did. The net is gone when that cell was its only dot.
int const_chk_rm(Model& m, Net* net, int kind);

// The first group head with the family and fan-in, or null.
Class* find_gate_class(int code, int fanin);
// An n-input NAND (NOR) head; for n = 1 an inverter head answers too.
Class* get_nand(int n);
Class* get_nor(int n);

// The instance pin of a module that stands for a pin of its class.
Pin* mod_pin(const Module* m, const Pin* class_pin);
// Pins of a module by type in pin order: the first and the last of a type, or null.
Pin* first_pin_of_type(const Module* m, std::uint16_t type);
Pin* last_pin_of_type(const Module* m, std::uint16_t type);
// The cell's single function entry when it has exactly one, else null.
const ClassFunction* single_function(const Module* m);
// An inverter cell: exactly one function entry, a bare pin of the other polarity than the
// output.
bool is_inverter_cell(const Module* m);

// bid_split on the top module. Every pin is checked before any is split; a design that cannot
// be split is reported and counted, and nothing changes. Returns false then.
bool bid_split(Model& m);

}  // namespace velquor::cellfit
