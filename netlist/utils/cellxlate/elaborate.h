// Turns parsed HSL cells into modules of the instance model and writes them as NLD.
#pragma once

#include <cstdio>
#include <vector>

#include "netlist/utils/cellxlate/hsl_tree.h"
#include "netlist/utils/cellxlate/instance_model.h"

namespace velquor::cellxlate {

// Problems met while building (unknown components and component types); each is reported on
// the error stream as it is found.
struct Elaboration {
  std::FILE* err = stderr;
  int sorrel_error = 0;
};

// What hsl_make hands out per cell: the cell's module, which the record holds.
inline constexpr objlib::TypeCode kCellRecord = 271;
struct CellRecord : objlib::Object {
  Module* module;
};

// The list of cell records, one per cell of the stored parse result (hsl_end), in the reverse
// order of the cells; the caller holds the list by one temporary count, and releasing it
// releases every module. The parse result is let go once the modules are built.
objlib::Object* hsl_make(Elaboration& e);
// The module of a cell record of that list.
inline Module* module_of(const objlib::Object* record) {
  return static_cast<const CellRecord*>(record)->module;
}

// Writes one module as an NLD module file. Path names are printed relative to the module with
// the delimiters "/" and ".", which it sets.
void print_nld(Module* module, std::FILE* out);

}  // namespace velquor::cellxlate
