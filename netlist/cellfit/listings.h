// The listing and statistics commands: what the current module holds, and the recomputation of
// sums and pin types after edits.
#pragma once

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Atom;
using netlist::Model;
using netlist::Module;

void lc_do(Model& model, const Module* m);
void lca_do(Model& model, const Module* m);
void ls_do(Model& model, const Module* m);
void ls_do_class(Model& model, const Module* m, Atom class_name);
void lsn_do(Model& model, const Module* m);
void lp_do(Model& model, const Module* m);
void lct_do(Model& model, const Module* m);
void scalc(Model& model, Module* top);
void scalcm(Model& model, Module* m, bool verbose);

// 1 for a module synthesized from vorn: a class name without "-".
bool vorn_module(const Module* m);
// The synthesized gates of a module (the move command's report).
double lg_do(const Module* m);

// A pin's own load: the value of its load form.
double pin_load(const netlist::Pin* p);

}  // namespace velquor::cellfit
