/*
 * Sorts library classes into groups with the same logic function and answers queries from those
 * groups; separately, it checks the clock pins of a design. class_classify has to run before the
 * group queries: it numbers each class's pins independently of their names and joins the class to
 * a group whose head compares equal. The groups are static data shared by all models, and their
 * order matters because lookups take the first match and its head. class_class_out reorders the
 * groups, lib_sort the members. clock_do uses no groups and traces timing arcs instead.
 */
#include "netlist/cellfit/cell_groups.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

// Owns the groups, while class_class_root holds bare pointers to them. The unique_ptr keeps a
// group's address fixed when the store grows.
std::vector<std::unique_ptr<CellGroup>>& group_store() {
  static std::vector<std::unique_ptr<CellGroup>> store;
  return store;
}

// Atoms are ordered by their creation, which is the same in every run.
int compare_functions(const ClassFunction* a, const ClassFunction* b) {
  if (a->shape != b->shape) return a->shape < b->shape ? 1 : 2;
  if (a->op != b->op) return a->op->index < b->op->index ? 1 : 2;
  if (a->signature != b->signature) return a->signature->index < b->signature->index ? 1 : 2;
  return 2;
}

// Numbers pins in the order they are first met, 0 meaning not yet numbered. A pin used twice keeps
// its one number, so the comparison can tell a repeated operand from a new one.
void number_pins(const ExprNode& e, std::uint16_t& counter) {
  if (e.kind == ExprNode::kPin) {
    if (e.pin && e.pin->number == 0) e.pin->number = counter++;
    return;
  }
  for (const auto& o : e.operands) number_pins(*o, counter);
}

// Compares position by position, matching pins by number instead of name: and(a, b) equals and(x,
// y) when both pairs are numbered 2 and 3.
bool equal_expr(const ExprNode& a, const ExprNode& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ExprNode::kPin)
    return a.pin && b.pin && a.pin->number == b.pin->number && a.polarity == b.polarity;
  if (a.op != b.op || a.operands.size() != b.operands.size()) return false;
  for (std::size_t i = 0; i < a.operands.size(); ++i)
    if (!equal_expr(*a.operands[i], *b.operands[i])) return false;
  return true;
}

bool equal_functions(const Class* a, const Class* b) {
  if (a->functions.size() != b->functions.size()) return false;
  for (std::size_t i = 0; i < a->functions.size(); ++i) {
    const ClassFunction& f = *a->functions[i];
    const ClassFunction& g = *b->functions[i];
    if (f.output->number != g.output->number || f.shape != g.shape || f.op != g.op ||
        f.signature != g.signature)
      return false;
    if (f.expression->kind == ExprNode::kOperation && !equal_expr(*f.expression, *g.expression))
      return false;
  }
  return true;
}

const ClassFunction& first_function(const CellGroup* g) { return *g->members.front()->functions.front(); }

const Pin* first_output(const Class* c) { return c->functions.front()->output; }

void classify(Model& m, Class* c) {
  std::vector<ClassFunction*> order;
  for (auto& f : c->functions) order.push_back(f.get());
  sort_list(order, compare_functions);
  std::vector<std::unique_ptr<ClassFunction>> sorted;
  for (ClassFunction* f : order) {
    // A slot whose entry has been moved out is null, so it cannot match a later f.
    for (auto& owned : c->functions)
      if (owned.get() == f) sorted.push_back(std::move(owned));
  }
  c->functions = std::move(sorted);

  // The counter runs on through all entries and must start after the sort, since numbers follow
  // entry order. For out = and(a, b), out gets 1, a 2 and b 3.
  std::uint16_t counter = 1;
  for (auto& f : c->functions) {
    if (f->output->number == 0) f->output->number = counter++;
    number_pins(*f->expression, counter);
  }

  auto& groups = class_class_root();
  CellGroup* group = nullptr;
  for (CellGroup* g : groups)
    if (equal_functions(g->members.front(), c)) {
      group = g;
      break;
    }
  if (!group) {
    group_store().push_back(std::make_unique<CellGroup>());
    group = group_store().back().get();
    groups.insert(groups.begin(), group);
  }
  // Inserting at the front reverses the newest-first walk of class_classify, so within one run the
  // oldest class ends up as head.
  group->members.insert(group->members.begin(), c);
  c->group = group;
  (void)m;
}

