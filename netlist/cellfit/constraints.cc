/*
 * Evaluates linear constraints against the times and loads stored on the nets, and prints or
 * collects those that come out negative. constraint_check walks the modules, module_constraints
 * binds the class's terms to the pins of the module at hand, constraint_value sums them, and
 * failure turns a shortfall into advice or a list entry. The failure lists and the external
 * constraints are static and shared by all callers. Times and loads are read as they stand, so
 * load_calc and delay_calc have to run before a check that evaluates.
 */
#include "netlist/cellfit/constraints.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {

using namespace netlist;

// The index is the FailureKind value, so kind must lie between 0 and 5; 0 and 3 belong to no kind
// and stay empty.
std::vector<Failure>& failure_list(int kind) {
  static std::vector<Failure> lists[6];
  return lists[kind];
}

std::vector<ModConstraint>& external_constraints() {
  static std::vector<ModConstraint> list;
  return list;
}

namespace {

// A module's constraints: the external ones when it is the top module, then its class's entries
// in the module's order (the file's), each form in the module's term order.
std::vector<ModConstraint> module_constraints(Model& m, Module* mod) {
  std::vector<ModConstraint> out;
  if (mod == m.top_module) out = external_constraints();
  if (mod->kind != kPcdModule || !mod->cls) return out;
  const Class* cls = mod->cls;
  if (cls->constraints.empty()) return out;
  std::unordered_map<const Pin*, Pin*> pin_of;
  std::size_t n = mod->pins.size();
  // The module's pins run in the reverse of the class's list, so the index counts down: for a
  // class list C, B, A and module pins A, B, C, pin C gets index 2. Both need the same number of
  // pins, or n would pass below zero.
  for (Pin* p = cls->pins; p; p = p->next) pin_of[p] = mod->pins[--n];
  for (auto it = cls->constraints.rbegin(); it != cls->constraints.rend(); ++it) {
    ModConstraint c{(*it)->name, (*it)->opt_type, {}};
    for (auto t = (*it)->form.rbegin(); t != (*it)->form.rend(); ++t) {
      FormTerm term = *t;
      if (term.pin) term.pin = pin_of.count(term.pin) ? pin_of[term.pin] : nullptr;
      c.form.push_back(term);
    }
    out.push_back(std::move(c));
  }
  return out;
}

double load_at(Model& m, const Pin* p) { return p->dot ? p->dot->net->load : pin_load_calc(m, p); }

const FormTerm* first_term(const ModConstraint& c, TermKind kind, bool negative) {
  for (const FormTerm& t : c.form)
    if (t.kind == kind && t.pin && (negative ? t.coefficient < 0 : t.coefficient > 0)) return &t;
  return nullptr;
}

// The difference is the shortfall as a positive number. For setup the pin is the one whose time is
// subtracted: a latest time of 12 and a difference of 2 give the target 10. For hold it is the one
// whose time is added: an earliest time of 3 and a difference of 1 give 4. For max and min the
// target is the present load, with the difference not applied.
void failure(Model& m, const ModConstraint& c, double difference, int mode) {
  const std::string& type = c.opt_type->name;
  const FormTerm* t = nullptr;
  double target = 0;
  int kind = 0;
  const char* advice = nullptr;
  if (type == "setup" && (t = first_term(c, kTermEvent, true))) {
    int e = edge_index(t->edge);
    target = (t->pin->dot && e >= 0 ? latest(t->pin->dot->net, e) : kUnsetLow) - difference;
    kind = kSpeedUp;
    advice = "\t\treduce path delay to pin(%s) by %g: target = %g\n";
  } else if (type == "hold" && (t = first_term(c, kTermEvent, false))) {
    int e = edge_index(t->edge);
    target = (t->pin->dot && e >= 0 ? earliest(t->pin->dot->net, e) : kUnsetHigh) + difference;
    kind = kSpeedDown;
    advice = "\t\tincrease path delay to pin(%s) by %g: target = %g\n";
  } else if (type == "max" && (t = first_term(c, kTermLoad, true))) {
    target = load_at(m, t->pin);
    kind = kPowerUp;
    advice = "\t\tchange bigger cell for pin(%s) by %g: target = %g\n";
  } else if (type == "min" && (t = first_term(c, kTermLoad, false))) {
    target = load_at(m, t->pin);
    kind = kPowerDown;
    advice = "\t\tchange samaller cell for pin(%s) by %g: target = %g\n";
  }
  if (mode == 4) {
    // A failure without a term to act on has kind 0 and is left out of the lists.
    if (kind) failure_list(kind).push_back(Failure{difference, target, t->pin, t->edge});
    return;
  }
  if (!advice) std::fprintf(m.out, "\t\tDon't know how to reduce this constraint\n");
  else std::fprintf(m.out, advice, t->pin->name->name.c_str(), difference, target);
}

}  // namespace

