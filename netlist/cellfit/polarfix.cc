#include "netlist/cellfit/polarfix.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "netlist/cellfit/cell_function.h"
#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/net_edit.h"
#include "netlist/cellfit/remove.h"
#include "netlist/cellfit/startup.h"
#include "netlist/core/instance_tree.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

Pin* inverter_input(const Module* inv) { return first_pin_of_type(inv, kInput); }
Pin* inverter_output(const Module* inv) { return first_pin_of_type(inv, kOutput); }

// The first inverter cell whose output (input) is on the net, other than `skip`.
Module* driving_inverter(const Net* n) {
  for (const Dot* d = n->dots; d; d = d->next) {
    Module* c = d->pin->owner_module();
    if (c && d->pin->type == kOutput && is_inverter_cell(c)) return c;
  }
  return nullptr;
}

std::vector<Module*> reading_inverters(const Net* n) {
  std::vector<Module*> found;
  for (const Dot* d = n->dots; d; d = d->next) {
    Module* c = d->pin->owner_module();
    if (c && d->pin->type == kInput && is_inverter_cell(c) &&
        std::find(found.begin(), found.end(), c) == found.end())
      found.push_back(c);
  }
  return found;
}

// Joins two pins onto one net.
void join(Model& m, Pin* a, Pin* b) {
  if (a->dot && b->dot) {
    if (a->dot->net != b->dot->net) merge_net(m, a->dot->net, b->dot->net);
  } else if (a->dot) {
    connect(m, b, a->dot->net);
  } else if (b->dot) {
    connect(m, a, b->dot->net);
  } else {
    new_net(m, a, b);
  }
}

void take_off(Model& m, Pin* p) {
  if (p->dot) remove_dot(m, p->dot);
}

// Cells made by this run: the walk passes over them (a freed record may be reused for one).
std::unordered_set<const Module*>& created() {
  static std::unordered_set<const Module*> set;
  return set;
}

// The child lists of the modules being visited, written back as each visit ends.
std::unordered_map<const Module*, ChildEdits*>& open_lists() {
  static std::unordered_map<const Module*, ChildEdits*> lists;
  return lists;
}

ChildEdits* open_list(const Module* mod) {
  auto it = open_lists().find(mod);
  return it == open_lists().end() ? nullptr : it->second;
}

// A new instance at the head of the parent's children.
Module* place(Model& m, Module* parent, Class* cls, Atom name) {
  ChildEdits* kids = open_list(parent);
  if (!kids) return add_instance(m, parent, cls, name);
  Module* c = build(m, cls, name);
  c->parent = parent;
  kids->push_front(c);
  return c;
}

void remove_cell(Model& m, Module* c) {
  if (ChildEdits* kids = c->parent ? open_list(c->parent) : nullptr) {
    kids->erase(c);
    c->parent = nullptr;
  }
  remove_module(m, c);
}

Module* new_inverter(Model& m, Module* parent) {
  Class* cls = get_nand(1);
  if (!cls) return nullptr;
  ChildEdits* kids = open_list(parent);
  Atom name = kids ? kids->free_name(m, "polarfix") : free_child_name(m, parent, "polarfix");
  Module* v = place(m, parent, cls, name);
  created().insert(v);
  return v;
}

bool dual_candidate_expr(const ExprNode& e) {
  if (e.kind == ExprNode::kPin) return true;
  const std::string& op = e.op->name;
  if (op != "and" && op != "or" && op != "eor") return false;
  if (e.operands.empty()) return false;
  for (const auto& o : e.operands)
    if (!dual_candidate_expr(*o)) return false;
  return true;
}

int dual_code(int code, int flips) {
  switch (code) {
    case kAndGate: return kOrGate;
    case kOrGate: return kAndGate;
    case kNandGate: return kNorGate;
    case kNorGate: return kNandGate;
    case kBufferGate: return kBufferGate;
    case kEorGate: return flips & 1 ? kEnorGate : kEorGate;
    case kEnorGate: return flips & 1 ? kEorGate : kEnorGate;
  }
  return kNotGate;
}

