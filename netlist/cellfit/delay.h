// The static delay engine: net loads from the pins' load forms, event times propagated from the
// source nets through the delay arcs of the library cells, and the search of the chain of arcs
// that explains a time.
//
// Each net carries its load, its latest and earliest time per edge ("%", "/", "\"), its level
// and its state. A module's arcs are its class's delay entries in the module's order (the order
// the file gave them); they are indexed per class by from-pin and to-pin so that neither the
// propagation nor the search looks at arcs of other pins.
#pragma once

#include <cstdint>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Class;
using netlist::Form;
using netlist::Model;
using netlist::Module;
using netlist::Net;
using netlist::Pin;

enum NetState : std::uint16_t {
  kNormal = 0,
  kInCalc = 1,
  kSource = 2,
  kInhibit = 3,
  kSink = 4,
};

// Index of an edge character in a net's event pairs: "%" 0, "/" 1, "\" 2 (-1 for others).
int edge_index(char edge);
inline double& latest(Net* n, int e) { return n->events[2 * e]; }
inline double& earliest(Net* n, int e) { return n->events[2 * e + 1]; }
inline bool latest_set(const Net* n, int e) { return n->events[2 * e] != netlist::kUnsetLow; }
inline bool earliest_set(const Net* n, int e) { return n->events[2 * e + 1] != netlist::kUnsetHigh; }
const char* state_short_name(std::uint16_t state);

// One term of a delay form, bound to the module's pins by index.
struct ArcTerm {
  netlist::TermKind kind;
  double coefficient;
  std::uint32_t pin = 0;  // load terms: index into the module's pins
  netlist::Variable* variable = nullptr;
  double constant = 0;
};

// A delay entry of a class, in module order, with its pins as indexes into a module's pins.
struct ClassArc {
  char from_edge, to_edge;
  std::uint32_t from, to;
  std::vector<ArcTerm> terms;  // in the module's term order
};

struct ClassArcs {
  std::vector<ClassArc> arcs;           // module order
  std::vector<std::vector<std::uint32_t>> from_pin;  // per pin index: its arcs as from-pin
  std::vector<std::vector<std::uint32_t>> to_pin;    // per pin index: its arcs as to-pin
};

// The arcs of a PCD class (built on first use, kept until forget_class_arcs: classes live as
// long as their model, and a new model starts with forget_class_arcs).
const ClassArcs& class_arcs(const Class* cls);
void forget_class_arcs();
// The index of a pin among its module's pins.
std::uint32_t pin_index(const Module* m, const Pin* p);

// An arc of one module.
struct ModArc {
  Module* module = nullptr;
  const ClassArc* arc = nullptr;
  Pin* from_pin() const { return module->pins[arc->from]; }
  Pin* to_pin() const { return module->pins[arc->to]; }
};

// The arcs of the module of a mod pin that start (or end) at it; empty for an NLD module.
struct PinArcs {
  Module* module = nullptr;
  const ClassArcs* arcs = nullptr;
  const std::vector<std::uint32_t>* list = nullptr;
};
PinArcs arcs_from(const Pin* p);
PinArcs arcs_to(const Pin* p);

double form_value(Model& m, const Form* form);
double pin_load_calc(Model& m, const Pin* p);
void load_calc(Model& m);
void set_pin_load(Model& m, Pin* p, double value);
double arc_delay(Model& m, const ModArc& a);
// The delay of a class arc with every load term taking `load` (the estimate of a cell swap).
double arc_delay_at_load(Model& m, const ClassArc& arc, double load);
void delay_init(Model& m, Module* module, int mode, double value);
void delay_calc(Model& m, int flag);

// The path list: after path_search it runs from the arc that leaves the path's first net to the
// arc that reaches the net searched from.
std::vector<ModArc>& delay_list_root();
void path_search(Model& m, Net* net, int edge, int mode);
void path_recalc(Model& m, int mode);
void print_delay_list(Model& m, int mode);
void print_net_pins(Model& m, Net* net, const Pin* marked);

}  // namespace velquor::cellfit
