/*
 * Finds, makes and rewires the global pins that stand for constant signals in NLD modules.
 * Rewiring goes through tie_to_supply, which gets the pin from supply_pin and its net from
 * supply_net and then moves the other pin there. Questions about a net go through net_constant,
 * which asks the living SupplyIndex through active_index and otherwise walks the net. Because
 * supply_pin and supply_net report to that same index, a gate input that was just tied is seen as
 * constant at the next look. The operations that take a new name run global_name_check before they
 * change anything.
 */
#include "netlist/cellfit/constants.h"

#include <cstdio>
#include <vector>

#include "netlist/cellfit/cell_function.h"
#include "netlist/cellfit/net_edit.h"
#include "netlist/cellfit/remove.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {

using namespace netlist;

// OPT_quit silences the messages without skipping the count, so callers can still refuse the name.
// Global pins of that name are passed over, which lets a name already in use for a supply be given
// again.
int global_name_check(Model& m, Atom name) {
  int count = 0;
  walk_tree(m.top_module, [&](Module* mod) {
    if (mod->name == name) {
      if (!OPT_quit)
        std::fprintf(m.out, "?? the name(%s) is same as name of component(%s)\n",
                     name->name.c_str(), instance_name_text(m, mod).c_str());
      ++count;
    }
    for (Pin* p : mod->pins) {
      if (p->name != name || p->type == kGlobal) continue;
      if (!OPT_quit)
        std::fprintf(m.out, "?? the name(%s) is same as name of pin(%s.%s)\n",
                     name->name.c_str(), instance_name_text(m, mod).c_str(),
                     p->name->name.c_str());
      ++count;
    }
  });
  return count;
}

namespace {

// Set by a SupplyIndex constructor and cleared by the destructor, whichever index it pointed to,
// so one index at a time may live.
SupplyIndex* active_index = nullptr;

// The kind (1 high, 2 low) of the first dot of the net that is a global pin of an NLD module
// named by a supply, else 0.
int first_supply(const Net* n, Atom high, Atom low) {
  for (const Dot* d = n->dots; d; d = d->next) {
    const Pin* p = d->pin;
    const Module* owner = p->owner_module();
    if (!owner || owner->kind != kNldModule || p->type != kGlobal) continue;
    if (p->name == high) return 1;
    if (p->name == low) return 2;
  }
  return 0;
}

}  // namespace

// Pins are gathered once from the whole tree, frozen modules included; later ones come in through
// add. The index becomes active last, when its map is already filled.
SupplyIndex::SupplyIndex(Model& m, Atom high, Atom low) : m_(m), high_(high), low_(low) {
  walk_tree(m.top_module, [&](Module* mod) {
    if (mod->kind != kNldModule) return;
    for (Pin* p : mod->pins)
      if (p->type == kGlobal && (p->name == high || p->name == low)) pins_.push_back(p);
  });
  refresh();
  active_index = this;
}

SupplyIndex::~SupplyIndex() { active_index = nullptr; }

// A pin without a net or module is skipped but stays in pins_, so it counts once it is connected.
// With a high and a low pin on one net the entry goes from 1 to -1 and stays there, since -1
// differs from both kinds; constant then walks the net.
void SupplyIndex::refresh() {
  by_net_.clear();
  for (Pin* p : pins_) {
    if (!p->dot || !p->owner_module()) continue;
    const Net* n = p->dot->net;
    auto it = by_net_.find(n);
    int k = p->name == high_ ? 1 : 2;
    // Both supplies on one net: the first of them in the net's dot order decides.
    if (it == by_net_.end()) by_net_.emplace(n, k);
    else if (it->second != k) it->second = -1;
  }
}

// A pin without a net is just remembered here; the refresh in supply_net enters it when it gets
// one.
void SupplyIndex::add(Pin* supply) {
  pins_.push_back(supply);
  if (supply->dot && !by_net_.count(supply->dot->net)) by_net_.emplace(supply->dot->net, supply->name == high_ ? 1 : 2);
}

int SupplyIndex::constant(const Net* n) const {
  auto it = by_net_.find(n);
  if (it == by_net_.end()) return 0;
  if (it->second > 0) return it->second;
  return first_supply(n, high_, low_);
}

Pin* supply_pin(Model& m, Module* mod, Atom name) {
  if (Pin* p = mod->search_pin(name)) return p;
  Pin* p = new_pin(m, mod, name, kGlobal);
  if (active_index) active_index->add(p);
  return p;
}

Net* supply_net(Model& m, Pin* supply) {
  if (supply->dot) return supply->dot->net;
  Net* n = new_net(m, supply);
  // This must follow new_net, because the index skips a supply pin that has no dot yet.
  if (active_index) active_index->refresh();
  return n;
}

void tie_to_supply(Model& m, Pin* p, Module* a, Atom name) {
  Pin* s = supply_pin(m, a, name);
  if (p == s) return;  // the supply pin itself stays where it is
  // A pin holds one dot, so the old connection goes before the new one is made.
  if (p->dot) remove_dot(m, p->dot);
  connect(m, p, supply_net(m, s));
}