// Gives the cell the class `cls`: a new instance of it takes the cell's name, place and nets
// (output for output, inputs in pin order).
void replace_class(Model& m, Module* cell, Class* cls) {
  if (cell->cls == cls) return;
  Module* parent = cell->parent;
  if (ChildEdits* kids = open_list(parent)) kids->erase(cell);
  else parent->erase_child(cell);
  Module* g = place(m, parent, cls, cell->name);
  created().insert(g);
  std::vector<Pin*> old_in, new_in;
  Pin* old_out = nullptr;
  Pin* new_out = nullptr;
  for (Pin* p : cell->pins) {
    if (p->type == kInput) old_in.push_back(p);
    else if (p->type == kOutput) old_out = p;
  }
  for (Pin* p : g->pins) {
    if (p->type == kInput) new_in.push_back(p);
    else if (p->type == kOutput) new_out = p;
  }
  if (old_out && new_out) hand_dot(old_out, new_out);
  for (std::size_t i = 0; i < old_in.size() && i < new_in.size(); ++i) hand_dot(old_in[i], new_in[i]);
  cell->parent = nullptr;
  remove_module(m, cell);
}

// The output of a cell that now drives the complement of what it drove on net n.
void invert_output(Model& m, Module* cell, Pin* out, bool other_load) {
  Net* n = out->dot->net;
  std::vector<Module*> readers = reading_inverters(n);
  if (readers.empty()) {
    Module* v = new_inverter(m, cell->parent);
    take_off(m, out);
    new_net(m, out, inverter_input(v));
    // The output may have been the net's only dot.
    if (net_is_live(m, n)) connect(m, inverter_output(v), n);
    else new_net(m, inverter_output(v));
    return;
  }
  if (other_load) {
    // The first reader turns round: it takes the cell's output back to the other loads of n.
    Module* r = readers.front();
    Pin* ri = inverter_input(r);
    Pin* ro = inverter_output(r);
    Net* w = ro->dot ? ro->dot->net : nullptr;
    take_off(m, out);
    take_off(m, ri);
    if (w) {
      take_off(m, ro);
      // ro's dot may have been w's last, when the reader drove nothing.
      if (net_is_live(m, w)) {
        connect(m, out, w);
        connect(m, ri, w);
      } else {
        new_net(m, out, ri);
      }
    } else {
      new_net(m, out, ri);
    }
    connect(m, ro, n);
    return;
  }
  // Every reader's loads take the cell's output, and the readers go.
  for (Module* r : readers) {
    join(m, out, inverter_output(r));
    remove_cell(m, r);
  }
}

struct Counts {
  bool inv_load = false, other_load = false;
  int a = 0, b = 0;
};

void rewire(Model& m, Module* cell, int mode, int code) {
  const ClassFunction* f = single_function(cell);
  Pin* out = mod_pin(cell, f->output);
  int flips = 0;
  std::vector<Pin*> pins = cell->pins;
  for (Pin* p : pins) {
    if (p == out || p->type != kInput || !p->dot) continue;
    Net* q = p->dot->net;
    Module* d = driving_inverter(q);
    if (d) {
      take_off(m, p);
      join(m, p, inverter_input(d));
      ++flips;
      continue;
    }
    if (mode != 0) continue;
    std::vector<Module*> readers = reading_inverters(q);
    if (!readers.empty() && inverter_output(readers.front())->dot) {
      take_off(m, p);
      join(m, p, inverter_output(readers.front()));
    } else {
      Module* v = new_inverter(m, cell->parent);
      connect(m, inverter_input(v), q);
      take_off(m, p);
      join(m, p, inverter_output(v));
    }
    ++flips;
  }
  if (mode != 1) {
    // Anything on the net but the cell and the inverters reading it (a top pin, a port, a
    // gate) still needs the signal the cell drove before.
    bool other = false;
    for (Dot* d = out->dot->net->dots; d; d = d->next) {
      Module* o = d->pin->owner_module();
      if (d->pin == out) continue;
      if (!(o && d->pin->type == kInput && is_inverter_cell(o))) other = true;
    }
    invert_output(m, cell, out, other);
    ++flips;
  }
  int n = 0;
  function_chk(cell->cls, nullptr, &n);
  int target = dual_code(code, flips);
  if (target == code) return;  // a buffer, or an exclusive OR flipped an even number of times
  if (Class* cls = find_gate_class(target, n)) replace_class(m, cell, cls);
}

// The gate's dual class, found before anything changes: a cell without one is left alone.
bool has_dual(const Module* cell, int code, int mode, int a) {
  int n = 0;
  function_chk(cell->cls, nullptr, &n);
  int target = dual_code(code, mode == 0 ? 0 : a + (mode == 2));
  return target != kNotGate && (target == code || find_gate_class(target, n));
}

