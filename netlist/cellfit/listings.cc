/*
 * Prints tables of a module's children, pins and constraints to model.out, and recomputes the
 * power, area and gate sums those tables show. The class tables collect modules in Tallies, sort
 * them and add a total; the instance tables share one template and differ by a filter. Rows show
 * the sums stored in the modules, so after an edit a recomputation has to run before they match
 * the contents. scalc renews a whole subtree from the leaves up, scalcm one module straight from
 * its library cells.
 */
#include "netlist/cellfit/listings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "netlist/core/instance_tree.h"
#include "netlist/core/primitive_cells.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

// Running sums for one class. first is the module that opened the entry, and its gates are printed
// as the class's figure, so an instance with different gates does not show there.
struct Tally {
  const Module* first;
  Atom class_name;
  double power = 0, area = 0, gates = 0;
  int count = 0;
  std::uint16_t kind = 0;
  int nld_children = 0;
};

class Tallies {
 public:
  // The reference points into a vector, so it is good only until a call that adds a new class,
  // which may move the entries.
  Tally& of(const Module* m) {
    auto it = index_.find(m->class_name);
    if (it != index_.end()) return entries_[it->second];
    index_.emplace(m->class_name, entries_.size());
    entries_.push_back(Tally{m, m->class_name});
    entries_.back().kind = m->kind;
    return entries_.back();
  }
  void add(const Module* m) {
    Tally& t = of(m);
    t.power += m->power;
    t.area += m->area;
    t.gates += m->gates;
    ++t.count;
  }
  // NLD before PCD, then by class name.
  std::vector<Tally*> sorted() {
    std::vector<Tally*> v;
    // The tally list takes new entries at its head.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) v.push_back(&*it);
    sort_list(v, [](const Tally* a, const Tally* b) {
      if (a->kind != b->kind) return a->kind < b->kind ? 1 : 2;
      int c = std::strcmp(a->class_name->name.c_str(), b->class_name->name.c_str());
      return c < 0 ? 1 : c > 0 ? 2 : 0;
    });
    return v;
  }

 private:
  std::vector<Tally> entries_;
  std::unordered_map<Atom, std::size_t> index_;
};

void print_tallies(Model& model, std::vector<Tally*> entries, bool with_nld_count, int rule) {
  std::FILE* o = model.out;
  std::string line(rule, '-');
  if (with_nld_count)
    std::fprintf(o, "type class_gates nof_instances sum_of_power sum_of_area sum_of_gates "
                    "(nof_include_nld) class_name\n");
  else
    std::fprintf(o, "type class_gates nof_instances sum_of_power sum_of_area sum_of_gates "
                    "class_name\n");
  std::fprintf(o, "%s\n", line.c_str());
  int count = 0;
  double power = 0, area = 0, gates = 0;
  // Totals take library cells alone, since an NLD module's figures are sums over its contents and
  // would count cells twice in a whole-tree tally. They are complete before the rows start, so
  // quitting early does not change them.
  for (const Tally* t : entries) {
    if (t->kind == kPcdModule) {
      count += t->count;
      power += t->power;
      area += t->area;
      gates += t->gates;
    }
  }
  for (const Tally* t : entries) {
    if (OPT_quit) break;
    const char* kind = t->kind == kPcdModule ? "pcd  " : "nld  ";
    std::fprintf(o, "%s%11.0f %13d %12.0f %11.0f %12.0f ", kind, t->first->gates, t->count,
                 t->power, t->area, t->gates);
    if (with_nld_count && t->kind != kPcdModule) std::fprintf(o, "(%d) ", t->nld_children);
    std::fprintf(o, "%s\n", t->class_name->name.c_str());
  }
  std::fprintf(o, "%s\n", line.c_str());
  std::fprintf(o, "pcd_total        %13d %12.0f %11.0f %12.0f\n", count, power, area, gates);
}

void lca_walk(Tallies& tallies, const Module* m) {
  tallies.add(m);
  // t must be finished before the recursion, which can add classes and move the entries. The NLD
  // count covers all instances of the class: three instances with two NLD children each show (6).
  Tally& t = tallies.of(m);
  for (const Module* c : m->children)
    if (c->kind == kNldModule) ++t.nld_children;
  for (const Module* c : m->children) lca_walk(tallies, c);
}

