#include "netlist/cellfit/remove.h"

#include <unordered_set>

namespace velquor::cellfit {

std::vector<Pin*>& garbage_pin_root() {
  static std::vector<Pin*> root;
  return root;
}

bool net_is_live(const Model& m, const Net* n) { return n->prev || m.net_root == n; }

void unlink_dot(Dot* d) {
  Net* n = d->net;
  if (!n) return;
  for (Dot** at = &n->dots; *at; at = &(*at)->next) {
    if (*at == d) {
      *at = d->next;
      break;
    }
  }
  d->next = nullptr;
}

void remove_net(Model& m, Net* n) {
  m.unlink_instance_net(n);
  for (Dot* d = n->dots; d;) {
    Dot* next = d->next;
    if (d->pin && d->pin->dot == d) d->pin->dot = nullptr;
    m.free_dot(d);
    d = next;
  }
  n->dots = nullptr;
  m.free_net(n);
}

void remove_dot(Model& m, Dot* d) {
  Net* n = d->net;
  if (n && n->dots == d && !d->next) {
    remove_net(m, n);
    return;
  }
  unlink_dot(d);
  if (d->pin && d->pin->dot == d) d->pin->dot = nullptr;
  m.free_dot(d);
}

namespace {

void free_pin_of_module(Model& m, Pin* p) {
  if (p->dot) remove_dot(m, p->dot);
  // The load form is the class's, shared by every instance: nothing of the pin's own to free.
  m.free_pin(p);
}

// Frees a module and everything below it; the caller has unlinked it from its parent (or is
// freeing the parent too), so no child list is searched.
void remove_subtree(Model& m, Module* mod) {
  for (Pin* p : mod->pins) free_pin_of_module(m, p);
  mod->pins.clear();
  for (Module* c : mod->children) remove_subtree(m, c);
  mod->children.clear();
  // Functions, delays and constraints are the class's, shared by its instances.
  m.free_module(mod);
}

}  // namespace

void remove_pin(Model& m, Pin* p) {
  if (Module* owner = p->owner_module()) owner->erase_pin(p);
  free_pin_of_module(m, p);
}

void remove_module(Model& m, Module* mod) {
  if (mod->parent) mod->parent->erase_child(mod);
  if (m.top_module == mod) m.top_module = nullptr;
  remove_subtree(m, mod);
}

void remove_unlinked_cells(Model& m, const std::vector<Module*>& cells) {
  std::unordered_set<const Dot*> doomed;
  std::vector<Net*> nets;
  std::unordered_set<const Net*> seen;
  for (const Module* c : cells)
    for (const Pin* p : c->pins) {
      if (!p->dot) continue;
      doomed.insert(p->dot);
      if (Net* n = p->dot->net; n && seen.insert(n).second) nets.push_back(n);
    }
  for (Net* n : nets) {
    for (Dot** at = &n->dots; *at;) {
      Dot* d = *at;
      if (!doomed.count(d)) {
        at = &d->next;
        continue;
      }
      *at = d->next;
      if (d->pin && d->pin->dot == d) d->pin->dot = nullptr;
      m.free_dot(d);
    }
    if (!n->dots) remove_net(m, n);
  }
  for (Module* c : cells) {
    c->parent = nullptr;
    remove_module(m, c);
  }
}

void remove_isolated_module(Model& m, Module* mod) {
  for (Pin* p : mod->pins) {
    if (Dot* d = p->dot) {
      Net* n = d->net;
      if (n && net_is_live(m, n)) {
        // A net that lives on keeps its other dots; freeing it here would leave them dangling.
        remove_dot(m, d);
      } else {
        // The caller took the net off net_root: it belongs to this module's pins alone and goes
        // with the last of their dots.
        if (n) {
          unlink_dot(d);
          if (!n->dots) m.free_net(n);
        }
        m.free_dot(d);
      }
    }
    p->dot = nullptr;
    p->owner.module = nullptr;
    garbage_pin_root().push_back(p);
  }
  mod->pins.clear();
  for (Module* c : mod->children) remove_subtree(m, c);
  mod->children.clear();
  m.free_module(mod);
}

void remove_garbage_pin(Model& m) {
  for (Pin* p : garbage_pin_root()) m.free_pin(p);
  garbage_pin_root().clear();
}

}  // namespace velquor::cellfit