void dual_candidate(Model& m, Module* cell) {
  const ClassFunction* f = single_function(cell);
  Pin* out = mod_pin(cell, f->output);
  if (!out || !out->dot) return;
  for (Pin* p : cell->pins)
    if (p->type == kInput && !p->dot) return;
  Net* n = out->dot->net;
  Counts c;
  for (Dot* d = n->dots; d; d = d->next) {
    Module* o = d->pin->owner_module();
    if (!o || d->pin->type != kInput) continue;
    if (is_inverter_cell(o)) c.inv_load = true;
    else c.other_load = true;
  }
  for (Pin* p : cell->pins) {
    if (p == out || p->type != kInput) continue;
    Net* q = p->dot->net;
    if (driving_inverter(q)) ++c.a;
    else if (reading_inverters(q).empty()) ++c.b;
  }
  int code = function_chk(cell->cls);
  int mode = -1;
  if (code == kEorGate || code == kEnorGate) {
    if (c.inv_load && c.other_load) mode = c.a > 0 ? 1 : -1;
    else if (c.inv_load) mode = 2;
    else mode = c.a > 0 ? 1 : -1;
  } else if (c.inv_load && !c.other_load) {
    mode = c.a >= c.b ? 0 : -1;
  } else if (c.inv_load) {
    mode = c.a > c.b ? 0 : -1;
  } else {
    mode = c.a > c.b + 1 ? 0 : -1;
  }
  if (mode < 0) return;
  std::fprintf(m.out, "%s(%s) is changeable to dual\n", cell->name->name.c_str(),
               cell->class_name->name.c_str());
  // The rewiring inverts inputs and output: only a cell of the dual function keeps the logic.
  if (!has_dual(cell, code, mode, c.a)) {
    std::fprintf(m.out, "%s(%s) has no dual cell in the library (skipped)\n",
                 cell->name->name.c_str(), cell->class_name->name.c_str());
    return;
  }
  if (mode == 0 && !get_nand(1)) return;
  rewire(m, cell, mode, code);
}

bool same_expr(const ExprNode& a, const ExprNode& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ExprNode::kPin)
    return a.pin->number == b.pin->number && a.polarity == b.polarity;
  if (a.op != b.op || a.operands.size() != b.operands.size()) return false;
  for (std::size_t i = 0; i < a.operands.size(); ++i)
    if (a.operands[i]->kind != ExprNode::kPin || b.operands[i]->kind != ExprNode::kPin ||
        !same_expr(*a.operands[i], *b.operands[i]))
      return false;
  return true;
}

void double_function(Model& m, Module* cell) {
  std::fprintf(m.out, "detect double function module(%s)\n", cell->name->name.c_str());
  const ClassFunction& f1 = *cell->cls->functions[0];
  const ClassFunction& f2 = *cell->cls->functions[1];
  if (f1.expression->kind != ExprNode::kOperation || !same_expr(*f1.expression, *f2.expression))
    return;
  std::fprintf(m.out, "*** functions are same ***\n");
  // Only outputs of opposite polarity are each other's complement.
  if (f1.output_polarity == f2.output_polarity) return;
  Pin* o1 = mod_pin(cell, f1.output);
  Pin* o2 = mod_pin(cell, f2.output);
  if (o1->dot)
    for (Module* r : reading_inverters(o1->dot->net)) {
      join(m, o2, inverter_output(r));
      remove_cell(m, r);
    }
  if (o2->dot)
    for (Module* r : reading_inverters(o2->dot->net)) {
      join(m, o1, inverter_output(r));
      remove_cell(m, r);
      std::fprintf(m.out, "remove inv\n");
    }
}

void visit(Model& m, Module* mod) {
  if (OPT_quit || mod->freeze) return;
  std::vector<Module*> cells = mod->children;
  ChildEdits kids(mod);
  open_lists()[mod] = &kids;
  struct Close {
    const Module* mod;
    ~Close() { open_lists().erase(mod); }
  } close{mod};
  for (Module* c : cells) {
    if (c->kind == kNldModule) {
      visit(m, c);
      continue;
    }
    if (c->parent != mod || created().count(c)) continue;  // removed or made by this run
    if (is_inverter_cell(c)) continue;
    const ClassFunction* f = single_function(c);
    if (f && !is_inverter_cell(c) && dual_candidate_expr(*f->expression)) dual_candidate(m, c);
    else if (c->cls && c->cls->functions.size() == 2) double_function(m, c);
  }
}

}  // namespace