template <class Keep>
void ls_listing(Model& model, const Module* m, Keep keep) {
  if (m->kind == kPcdModule || m->children.empty()) return;
  // Five is the length of the heading word "class", so w - 5 below cannot go negative. A longest
  // class name of 8 characters widens heading and rule by 3.
  std::size_t w = 5;
  bool any = false;
  for (const Module* c : m->children) {
    if (!keep(c)) continue;
    any = true;
    w = std::max(w, c->class_name->name.size());
  }
  if (!any) return;
  std::FILE* o = model.out;
  std::fprintf(o, "type class%s  power         area                 gates  sub_mod_name\n",
               std::string(w - 5, ' ').c_str());
  std::fprintf(o, "----------%s%s\n", std::string(w - 5, '-').c_str(), std::string(56, '-').c_str());
  for (const Module* c : m->children) {
    if (OPT_quit) break;
    if (!keep(c)) continue;
    const std::string& cn = c->class_name->name;
    std::fprintf(o, "%s%s  %s%e  %e  %12.0f  %s\n", c->kind == kPcdModule ? "pcd  " : "nld  ",
                 cn.c_str(), std::string(w - cn.size(), ' ').c_str(), c->power, c->area, c->gates,
                 c->name->name.c_str());
  }
}

// Gives the eight-character start of a pin row: polarity, type, then c for a connected type or -
// otherwise. Clock inputs show no polarity. A type outside the list gives null, which lp_do treats
// as fatal.
const char* pin_field(const Pin* p) {
  bool pos = p->polarity == 2;
  bool clock = p->note == kNoteClock;
  bool bid = p->note == kNoteBidirect;
  switch (p->type) {
    case kGlobal: return "  GLB - ";
    case kInput: return clock ? "  CLK - " : pos ? "P INP - " : "N INP - ";
    case kInputConnected: return clock ? "  CLK c " : pos ? "P INP c " : "N INP c ";
    case kOutput: return pos ? "P OUT - " : "N OUT - ";
    case kOutputConnected: return pos ? "P OUT c " : "N OUT c ";
    case kTristate:
      return bid ? (pos ? "P BID - " : "N BID - ") : (pos ? "P TRI - " : "N TRI - ");
    case kTristateConnected:
      return bid ? (pos ? "P BID c " : "N BID c ") : (pos ? "P TRI c " : "N TRI c ");
    case kUnused: return "  UNU - ";
    case kUnusedConnected: return "  UNU c ";
    case kUndefined: return "  UDF - ";
    default: return nullptr;
  }
}

int dot_count(const Net* n) {
  int k = 0;
  for (const Dot* d = n->dots; d; d = d->next) ++k;
  return k;
}

// The gates a synthesized netlist is counted in: inverters, 2- to 8-input and, nand, or and nor
// gates and the 2-input exclusive or, named by the suite's primitive cell rule.
bool counted_gate(const std::string& name) {
  namespace cells = netlist::primitive;
  const cells::CellClass c = cells::class_f(name);
  // Writing the parsed class back must give the same name, so a spelling that parses but differs
  // from the form the rule writes is not counted.
  if (!c.valid || name != cells::class_write_name(c)) return false;
  switch (c.code) {
    case cells::kInv: return c.parameter == 0;
    case cells::kAnd: case cells::kNand: case cells::kOr: case cells::kNor:
      return c.parameter >= 2 && c.parameter <= 8;
    case cells::kEor: return c.parameter == 2;
    default: return false;
  }
}

// The tolerance is relative to the new sum, so rounding noise is not reported: at a sum of 1000 a
// gap of up to 1e-10 passes. At a sum of 0 any nonzero stored value differs.
bool differs(double stored, double sum) { return std::fabs(stored - sum) > 1e-13 * std::fabs(sum); }

// Descends to the library cells and ignores the sums stored in NLD modules on the way, so the
// result does not depend on those being up to date.
void sum_cells(const Module* m, double* power, double* area, double* gates) {
  for (const Module* c : m->children) {
    if (c->kind == kPcdModule) {
      *power += c->power;
      *area += c->area;
      *gates += c->gates;
    } else {
      sum_cells(c, power, area, gates);
    }
  }
}

}  // namespace