const std::vector<Class*>* driver_group(const Model& m, const char* op) {
  Atom op_atom = m.atoms.find(op);
  Atom pp = m.atoms.find("pp");
  // Operators and signatures are compared as atoms, so a name that has no atom cannot belong to
  // any class.
  if (!op_atom || !pp) return nullptr;
  for (CellGroup* g : class_class_root()) {
    const Class* c = g->members.front();
    if (c->functions.size() != 1) continue;
    const ClassFunction& f = *c->functions.front();
    if (f.shape == 1 && f.op == op_atom && f.signature == pp) return &g->members;
  }
  return nullptr;
}

}  // namespace

std::vector<CellGroup*>& class_class_root() {
  static std::vector<CellGroup*> root;
  return root;
}

void class_classify(Model& m) {
  // class_root runs newest first; a class is classified once.
  std::vector<Class*> eligible;
  for (Class* c = m.class_root; c; c = c->next)
    if (c->state == kStatePcd && !c->functions.empty() && !c->group) eligible.push_back(c);
  for (Class* c : eligible) classify(m, c);
}

void class_class_out(Model& m) {
  // This sorts the shared root, not a copy, so listing the groups also changes which one
  // find_gate_class, get_nand and get_nor meet first.
  auto& groups = class_class_root();
  sort_list(groups, [](const CellGroup* a, const CellGroup* b) {
    const ClassFunction& f = first_function(a);
    const ClassFunction& g = first_function(b);
    if (f.shape != g.shape) return f.shape < g.shape ? 1 : 2;
    int c = std::strcmp(f.op->name.c_str(), g.op->name.c_str());
    if (c != 0) return c < 0 ? 1 : 2;
    c = std::strcmp(f.signature->name.c_str(), g.signature->name.c_str());
    return c < 0 ? 1 : 2;
  });
  for (CellGroup* g : groups) {
    if (OPT_quit) return;
    const Class* head = g->members.front();
    const ClassFunction& f = *head->functions.front();
    // Several entries give m whatever their shapes. A single shape-1 and entry with two plain
    // operands prints as [p:and:ppp].
    char kind = head->functions.size() > 1 ? 'm' : f.shape == 2 ? 'b' : 'p';
    std::fprintf(m.out, "   [%c:%s:%s]\n", kind, f.op->name.c_str(), f.signature->name.c_str());
    for (const Class* c : g->members) {
      if (OPT_quit) return;
      const Pin* out = first_output(c);
      std::fprintf(m.out, "    %s(power:%g area:%g gates:%g drive:%g max_load:%g min_load:%g)\n",
                   c->name->name.c_str(), c->power, c->area, c->gates, out->drive, out->max_load,
                   out->min_load);
    }
    std::fprintf(m.out, "\n");
  }
}

bool lib_sort(Model& m, const std::string& key) {
  double (*value)(const Class*) = nullptr;
  bool descending = false;
  if (key == "power") value = [](const Class* c) { return c->power; };
  else if (key == "area") value = [](const Class* c) { return c->area; };
  else if (key == "gates") value = [](const Class* c) { return c->gates; };
  else if (key == "drive") value = [](const Class* c) { return first_output(c)->drive; };
  else if (key == "load") value = [](const Class* c) { return first_output(c)->max_load; };
  else if (key == "load_min") {
    value = [](const Class* c) { return first_output(c)->min_load; };
    descending = true;
  } else {
    std::fprintf(m.err, "?? sort key is 'power', 'area', 'gates', 'drive', or 'load'\n");
    return false;
  }
  // Reordering the members changes the head, and so the cell that lookups return: after the key
  // area, find_gate_class answers with the smallest cell of its group.
  for (CellGroup* g : class_class_root())
    sort_list(g->members, [&](const Class* a, const Class* b) {
      double x = value(a), y = value(b);
      return (descending ? x > y : x < y) ? 1 : 2;
    });
  return true;
}