double constraint_value(Model& m, const Form& form) {
  double sum = 0;
  for (const FormTerm& t : form) {
    switch (t.kind) {
      case kTermLoad:
        if (t.pin) sum += t.coefficient * load_at(m, t.pin);
        break;
      case kTermEvent: {
        int e = edge_index(t.edge);
        if (!t.pin || !t.pin->dot) {
          // An unconnected pin takes the unset time that enlarges the sum, so it does not make the
          // constraint fail.
          sum += t.coefficient * (t.coefficient > 0 ? kUnsetHigh : kUnsetLow);
        } else if (e >= 0) {
          Net* n = t.pin->dot->net;
          // This is the worst case: an added time counts at its earliest, a subtracted one at its
          // latest. An added pin at 10, a subtracted pin at 12 and a subtracted constant of 1 give
          // -3, a failure by 3.
          sum += t.coefficient * (t.coefficient > 0 ? earliest(n, e) : latest(n, e));
        }
        break;
      }
      case kTermVariable:
        // State 2 means that the variable has a value; otherwise the term is left out after the
        // message.
        if (t.variable->state == 2) {
          sum += t.coefficient * t.variable->value;
        } else {
          std::fprintf(m.err, "??error variable(%s) has no value\n", t.variable->name->name.c_str());
        }
        break;
      case kTermConstant: sum += t.coefficient * t.constant; break;
    }
  }
  return sum;
}

void constraint_check(Model& m, Module* module, int mode, Atom opt_type) {
  // The tree is walked with a stack of its own: a deep hierarchy cannot exhaust the program's.
  std::vector<Module*> todo{module};
  while (!todo.empty() && !OPT_quit) {
    Module* mod = todo.back();
    todo.pop_back();
    std::vector<ModConstraint> cs = module_constraints(m, mod);
    std::string path = cs.empty() ? std::string() : instance_name_text(m, mod);
    if (!cs.empty() && mode == 3) std::fprintf(m.out, "   [%s]\n", path.c_str());
    for (const ModConstraint& c : cs) {
      if (OPT_quit) break;
      if (mode == 3) {
        std::fprintf(m.out, "    %s.%s\n", c.name->name.c_str(), c.opt_type->name.c_str());
        continue;
      }
      if (mode == 4 && c.opt_type != opt_type) continue;
      double v = constraint_value(m, c.form);
      // The margin scales with the value itself, so zero passes while -0.001 fails.
      bool fails = v < -std::fabs(v * 1e-13);
      if (fails && mode == 1)
        std::fprintf(m.out, "\t[%s]%s.%s fail %g\n", path.c_str(), c.name->name.c_str(),
                     c.opt_type->name.c_str(), -v);
      if (fails && (mode == 1 || mode == 4)) failure(m, c, -v, mode);
      if (!fails && mode == 2)
        std::fprintf(m.out, "\t[%s]%s.%s success\n", path.c_str(), c.name->name.c_str(),
                     c.opt_type->name.c_str());
    }
    // Pushed in reverse, so that the first child is popped first and modules come in tree order.
    for (auto it = mod->children.rbegin(); it != mod->children.rend(); ++it) todo.push_back(*it);
  }
}

// The kind and the type have to belong together: failure picks the list from the type, while the
// list cleared and sorted here is that of the kind.
void collect_failures(Model& m, Module* module, int kind, const char* type) {
  std::vector<Failure>& list = failure_list(kind);
  list.clear();
  constraint_check(m, module, 4, m.atom(type));
  // Entries were put at the head of the list as they were found.
  std::vector<Failure*> nodes;
  for (auto it = list.rbegin(); it != list.rend(); ++it) nodes.push_back(&*it);
  sort_list(nodes, [](const Failure* a, const Failure* b) {
    return a->difference > b->difference ? 1 : 2;
  });
  std::vector<Failure> sorted;
  // The nodes point into list, so the entries are copied out in sorted order before the list is
  // replaced.
  for (Failure* f : nodes) sorted.push_back(*f);
  list.swap(sorted);
}

void hist_lctf_make(Model& m, Module* module) {
  collect_failures(m, module, kPowerUp, "max");
  collect_failures(m, module, kSpeedUp, "setup");
  collect_failures(m, module, kSpeedDown, "hold");
  collect_failures(m, module, kPowerDown, "min");
}

void hist_lctf_free() {
  for (int k : {1, 2, 4, 5}) failure_list(k).clear();
}

}  // namespace velquor::cellfit