// Constants and variables add coefficient times value: 2 times a constant 0.5 plus 1 times a
// variable at 3 gives 4. Terms of other kinds add nothing, and a pin without a form has load 0.
double pin_load(const Pin* p) {
  double v = 0;
  if (!p->load) return v;
  for (const FormTerm& t : *p->load) {
    if (t.kind == kTermConstant) v += t.coefficient * t.constant;
    else if (t.kind == kTermVariable) v += t.coefficient * t.variable->value;
  }
  return v;
}

void lc_do(Model& model, const Module* m) {
  Tallies tallies;
  for (const Module* c : m->children) tallies.add(c);
  print_tallies(model, tallies.sorted(), false, 79);
}

void lca_do(Model& model, const Module* m) {
  Tallies tallies;
  lca_walk(tallies, m);
  print_tallies(model, tallies.sorted(), true, 97);
}

void ls_do(Model& model, const Module* m) {
  ls_listing(model, m, [](const Module*) { return true; });
}

void ls_do_class(Model& model, const Module* m, Atom class_name) {
  ls_listing(model, m, [&](const Module* c) { return c->class_name == class_name; });
}

void lsn_do(Model& model, const Module* m) {
  ls_listing(model, m, [](const Module* c) { return c->kind == kNldModule; });
}

void lp_do(Model& model, const Module* m) {
  if (m->pins.empty()) return;
  std::FILE* o = model.out;
  // A top module and a library cell get the drive and maximum load columns. In a library cell
  // below the top, pins typed other than kOutput or kTristate show dashes there.
  bool wide = !m->parent || m->kind == kPcdModule;
  if (wide)
    std::fprintf(o, "p typ c pin_load     net_load      dot drive_power  max_load     pin_name\n%s\n",
                 std::string(73, '-').c_str());
  else
    std::fprintf(o, "p typ c pin_load     net_load      dot pin_name\n%s\n",
                 std::string(47, '-').c_str());
  for (const Pin* p : m->pins) {
    if (OPT_quit) break;
    const char* field = pin_field(p);
    if (!field) {
      std::fflush(o);
      std::fprintf(model.err, "cellfit: crash in lp\n");
      error_exit(model);
    }
    std::fprintf(o, "%s%e ", field, pin_load(p));
    if (p->dot) std::fprintf(o, "%e %4d ", p->dot->net->load, dot_count(p->dot->net));
    else std::fprintf(o, "------------ ---- ");
    if (!m->parent) {
      std::fprintf(o, "%e %e ", p->drive, p->max_load);
    } else if (m->kind == kPcdModule) {
      if (p->type == kOutput || p->type == kTristate)
        std::fprintf(o, "%e %e ", p->drive, p->max_load);
      else
        std::fprintf(o, "------------ ------------ ");
    }
    std::fprintf(o, "%s\n", p->name->name.c_str());
  }
}

