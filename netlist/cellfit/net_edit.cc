/*
 * Edits the nets, pins and child lists of the model. A pin reaches its net through a dot and the
 * net lists its dots, so the net functions change both sides together. New pins and instances go
 * to the front of their module's list, under names the caller can pick with the free-name
 * functions. ChildEdits gathers insertions and removals for one module: its name lookups see
 * pending edits at once, while the module's own list changes when apply runs.
 */
#include "netlist/cellfit/net_edit.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "netlist/cellfit/remove.h"
#include "netlist/core/instance_tree.h"

namespace velquor::cellfit {

using namespace netlist;

Dot* connect(Model& m, Pin* p, Net* n) { return m.pin_dot(n, p); }

Net* new_net(Model& m, Pin* a, Pin* b) {
  Net* n = m.new_instance_net();
  if (b) connect(m, b, n);
  if (a) connect(m, a, n);
  return n;
}

void merge_net(Model& m, Net* into, Net* from) {
  // Without this test a net merged into itself would be freed while its pins still use it.
  if (into == from) return;
  Dot* last = nullptr;
  for (Dot* d = from->dots; d; d = d->next) {
    d->net = into;
    last = d;
  }
  if (last) {
    last->next = into->dots;
    into->dots = from->dots;
    // The dots now belong to into, so from is unlinked and freed empty. Callers must not use from
    // afterwards.
    from->dots = nullptr;
  }
  m.unlink_instance_net(from);
  m.free_net(from);
}

void move_pin_to_net(Model& m, Pin* p, Net* n) {
  if (p->dot && p->dot->net == n) return;
  if (p->dot) remove_dot(m, p->dot);
  connect(m, p, n);
}

void own_net(Model& m, Pin* p) {
  if (p->dot) remove_dot(m, p->dot);
  new_net(m, p);
}

// The dot keeps its place on the net. to must hold no dot beforehand, since its pointer is
// overwritten without detaching anything.
void hand_dot(Pin* from, Pin* to) {
  Dot* d = from->dot;
  from->dot = nullptr;
  to->dot = d;
  if (d) d->pin = to;
}

Pin* new_pin(Model& m, Module* mod, Atom name, std::uint16_t type, std::uint16_t note) {
  Pin proto;
  proto.name = name;
  proto.type = type;
  proto.note = note;
  proto.declared_type = type;
  proto.declared_note = note;
  Pin* p = m.new_mod_pin(mod, &proto);
  p->link = nullptr;
  mod->push_pin_front(p);
  return p;
}

namespace {

// With a and a_1 taken, base a gives a_2. The name is not reserved, so use it before searching
// again.
template <class Taken>
Atom first_free(Model& m, const std::string& base, Taken taken) {
  Atom a = m.atom(base);
  if (!taken(a)) return a;
  for (int k = 1;; ++k) {
    a = m.atom(base + "_" + std::to_string(k));
    if (!taken(a)) return a;
  }
}

template <class Taken>
Atom first_free3(Model& m, const std::string& prefix, const std::string& suffix, Taken taken) {
  Atom a = m.atom(prefix + "_" + suffix);
  if (!taken(a)) return a;
  for (int k = 1;; ++k) {
    a = m.atom(prefix + "_" + std::to_string(k) + "_" + suffix);
    if (!taken(a)) return a;
  }
}

}  // namespace

Atom free_child_name(Model& m, const Module* mod, const std::string& base) {
  return first_free(m, base, [&](Atom a) { return mod->search_child(a) != nullptr; });
}

Atom free_pin_name(Model& m, const Module* mod, const std::string& base) {
  return first_free(m, base, [&](Atom a) { return mod->search_pin(a) != nullptr; });
}

Atom free_child_name3(Model& m, const Module* mod, const std::string& prefix,
                      const std::string& suffix) {
  return first_free3(m, prefix, suffix, [&](Atom a) { return mod->search_child(a) != nullptr; });
}

Atom free_pin_name3(Model& m, const Module* mod, const std::string& prefix,
                    const std::string& suffix) {
  return first_free3(m, prefix, suffix, [&](Atom a) { return mod->search_pin(a) != nullptr; });
}

Module* add_instance(Model& m, Module* parent, Class* cls, Atom name) {
  Module* c = build(m, cls, name);
  c->parent = parent;
  parent->push_child_front(c);
  return c;
}

void move_child(Module* child, Module* to) {
  if (child->parent) child->parent->erase_child(child);
  child->parent = to;
  to->push_child_front(child);
}

Module* nearest_unfrozen_nld(Module* mod) {
  Module* at = mod;
  while (at && (at->kind != kNldModule || at->freeze)) at = at->parent;
  return at;
}

namespace {

int depth_of(const Module* mod) {
  int d = 0;
  for (const Module* at = mod; at->parent; at = at->parent) ++d;
  return d;
}

void insert_port(Model& m, Module* mod, Net* net) {
  Pin* p = new_pin(m, mod, free_pin_name(m, mod, "inserted_pin"), kUndefined);
  p->declared_type = kUndefined;
  connect(m, p, net);
}

}  // namespace

// Puts a pin on net in the modules from px and from py upward, stopping below their nearest common
// ancestor, which gets none. With px at depth 3 and py at depth 1, px's side first gains pins at
// depths 3 and 2; then both sides climb in step until they meet.
void carry_up(Model& m, Module* px, Module* py, Net* net) {
  int dx = depth_of(px), dy = depth_of(py);
  while (dx > dy) {
    insert_port(m, px, net);
    px = px->parent;
    --dx;
  }
  while (dy > dx) {
    insert_port(m, py, net);
    py = py->parent;
    --dy;
  }
  while (px != py) {
    insert_port(m, px, net);
    insert_port(m, py, net);
    px = px->parent;
    py = py->parent;
  }
}

void move_children_renamed(Model& m, Module* from, Module* into, const std::string& prefix,
                           bool keep_free_names) {
  std::vector<Module*> moved;
  std::unordered_set<Atom> taken;  // names given to children not yet linked into `into`
  auto is_taken = [&](Atom a) { return taken.count(a) || into->search_child(a); };
  for (Module* c : from->children) {
    Atom name = c->name;
    if (!keep_free_names || is_taken(name)) {
      // For prefix u and child g the names tried are u_g, u_1_g, u_2_g and so on.
      name = m.atom(prefix + "_" + c->name->name);
      for (int k = 1; is_taken(name); ++k)
        name = m.atom(prefix + "_" + std::to_string(k) + "_" + c->name->name);
    }
    c->name = name;
    c->parent = into;
    taken.insert(name);
    moved.push_back(c);
  }
  from->children.clear();
  from->index_children();
  into->push_children_front(moved);
}

bool net_has_pin_of(const Net* n, const Module* mod) {
  for (const Dot* d = n->dots; d; d = d->next)
    if (d->pin->owner_module() == mod) return true;
  return false;
}

// Names are counted so that one held by two children stays taken when one of them leaves. The
// lookup goes through c->name, so a child must not be renamed while it is listed here.
void ChildEdits::count(const Module* c, int by) {
  if (!named_) return;
  int& k = names_[c->name];
  k += by;
  if (k <= 0) names_.erase(c->name);
}

bool ChildEdits::has(Atom name) {
  if (!named_) {
    // Set before the counting, because count does nothing while named_ is false.
    named_ = true;
    for (const Module* c : body_)
      if (!erased_.count(c)) count(c, 1);
    for (const auto& [c, at] : pushed_) count(c, 1);
  }
  return names_.count(name) != 0;
}

// Leaves c->parent to the caller. The side and index kept in pushed_ let erase find the entry
// directly.
void ChildEdits::push(Module* c, bool front) {
  std::vector<Module*>& list = front ? front_ : back_;
  pushed_[c] = {front, list.size()};
  list.push_back(c);
  count(c, 1);
  dirty_ = true;
}

void ChildEdits::push_front(Module* c) { push(c, true); }
void ChildEdits::push_back(Module* c) { push(c, false); }

// A pushed child leaves a null in its list, so the indexes held for the others stay right. A child
// of the body is recognised by its parent, so erase it before changing c->parent.
void ChildEdits::erase(Module* c) {
  if (auto it = pushed_.find(c); it != pushed_.end()) {
    (it->second.first ? front_ : back_)[it->second.second] = nullptr;
    pushed_.erase(it);
  } else if (c->parent != mod_ || !erased_.insert(c).second) {
    return;  // no child of this list
  }
  count(c, -1);
  // A freed name below a cursor is the first free one again.
  const std::string& name = c->name->name;
  for (auto& [base, k] : cursor_) {
    // The length limit allows at most nine digits, which fit an int. Erasing g_1 while the cursor
    // of g is at 3 sets it back to 1.
    if (name == base) k = 0;
    else if (name.size() > base.size() + 1 && name.size() <= base.size() + 10 &&
             name.compare(0, base.size(), base) == 0 && name[base.size()] == '_' &&
             name.find_first_not_of("0123456789", base.size() + 1) == std::string::npos)
      k = std::min(k, std::atoi(name.c_str() + base.size() + 1));
  }
  dirty_ = true;
}

// Cursor 0 means the base itself may be free; cursor k means the base and suffixes 1 to k - 1 were
// found taken and need no retry. The cursor stays on the name returned, so the same name comes
// back until it is pushed.
Atom ChildEdits::free_name(Model& m, const std::string& base) {
  int& k = cursor_[base];
  Atom a = m.atom(base);
  if (k == 0) {
    if (!has(a)) return a;
    k = 1;
  }
  for (;; ++k) {
    a = m.atom(base + "_" + std::to_string(k));
    if (!has(a)) return a;
  }
}

Atom ChildEdits::free_name3(Model& m, const std::string& prefix, const std::string& suffix) {
  return first_free3(m, prefix, suffix, [&](Atom a) { return has(a); });
}

void ChildEdits::apply() {
  if (!dirty_) return;
  std::vector<Module*> list;
  list.reserve(body_.size() + front_.size() + back_.size());
  // Walking backwards puts the latest front push first: a then b pushed to the front, c in the
  // body and d pushed to the back give b, a, c, d.
  for (auto it = front_.rbegin(); it != front_.rend(); ++it)
    if (*it) list.push_back(*it);
  for (Module* c : body_)
    if (!erased_.count(c)) list.push_back(c);
  for (Module* c : back_)
    if (c) list.push_back(c);
  mod_->children.swap(list);
  mod_->index_children();
  // Later edits go on from the list as written.
  body_ = mod_->children;
  erased_.clear();
  front_.clear();
  back_.clear();
  pushed_.clear();
  dirty_ = false;
}

}  // namespace velquor::cellfit