// The operator must be the written word buffer; function_chk knows only the empty operator as a
// buffer and returns kNotGate for these cells.
const std::vector<Class*>* get_driver(const Model& m) { return driver_group(m, "buffer"); }
const std::vector<Class*>* get_clock_driver(const Model& m) { return driver_group(m, "clock_buf"); }

namespace {

// A clock input passes when it is fed, through buffers and inverters only, by an external pin.
// A ring of such cells would be followed forever: a pin met twice fails.
class ClockCheck {
 public:
  explicit ClockCheck(const Model& m) : m_(m) {}

  bool input(const Pin* p) {
    if (!p->dot) return false;
    if (!seen_.insert(p).second) return false;
    int outputs = 0, tristates = 0, top = 0;
    const Pin* driver = nullptr;
    for (Dot* d = p->dot->net->dots; d; d = d->next) {
      const Module* mod = d->pin->owner_module();
      if (!mod) continue;
      if (mod == m_.top_module) ++top;
      if (mod->kind != kPcdModule) continue;
      if (d->pin->type == kOutput) {
        ++outputs;
        driver = d->pin;
      } else if (d->pin->type == kTristate) {
        ++tristates;
      }
    }
    // With one driving cell output, the trace moves on to that cell. With no cell driver, a
    // top-module pin on the net ends it successfully; pins of other NLD modules do not count.
    if (outputs == 1) return output(driver);
    if (outputs || tristates) return false;
    return top > 0;
  }

 private:
  // Accepts exactly two arcs, one to each output edge, both from the same input. A second arc to
  // either edge, as a gate with two inputs has, fails at once.
  bool output(const Pin* out) {
    PinArcs pa = arcs_to(out);
    if (!pa.list) return false;
    const ClassArc* rise = nullptr;
    const ClassArc* fall = nullptr;
    for (std::uint32_t id : *pa.list) {
      const ClassArc& a = pa.arcs->arcs[id];
      if (a.to_edge == '/' && !rise) rise = &a;
      else if (a.to_edge == '\\' && !fall) fall = &a;
      else return false;
    }
    if (!rise || !fall || rise->from != fall->from) return false;
    // A buffer keeps both edges and an inverter swaps both. An output whose two edges start from
    // the same input edge, as in a clocked cell, fits neither.
    bool buffer = rise->from_edge == '/' && fall->from_edge == '\\';
    bool inverter = rise->from_edge == '\\' && fall->from_edge == '/';
    if (!buffer && !inverter) return false;
    return input(pa.module->pins[rise->from]);
  }

  const Model& m_;
  std::unordered_set<const Pin*> seen_;
};

}  // namespace

void clock_do(Model& m, Module* module) {
  for (Module* child : module->children) {
    if (OPT_quit) return;
    clock_do(m, child);
  }
  if (module->kind == kNldModule) return;
  for (Pin* p : module->pins) {
    if (OPT_quit) return;
    if (p->type != kInput || p->note != kNoteClock) continue;
    // Each pin needs a fresh ClockCheck: with a shared one, two clock pins behind the same buffer
    // would meet its input twice, and the second would fail as a ring.
    if (ClockCheck(m).input(p)) continue;
    std::fprintf(m.out, "??error clock property of pin(%s.%s) unsatisfied\n",
                 instance_name_text(m, module).c_str(), p->name->name.c_str());
    ++m.error;
  }
}

}  // namespace velquor::cellfit
