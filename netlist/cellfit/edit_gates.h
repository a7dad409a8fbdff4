// The editing commands' recognition of simple gates by their def-function entries (never by cell name): the gate
// family and fan-in of a cell, constant cells, and the library lookups that find a cell of a
// wanted family among the heads of the cell groups.
#pragma once

#include "netlist/core/model.h"

namespace velquor::cellfit::gates {

using netlist::Class;
using netlist::ClassFunction;
using netlist::Model;
using netlist::Module;
using netlist::Net;
using netlist::Pin;

enum GateCode : int {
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

// The family of a class's function list, its output (class) pin and fan-in.
int function_chk(const Class* cls, const Pin** output = nullptr, int* fanin = nullptr);
// The same for a module: 0 for an NLD module and for a cell whose parent is frozen; the output
// is the module's own pin.
int gate_chk(const Module* m, Pin** output = nullptr, int* fanin = nullptr);
// function_chk of a module's class regardless of its parent's freeze (0 for an NLD module).
int module_function_chk(const Module* m, Pin** output = nullptr, int* fanin = nullptr);
// 1 buffer, 2 inverter (a function that is a bare pin), else 0; 0 for frozen parents as gate_chk.
int inv_chk(const Module* m, Pin** output = nullptr);

// 1 for a constant-high cell, 2 for a constant-low one, else 0.
int const_cell_kind(const Class* cls);
// Removes the first cell on the net whose parent is unfrozen and which is a constant cell of
// the kind (1 high, 2 low); 1 when it did. The net is gone when that cell was its only dot.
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

}  // namespace velquor::cellfit::gates
