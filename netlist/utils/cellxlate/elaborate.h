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

// The list of modules, one per cell of the stored parse result (hsl_end), in the reverse order
// of the cells; the caller holds the list by one temporary count.
objlib::Object* hsl_make(Elaboration& e);

// Writes one module as an NLD module file. Path names are printed relative to the module with
// the delimiters "/" and ".", which it sets.
void print_nld(Module* module, std::FILE* out);

}  // namespace velquor::cellxlate
