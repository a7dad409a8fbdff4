// Function-based enclosure: the cells of a module whose functions are trees of and, or and
// buffer operations are grouped into new NLD submodules of bounded input count, grown greedily
// one neighbouring cell at a time; dise dissolves such submodules again.
#pragma once

#include <string>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Model;
using netlist::Module;

// enci: one cluster of at most n inputs, from the named start cell (empty: the cell with the
// fewest inputs).
void enci(Model& m, Module* mod, int n, const std::string& start);
// encid: one cluster from the worst path of an edge ('%', '/' or '\').
void encid(Model& m, Module* mod, int n, char edge);
// encia: clusters one after another while suitable cells are left.
void encia(Model& m, Module* mod, int n, bool random);
// dise: dissolves the enclosure modules (with at most n cells; -1 for all).
void dise(Model& m, Module* mod, int n);

}  // namespace velquor::cellfit
