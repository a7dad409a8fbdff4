// Making, finding and ordering the drawing records, the built-in symbol kinds, and the binding
// of instances to their definitions after loading.
#pragma once

#include <string>

#include "netlist/netdraw/state.h"

namespace velquor::netdraw {

// Built-in symbol kinds.
enum SymbolKind : int {
  kDef = 0, kAnd, kOr, kInverter, kNand, kNor, kRegister, kSelector, kBus, kDmBus, kDmMod,
  kExor, kNexor, kBuffer, kBusDrive, kTriState, kTriState1, kTriState2, kTriState3,
  kAoi21, kAoi211, kAoi22, kAoi221, kAoi222, kAoi31, kAoi32, kAoi33,
  kOai21, kOai211, kOai22, kOai221, kOai222, kOai31, kOai32, kOai33,
};

// The kind of a built-in symbol name (upper case), or -1.
int get_symbol_num(const std::string& name);
const char* get_symbol(int kind);

ModCell* make_mod_cell(State& st, ModCell* parent, const std::string& class_name,
                       const std::string& inst_name, int def_flag);
PinCell* make_pin_cell(Store& store, ModCell* owner, const std::string& name, int type);
// Inserts a new pin into in_pins (types 16..23) or out_pins (32..38), in ascending name order.
void make_pin_list(State& st, ModCell* module, const std::string& name, int type);
DotCell* make_pin_dot(Store& store, PinCell* pin, int kind);

ModCell* search_class(const State& st, const std::string& name);
ModCell* search_instance(const ModCell* module, const std::string& name);
// Puts a new instance into the definition's list, in ascending order of class name and then
// instance name.
void insert_instance(ModCell* module, ModCell* inst);
PinCell* search_pin_cell(const ModCell* module, const std::string& name);
PinCell* search_pin_list(const ModCell* instance, const std::string& name);
int get_pin_cnt(const PinCell* list);

// Lengths first, then bytes.
int new_strcmp(const std::string& a, const std::string& b);
// mode 65: descending by new_strcmp of the names; any other mode: ascending `order`.
PinCell* sort_pin_cell(PinCell* list, int mode);

void set_mod_size(ModCell* module);
int chk_symbol(const State& st, ModCell* module);
// Binds the module list (only the top module without -a Y); 0 or -1.
int chk_tbl(State& st);
void make_net_side(ModCell* module);

}  // namespace velquor::netdraw