void tie_to_nearest_supply(Model& m, Pin* p, Atom name, const char* clash) {
  Module* a = nearest_unfrozen_nld(p->owner_module());
  if (!a) return;  // a pin under a frozen top has nowhere to go
  Pin* s = a->search_pin(name);
  // supply_pin accepts a pin of that name whatever its type, so an ordinary signal pin has to be
  // caught here, before anything is tied to it.
  if (s && s->type != kGlobal) {
    std::fprintf(m.out, "%s", clash);
    error_exit(m);
  }
  tie_to_supply(m, p, a, name);
}

int net_constant(const Net* n, Atom high, Atom low) {
  if (active_index) return active_index->constant(n);
  return first_supply(n, high, low);
}

bool replace_const_force(Model& m, Atom name, int kind) {
  if (global_name_check(m, name)) {
    if (!OPT_quit) std::fprintf(m.out, "Can't use this name for global, use another one!!\n");
    return false;
  }
  // Supply nets made on the way go to the head of net_root, behind this walk, so it does not visit
  // them.
  for (Net* n = m.net_root; n;) {
    Net* next = n->next;
    // The net goes with the cell when the cell was its only dot; it was the one being looked at,
    // so the next net noted above is still there.
    bool alone = n->dots && !n->dots->next;
    if (const_chk_rm(m, n, kind) && !alone) {
      for (Dot* d = n->dots; d;) {
        Dot* dn = d->next;
        Pin* p = d->pin;
        Module* c = p->owner_module();
        // Pins of the top and of frozen modules have to stay, so they are tied to a supply just
        // like the pins of cells. Either branch can take d off the net, which is why the next dot
        // was noted first.
        if (c->kind == kNldModule && !c->freeze && c != m.top_module) {
          // The inside of that module gets a supply pin of its own.
          remove_pin(m, p);
        } else {
          tie_to_nearest_supply(m, p, name, "crash at change_link_rm_net\n");
        }
        d = dn;
      }
    }
    n = next;
  }
  return true;
}

void insert_global_pin(Model& m, Atom name) {
  if (m.top_module->freeze) {
    std::fprintf(m.out, "Can't insert any global pin, because top_module is frozen!!\n");
    return;
  }
  if (global_name_check(m, name)) {
    if (!OPT_quit) std::fprintf(m.out, "Can't use this name for global, use another one!!\n");
    return;
  }
  walk_tree(m.top_module, [&](Module* mod) {
    if (mod->kind != kNldModule || mod->freeze) return;
    // After the name check a pin of this name can only be a global one, so a repeated call leaves
    // it alone.
    if (!mod->search_pin(name)) new_pin(m, mod, name, kGlobal);
  });
}

namespace {

bool on_constant(const Pin* p, Atom high, Atom low) {
  return p->dot && net_constant(p->dot->net, high, low);
}

// The redundant-input change for one gate; true when it made one.
bool tie_redundant_input(Model& m, Module* g, int code, Atom high, Atom low) {
  Module* parent = g->parent;
  bool and_family = code == kAndGate || code == kNandGate;
  bool or_family = code == kOrGate || code == kNorGate;
  const auto& pins = g->pins;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    Pin* p = pins[i];
    if (p->type != kInput || !p->dot || on_constant(p, high, low)) continue;
    Net* net = p->dot->net;
    for (std::size_t j = i + 1; j < pins.size(); ++j) {
      Pin* q = pins[j];
      if (q->type != kInput || !q->dot || q->dot->net != net) continue;
      if (and_family) {
        tie_to_supply(m, q, parent, high);
      } else if (or_family) {
        tie_to_supply(m, q, parent, low);
      } else {
        tie_to_supply(m, q, parent, low);
        tie_to_supply(m, p, parent, low);
      }
      // The tie has changed the dots being scanned, so the search ends after one change; the next
      // pass of replace_gate_by_const looks at the gate again.
      return true;
    }
    for (Dot* d = net->dots; d; d = d->next) {
      Pin* r = d->pin;
      Module* inv = r->owner_module();
      Pin* inv_out = nullptr;
      // The dot must be the inverter's output, since an inverter may also sit on this net with its
      // input.
      if (!inv || gate_chk(inv, &inv_out) != kInverterGate || inv_out != r) continue;
      Pin* gi = first_pin_of_type(inv, kInput);
      if (!gi || !gi->dot) continue;
      for (Pin* s : pins) {
        if (s->type != kInput || !s->dot || s->dot->net != gi->dot->net) continue;
        if (and_family) {
          tie_to_supply(m, p, parent, low);
        } else if (or_family) {
          tie_to_supply(m, p, parent, high);
        } else {
          tie_to_supply(m, p, parent, high);
          tie_to_supply(m, s, parent, low);
        }
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void replace_gate_by_const(Model& m, Atom high, Atom low, int& diff) {
  // With the supply names on global pins, each change moves at least one input from a signal to a
  // constant net, and such inputs are not picked again, so the passes come to an end.
  for (;;) {
    bool changed = false;
    walk_tree(m.top_module, [&](Module* mod) {
      if (mod->kind != kNldModule || mod->freeze) return;
      std::vector<Module*> kids = mod->children;
      for (Module* g : kids) {
        Pin* out = nullptr;
        int code = gate_chk(g, &out);
        if (code < kAndGate || code > kEnorGate || !out || !out->dot) continue;
        if (tie_redundant_input(m, g, code, high, low)) changed = true;
      }
    });
    if (!changed) break;
    // Counts passes, not gates: three gates changed in one pass add 1.
    ++diff;
  }
}

}  // namespace velquor::cellfit