// Evaluates the class's constraints with this instance's pins and nets; one succeeds when the sum
// of coefficient times value is not negative. The listing shows just the sign of a coefficient, so
// a load of 3 with coefficient 2 is printed as 3 but adds 6.
void lct_do(Model& model, const Module* m) {
  if (m->parent && m->kind != kPcdModule) {
    std::fprintf(model.err, "??error this command is valid for top_module or pcd module\n");
    return;
  }
  if (!m->cls) return;
  std::FILE* o = model.out;
  // The module's constraints are its class's, taken in the instance's (reversed) order.
  for (auto it = m->cls->constraints.rbegin(); it != m->cls->constraints.rend(); ++it) {
    if (OPT_quit) break;
    const ClassConstraint& c = **it;
    std::fprintf(o, "   [%s]\n", c.name->name.c_str());
    std::fprintf(o, "\topt_type = %s\n", c.opt_type->name.c_str());
    double sum = 0;
    bool unknown = false;
    for (auto t = c.form.rbegin(); t != c.form.rend(); ++t) {
      std::fputs(t->coefficient > 0 ? "\t+ " : "\t- ", o);
      double v = 0;
      // Terms refer to pins of the class, so the instance's own pin is found by name. If there is
      // none, a load counts as 0 and an event as unset.
      const Pin* p = t->pin ? m->search_pin(t->pin->name) : nullptr;
      switch (t->kind) {
        case kTermLoad:
          std::fprintf(o, "~%s", t->pin->name->name.c_str());
          if (p && p->dot) {
            v = p->dot->net->load;
            std::fprintf(o, "(n:%g)\n", v);
          } else {
            v = p ? pin_load(p) : 0;
            std::fprintf(o, "(p:%g)\n", v);
          }
          break;
        case kTermEvent: {
          std::fprintf(o, "%c%s", t->edge, t->pin->name->name.c_str());
          // events holds two slots per edge code, the odd one for positive coefficients and the
          // even one for the others: edge '/' with coefficient 1 reads events[3], with -1
          // events[2].
          int e = t->edge == '%' ? 0 : t->edge == '/' ? 1 : 2;
          if (p && p->dot)
            v = t->coefficient > 0 ? p->dot->net->events[2 * e + 1] : p->dot->net->events[2 * e];
          else
            v = t->coefficient > 0 ? kUnsetHigh : kUnsetLow;
          std::fprintf(o, "(%g)\n", v);
          break;
        }
        case kTermVariable:
          std::fprintf(o, "%s", t->variable->name->name.c_str());
          if (t->variable->state == 2) {
            v = t->variable->value;
            std::fprintf(o, "(%g)\n", v);
          } else {
            std::fprintf(o, "(UNSET)\n");
            // The unset term adds 0, so the sum is not a usable result and the verdict is printed
            // as unknown.
            unknown = true;
          }
          break;
        case kTermConstant:
          v = t->constant;
          std::fprintf(o, "%g\n", v);
          break;
      }
      sum += t->coefficient * v;
    }
    if (unknown) std::fprintf(o, "\t--unknown--\n");
    else if (sum < 0) std::fprintf(o, "\t--fail(%g)--\n", sum);
    else std::fprintf(o, "\t--success(%g)--\n", sum);
  }
}

// Children come first because a module adds up the sums its direct children store. OPT_quit is
// tested after the recursion, so on quitting, the modules not yet renewed keep their former sums
// and pin types.
void scalc(Model& model, Module* m) {
  for (Module* c : m->children) scalc(model, c);
  if (m->kind != kNldModule || OPT_quit) return;
  m->power = m->area = m->gates = 0;
  for (const Module* c : m->children) {
    m->power += c->power;
    m->area += c->area;
    m->gates += c->gates;
  }
  derive_pin_types(model, m, DeriveMode::kSilent);
}

// Renews this module and leaves the sums stored in NLD modules below it alone. Changed figures are
// reported even when verbose is false; the module's name and the net and dot counts are not.
void scalcm(Model& model, Module* m, bool verbose) {
  if (m->kind == kPcdModule) return;
  std::FILE* o = model.out;
  if (verbose) std::fprintf(o, "   [%s]\n", instance_name_text(model, m).c_str());
  double power = 0, area = 0, gates = 0;
  sum_cells(m, &power, &area, &gates);
  int dots = 0, nets = 0;
  // This walks every net of the design. A net with three dots inside m and two outside adds 3 to
  // dots and 1 to nets.
  for (const Net* n = model.net_root; n; n = n->next) {
    int here = 0;
    for (const Dot* d = n->dots; d; d = d->next)
      if (d->pin->owner_module() && inside_module(d->pin->owner_module(), m)) ++here;
    dots += here;
    if (here) ++nets;
  }
  if (differs(m->power, power)) std::fprintf(o, "\tchange power   %f to %f\n", m->power, power);
  m->power = power;
  if (differs(m->area, area)) std::fprintf(o, "\tchange area    %f to %f\n", m->area, area);
  m->area = area;
  if (differs(m->gates, gates)) std::fprintf(o, "\tchange gates   %f to %f\n", m->gates, gates);
  m->gates = gates;
  if (verbose) {
    std::fprintf(o, "\tnet_num is %d\n", nets);
    std::fprintf(o, "\tdot_num is %d\n", dots);
  }
  derive_pin_types(model, m, DeriveMode::kModule);
}

bool vorn_module(const Module* m) { return m->class_name->name.find('-') == std::string::npos; }

// Descends through class names without a "-" and stops at a module whose name has one, taking its
// stored gates if it is a counted gate and 0 if not. A childless module without a "-" gives 0.
double lg_do(const Module* m) {
  if (vorn_module(m)) {
    double sum = 0;
    for (const Module* c : m->children) sum += lg_do(c);
    return sum;
  }
  return counted_gate(m->class_name->name) ? m->gates : 0;
}

}  // namespace velquor::cellfit