void cmd_polarfix(Model& m) {
  created().clear();
  visit(m, m.top_module);
  created().clear();
}

namespace {

// The group sizes of a class of AOI shape (top "or" of "and" groups) or OAI shape, in file
// order; empty when the class has not that shape.
std::vector<const ExprNode*> complex_groups(const Class* cls, bool aoi) {
  std::vector<const ExprNode*> groups;
  if (!cls || cls->functions.size() != 1) return groups;
  const ClassFunction& f = *cls->functions.front();
  const ExprNode& e = *f.expression;
  const char* top = aoi ? "or" : "and";
  const char* inner = aoi ? "and" : "or";
  if (f.output_polarity != 1 || e.kind != ExprNode::kOperation || e.op->name != top) return groups;
  for (const auto& o : e.operands) {
    bool ok = o->kind == ExprNode::kPin ? o->polarity == 2 : o->op->name == inner && !o->operands.empty();
    if (ok && o->kind == ExprNode::kOperation)
      for (const auto& p : o->operands) ok = ok && p->kind == ExprNode::kPin && p->polarity == 2;
    if (!ok) return {};
    groups.push_back(o.get());
  }
  return groups;
}

int group_size(const ExprNode* g) {
  return g->kind == ExprNode::kPin ? 1 : static_cast<int>(g->operands.size());
}

Class* get_complex(bool aoi, std::vector<int> wanted) {
  wanted.erase(std::remove(wanted.begin(), wanted.end(), 0), wanted.end());
  std::sort(wanted.begin(), wanted.end());
  for (CellGroup* g : class_class_root()) {
    Class* head = g->members.front();
    auto groups = complex_groups(head, aoi);
    if (groups.empty()) continue;
    std::vector<int> sizes;
    for (const ExprNode* e : groups) sizes.push_back(group_size(e));
    std::sort(sizes.begin(), sizes.end());
    if (sizes == wanted) return head;
  }
  return nullptr;
}

}  // namespace

Class* get_aoi(int s1, int s2, int s3, int s4, int s5) { return get_complex(true, {s1, s2, s3, s4, s5}); }
Class* get_oai(int s1, int s2, int s3, int s4, int s5) { return get_complex(false, {s1, s2, s3, s4, s5}); }

std::vector<Pin*> aoi_oai_pin(const Module* mod, int s1, int s2, int s3, int s4, int s5) {
  auto groups = complex_groups(mod->cls, true);
  if (groups.empty()) groups = complex_groups(mod->cls, false);
  int sizes[5] = {s1, s2, s3, s4, s5};
  const ExprNode* match[5] = {};
  std::vector<bool> used(groups.size(), false);
  for (int i = 4; i >= 0; --i) {
    if (!sizes[i]) continue;
    for (std::size_t g = 0; g < groups.size() && !match[i]; ++g)
      if (!used[g] && group_size(groups[g]) == sizes[i]) {
        used[g] = true;
        match[i] = groups[g];
      }
    if (!match[i]) return {};
  }
  std::vector<Pin*> pins;
  for (int i = 0; i < 5; ++i) {
    const ExprNode* g = match[i];
    if (!g) continue;
    if (g->kind == ExprNode::kPin) {
      pins.push_back(mod_pin(mod, g->pin));
      continue;
    }
    for (auto it = g->operands.rbegin(); it != g->operands.rend(); ++it)
      pins.push_back(mod_pin(mod, (*it)->pin));
  }
  return pins;
}

void cmd_aoi(Model& m) {
  struct Probe {
    Class* cls;
    int s[5];
  } probes[] = {{get_aoi(3, 2, 0, 0, 0), {3, 2, 0, 0, 0}}, {get_oai(2, 2, 1, 0, 0), {2, 2, 1, 0, 0}}};
  for (const Probe& p : probes) {
    if (!p.cls) continue;
    // An instance outside the design, only to name its pins.
    Module* probe = build(m, p.cls, m.atom("aoi_probe"));
    std::fprintf(m.out, "%s:\n", p.cls->name->name.c_str());
    for (Pin* pin : aoi_oai_pin(probe, p.s[0], p.s[1], p.s[2], p.s[3], p.s[4]))
      std::fprintf(m.out, "%s\n", pin->name->name.c_str());
    remove_module(m, probe);
  }
}

}  // namespace velquor::cellfit
