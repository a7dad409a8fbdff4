// Groups of interchangeable library cells: cells whose functions are structurally equal once put
// in one canonical order, with their pins numbered by first use in that order, so that a pin of
// one cell is matched with the pin of the same number of another.
#pragma once

#include <string>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::netlist {

// A group of interchangeable cells. Members are kept newest first until sort orders them.
struct CellGroup {
  std::vector<Class*> members;
};

}  // namespace velquor::netlist

namespace velquor::cellfit {

using netlist::CellGroup;
using netlist::Class;
using netlist::Model;
using netlist::Module;

// The groups, newest first until lib orders them (class_class_root).
std::vector<CellGroup*>& class_class_root();

// Puts every PCD class with functions and without a group into its group (once, after the
// libraries are read): sorts its functions, numbers its pins, finds or makes the group.
void class_classify(Model& m);
// lib: orders the groups and lists them with their members.
void class_class_out(Model& m);
// sort: orders the members of every group by the key; false (with the key message) for an
// unknown key.
bool lib_sort(Model& m, const std::string& key);
// The members of the buffer group and of the clock-buffer group (null when there is none).
const std::vector<Class*>* get_driver(const Model& m);
const std::vector<Class*>* get_clock_driver(const Model& m);
// clock: checks every clock input below the module.
void clock_do(Model& m, Module* module);

}  // namespace velquor::cellfit
