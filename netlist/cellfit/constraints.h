// Constraints: linear forms over event times, loads, variables and constants that must not be
// negative, from the cells' entries and from the shell words that attach them to the top
// module's pins; their checks, listings and the four lists of failures the optimization and
// the failure histograms work from.
#pragma once

#include <string>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Atom;
using netlist::Model;
using netlist::Module;
using netlist::Pin;

// A constraint of one module, its terms bound to the module's pins.
struct ModConstraint {
  Atom name;
  Atom opt_type;
  netlist::Form form;  // list order
};

struct Failure {
  double difference;
  double target;
  Pin* pin;
  char edge;
};

enum FailureKind { kSpeedUp = 1, kSpeedDown = 2, kPowerUp = 4, kPowerDown = 5 };
// The failure list of a kind, sorted by decreasing difference once collected.
std::vector<Failure>& failure_list(int kind);

double constraint_value(Model& m, const netlist::Form& form);
// mode 1 failures with advice, 2 satisfied constraints, 3 the list, 4 collect failures of
// opt_type without output.
void constraint_check(Model& m, Module* module, int mode, Atom opt_type);
// Collects the failures of one opt_type below the module into the list of its kind, sorted
// worst first.
void collect_failures(Model& m, Module* module, int kind, const char* type);
void hist_lctf_make(Model& m, Module* module);
void hist_lctf_free();

// The top module's external constraints, newest first.
std::vector<ModConstraint>& external_constraints();

}  // namespace velquor::cellfit
