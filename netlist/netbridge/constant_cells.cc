#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "netlist/cellfit/cell_groups.h"
#include "netlist/core/instance_tree.h"
#include "netlist/netbridge/netbridge.h"

namespace velquor::netbridge {

using namespace netlist;

namespace {

enum Tie { kFree = 0, kHigh = 1, kLow = 2 };

// The first global pin of an NLD module on the net that is VDD or VSS decides.
Tie net_tie(const Net* n, Atom vdd, Atom vss) {
  for (const Dot* d = n->dots; d; d = d->next) {
    const Module* owner = d->pin->owner_module();
    if (d->pin->type != kGlobal || !owner || owner->kind != kNldModule) continue;
    if (d->pin->name == vdd) return kHigh;
    if (d->pin->name == vss) return kLow;
  }
  return kFree;
}

// The function of a constant cell: (out (true)) for high, (^out (true)) for low.
bool constant_function(const ClassFunction& f, Atom true_v, Tie tie) {
  const ExprNode* e = f.expression.get();
  return e && e->kind == ExprNode::kOperation && e->op == true_v && e->operands.empty() &&
         f.output_polarity == (tie == kHigh ? 2 : 1);
}

Class* constant_cell(Atom true_v, Tie tie) {
  for (const CellGroup* g : cellfit::class_class_root()) {
    Class* c = g->members.front();
    for (const auto& f : c->functions)
      if (constant_function(*f, true_v, tie)) return c;
  }
  return nullptr;
}

struct TiedInput {
  Pin* pin;
  Tie tie;
};

// Library-cell inputs on VDD and VSS nets, in the order of the tree walk. A net is classified
// once: a supply net may reach every cell of the design.
void find_tied_inputs(Module* m, Atom vdd, Atom vss, std::unordered_map<const Net*, Tie>& nets,
                      std::vector<TiedInput>& out) {
  if (m->kind == kNldModule) {
    for (Module* c : m->children) find_tied_inputs(c, vdd, vss, nets, out);
    return;
  }
  for (Pin* p : m->pins) {
    if (p->type != kInput || !p->dot) continue;
    auto [it, made] = nets.emplace(p->dot->net, kFree);
    if (made) it->second = net_tie(p->dot->net, vdd, vss);
    if (it->second != kFree) out.push_back({p, it->second});
  }
}

}  // namespace

bool ___const(Model& m) {
  Atom true_v = m.atom("true");
  Atom vdd = m.atom("VDD");
  Atom vss = m.atom("VSS");
  std::unordered_map<const Net*, Tie> nets;
  std::vector<TiedInput> tied;
  find_tied_inputs(m.top_module, vdd, vss, nets, tied);
  Class* cells[3] = {nullptr, nullptr, nullptr};
  for (const TiedInput& t : tied) {
    if (!cells[t.tie]) cells[t.tie] = constant_cell(true_v, t.tie);
    if (!cells[t.tie]) {
      std::printf("??error Can't find constant cell in the cell library!!\n");
      return false;
    }
  }

  // New instances go to the head of their parent's children, the latest first.
  std::unordered_map<Module*, std::vector<Module*>> added;
  std::unordered_map<Module*, std::unordered_set<Atom>> added_names;
  std::unordered_set<Dot*> detached;
  int counter = 1;
  for (const TiedInput& t : tied) {
    Module* parent = t.pin->owner_module()->parent;
    if (!parent) continue;
    // A design may have a child of that name already: two would make the netlist ambiguous.
    Atom name;
    do name = m.atom("G" + std::to_string(counter++));
    while (parent->search_child(name) || added_names[parent].count(name));
    added_names[parent].insert(name);
    Class* cls = cells[t.tie];
    Module* cell = build(m, cls, name);
    cell->parent = parent;
    added[parent].push_back(cell);
    Pin* out = nullptr;
    // The instance's first matching entry: its list holds the class's in reverse order.
    for (auto it = cls->functions.rbegin(); it != cls->functions.rend() && !out; ++it)
      if (constant_function(**it, true_v, t.tie)) out = cell->search_pin((*it)->output->name);
    detached.insert(t.pin->dot);
    Net* net = m.new_instance_net();
    m.pin_dot(net, t.pin);
    m.pin_dot(net, out);
  }
  for (auto& [parent, cells_added] : added) {
    std::vector<Module*> children(cells_added.rbegin(), cells_added.rend());
    children.insert(children.end(), parent->children.begin(), parent->children.end());
    parent->children.swap(children);
    parent->index_children();
  }
  // The old dots leave their nets in one pass per net (a supply net holds many).
  std::unordered_set<Net*> touched;
  for (Dot* d : detached) touched.insert(d->net);
  for (Net* n : touched) {
    Dot** link = &n->dots;
    while (*link) {
      Dot* d = *link;
      if (detached.count(d)) {
        *link = d->next;
        m.free_dot(d);
      } else {
        link = &d->next;
      }
    }
  }
  return true;
}

}  // namespace velquor::netbridge
