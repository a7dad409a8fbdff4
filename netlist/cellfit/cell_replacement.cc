#include "netlist/cellfit/cell_replacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "netlist/cellfit/cell_groups.h"
#include "netlist/core/instance_tree.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

bool is_boundary_pin(const Pin* p) {
  const Module* mod = p->owner_module();
  return mod && mod->kind == kNldModule && mod->parent && mod->freeze == 0;
}

std::uint16_t freeze_of(const Pin* p) {
  const Module* mod = p->owner_module();
  return mod ? mod->freeze : 0;
}

// A name under `parent` that no child has: the name itself, else "<name>-<n>" with the first
// free n from 0.
Atom free_child_name(Model& m, const Module* parent, const std::string& name) {
  auto taken = [&](const std::string& s) {
    Atom a = m.atoms.find(s);
    return a && parent->search_child(a);
  };
  if (!taken(name)) return m.atom(name);
  for (int j = 0;; ++j) {
    std::string s = name + "-" + std::to_string(j);
    if (!taken(s)) return m.atom(s);
  }
}

Atom free_pin_name(Model& m, const Module* mod, const std::string& name) {
  auto taken = [&](const std::string& s) {
    Atom a = m.atoms.find(s);
    return a && mod->search_pin(a);
  };
  if (!taken(name)) return m.atom(name);
  for (int j = 0;; ++j) {
    std::string s = name + "-" + std::to_string(j);
    if (!taken(s)) return m.atom(s);
  }
}

void add_child_front(Module* parent, Module* child) {
  child->parent = parent;
  parent->children.insert(parent->children.begin(), child);
  parent->reindex_child(child->name, child);
}

void take_child_out(Module* parent, Module* child) {
  auto& kids = parent->children;
  kids.erase(std::find(kids.begin(), kids.end(), child));
  parent->reindex_child(child->name, nullptr);
}

double dots_load(Model& m, const Net* n) {
  double load = 0;
  for (Dot* d = n->dots; d; d = d->next) load += pin_load_calc(m, d->pin);
  return load;
}

// Moves the dots of `moving` from the net `from` to the head of `to` (in their order, each at
// the head), with one walk of `from`.
void move_dots(Net* from, Net* to, const std::vector<Dot*>& moving) {
  if (moving.empty()) return;
  std::unordered_set<const Dot*> set(moving.begin(), moving.end());
  Dot** at = &from->dots;
  while (*at) {
    if (set.count(*at)) *at = (*at)->next;
    else at = &(*at)->next;
  }
  for (Dot* d : moving) {
    d->net = to;
    d->next = to->dots;
    to->dots = d;
  }
}

Net* new_net_for(Model& m, Pin* p) {
  Net* n = m.new_instance_net();
  m.pin_dot(n, p);
  n->load = pin_load_calc(m, p);
  return n;
}

Pin* pin_of_type(const Module* mod, std::uint16_t type) {
  for (Pin* p : mod->pins)
    if (p->type == type) return p;
  return nullptr;
}

// What names an arc among the cells of a group: its edges and its pins' numbers.
struct ArcKey {
  char from_edge, to_edge;
  std::uint16_t from, to;
};

ArcKey key_of(const ModArc& a) {
  return {a.arc->from_edge, a.arc->to_edge, a.from_pin()->number, a.to_pin()->number};
}

// The arc of `nu` with the key (its module null when there is none).
ModArc arc_by_key(Module* nu, const ArcKey& k) {
  if (!nu->cls || nu->cls->delays.empty()) return {};
  const ClassArcs& ca = class_arcs(nu->cls);
  for (const ClassArc& c : ca.arcs)
    if (c.from_edge == k.from_edge && c.to_edge == k.to_edge && nu->pins[c.from]->number == k.from &&
        nu->pins[c.to]->number == k.to)
      return {nu, &c};
  return {};
}

ModArc corresponding_arc(Module* nu, const ModArc& a) { return arc_by_key(nu, key_of(a)); }

// Takes a cell that is out of the tree, with its pins' dots moved or removed, off the path list
// and puts its pins on the garbage list. The module record itself is not reused: failures and
// paths of the running pass may still name it.
void retire_cell(Model& m, Module* old, Module* successor) {
  auto& path = delay_list_root();
  for (ModArc& a : path) {
    if (a.module != old) continue;
    ModArc c = successor ? corresponding_arc(successor, a) : ModArc{};
    if (!c.module) {
      path.clear();
      break;
    }
    a = c;
  }
  for (Pin* p : old->pins) {
    if (p->dot) {
      // A dot left here belongs to the cell alone (its net is no longer on the net list).
      m.free_dot(p->dot);
      p->dot = nullptr;
    }
    p->owner.module = nullptr;
    garbage_pin_root().push_back(p);
  }
  old->pins.clear();
  old->parent = nullptr;
}

// Builds an instance of `cls` named like `old` and exchanges the two records, so that the
// record at old's address, where the parent's children and its name index point, is the new
// cell (a module of a million children is not searched for its place); the record returned
// holds the old cell, out of the tree, for removal. Paths through the old cell go through the
// new one's arcs of the same edges and pin numbers.
Module* build_in_place(Model& m, Module* old, Class* cls) {
  Module* retired = build(m, cls, old->name);
  auto& path = delay_list_root();
  std::vector<std::pair<std::size_t, ArcKey>> through;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (path[i].module == old) through.emplace_back(i, key_of(path[i]));
  std::swap(*old, *retired);
  for (Pin* p : old->pins) p->owner.module = old;
  for (Pin* p : retired->pins) p->owner.module = retired;
  old->parent = retired->parent;
  for (auto& [i, key] : through) {
    ModArc c = arc_by_key(old, key);
    if (!c.module) {
      path.clear();
      break;
    }
    path[i] = c;
  }
  return retired;
}

void print_replaced(Model& m, Module* nu, const Module* old) {
  std::fprintf(m.out, "    replaced to ");
  print_module_name(m, nu);
  std::fprintf(m.out, " from (%s)\n", old->class_name->name.c_str());
}

void print_mismatch(Model& m, const Module* old, const char* tail) {
  std::fprintf(m.out, " ?? module ");
  print_module_name(m, old);
  std::fprintf(m.out, " pin mismatch occured!  replace aborted!%s\n", tail);
}

// The module that takes new buffers of a driver: the top module for its own pins, else the
// nearest ancestor of the driver's cell that is not frozen.
Module* buffer_parent(Model& m, const Pin* driver) {
  Module* mod = driver->owner_module();
  if (mod == m.top_module) return mod;
  Module* at = mod->parent;
  while (at && at->freeze != 0 && at->parent) at = at->parent;
  return at ? at : m.top_module;
}

std::string buffer_base(Model& m, const Pin* driver) {
  const Module* mod = driver->owner_module();
  return mod == m.top_module ? driver->name->name : mod->name->name;
}

}  // namespace

double pin_capacity(Model& m, const Pin* class_pin) {
  return class_pin->max_load - pin_load_calc(m, class_pin);
}

Pin* corresponding_class_pin(const Class* cls, std::uint16_t number) {
  if (number == 0) return nullptr;
  for (Pin* p = cls->pins; p; p = p->next)
    if (p->number == number) return p;
  return nullptr;
}

Pin* corresponding_mod_pin(const Module* mod, std::uint16_t number) {
  if (number == 0) return nullptr;
  for (Pin* p : mod->pins)
    if (p->number == number) return p;
  return nullptr;
}

const Pin* class_pin_of(const Pin* p) { return p->link ? p->link : p; }

std::vector<LoadGroup> load_groups(Model& m, Net* net, const Dot* skip, std::uint16_t frozen) {
  std::vector<LoadGroup> groups;
  std::uint16_t run = 0;
  for (Dot* d = net->dots; d; d = d->next) {
    if (d == skip || is_boundary_pin(d->pin)) continue;
    std::uint16_t f = freeze_of(d->pin);
    if (frozen != 0 && f == frozen) continue;
    if (f == 0 || f != run) groups.emplace_back();
    run = f;
    groups.back().dots.push_back(d);
    groups.back().load += pin_load_calc(m, d->pin);
  }
  return groups;
}

void dot_sort(Net* net) {
  // Runs by freeze number in the order of their first dot; each dot taken goes to the head of
  // the new list.
  std::vector<std::uint16_t> order;
  std::unordered_map<std::uint16_t, std::vector<Dot*>> runs;
  for (Dot* d = net->dots; d; d = d->next) {
    std::uint16_t f = freeze_of(d->pin);
    auto& run = runs[f];
    if (run.empty()) order.push_back(f);
    run.push_back(d);
  }
  Dot* head = nullptr;
  for (std::uint16_t f : order)
    for (Dot* d : runs[f]) {
      d->next = head;
      head = d;
    }
  net->dots = head;
}

Pin* net_top_pin(Pin* p) {
  Pin* at = p;
  for (;;) {
    const Module* mod = at->owner_module();
    const Module* parent = mod ? mod->parent : nullptr;
    if (!parent || !at->dot) return at;
    Pin* up = nullptr;
    for (Dot* d = at->dot->net->dots; d && !up; d = d->next)
      if (d->pin->owner_module() == parent) up = d->pin;
    if (!up) return at;
    at = up;
  }
}

void reshape_nld_pin(Model& m, Pin* p, const std::string& base, const std::string& suffix) {
  Net* net = p->dot->net;
  std::string name = base + "-" + suffix;
  // The old boundary pins go with their dots.
  for (Dot** at = &net->dots; *at;) {
    Dot* d = *at;
    if (!is_boundary_pin(d->pin)) {
      at = &d->next;
      continue;
    }
    *at = d->next;
    Pin* q = d->pin;
    Module* mod = q->owner_module();
    mod->pins.erase(std::find(mod->pins.begin(), mod->pins.end(), q));
    mod->reindex_pin(q->name, nullptr);
    m.free_dot(d);
    m.free_pin(q);
  }
  // The modules the net must leave through: those between each anchor and the lowest module
  // that holds it together with the first anchor.
  std::vector<Module*> first;  // the first anchor's ancestors, bottom up
  std::unordered_map<const Module*, std::size_t> first_at;
  std::vector<bool> first_marked;
  std::vector<Module*> further;  // listed (and marked) for the further anchors
  std::unordered_set<const Module*> further_set;
  bool have_first = false;
  for (Dot* d = net->dots; d; d = d->next) {
    Module* mod = d->pin->owner_module();
    if (!mod) continue;
    bool anchor = mod == m.top_module || (mod->kind == kPcdModule && mod->freeze == 0) ||
                  (mod->freeze != 0 && (!mod->parent || mod->parent->freeze == 0));
    if (!anchor) continue;
    // A pin of the top module climbs from the top module itself: the net must reach it.
    Module* start = mod == m.top_module ? mod : mod->parent;
    if (!have_first) {
      have_first = true;
      for (Module* at = start; at; at = at->parent) {
        first_at[at] = first.size();
        first.push_back(at);
      }
      first_marked.assign(first.size(), false);
      continue;
    }
    for (Module* at = start; at; at = at->parent) {
      if (further_set.count(at)) break;
      auto it = first_at.find(at);
      if (it != first_at.end()) {
        for (std::size_t k = 0; k < it->second; ++k) first_marked[k] = true;
        break;
      }
      further.push_back(at);
      further_set.insert(at);
    }
  }
  std::vector<Module*> marked;
  for (std::size_t k = 0; k < first.size(); ++k)
    if (first_marked[k]) marked.push_back(first[k]);
  marked.insert(marked.end(), further.begin(), further.end());
  for (Module* mod : marked) {
    Pin tmpl;
    tmpl.name = free_pin_name(m, mod, name);
    tmpl.type = tmpl.declared_type = kUndefined;
    tmpl.note = tmpl.declared_note = kNoteNone;
    Pin* q = m.new_mod_pin(mod, &tmpl);
    q->link = nullptr;
    q->load = nullptr;
    mod->pins.insert(mod->pins.begin(), q);
    mod->reindex_pin(q->name, q);
    m.pin_dot(net, q);
  }
}

namespace {

// Puts an instance of `cls` in place of `old`: the dots of old's pins move to the pins of the
// same numbers, except those of the pins `drop` picks, which are removed. Nothing changes when
// a pin that would move has no counterpart.
// Puts an instance of `cls` in place of `old` (the record at old's address becomes the new
// cell): the dots of old's pins move to the pins of the same numbers, except those of the pins
// `drop` picks, which are removed. Returns the record of the old cell, out of the tree, or null
// (with the message) when a pin that would move has no counterpart, and nothing changes then.
template <class Drop>
Module* swap_cell(Model& m, Module* old, Class* cls, Drop drop, const char* mismatch_tail) {
  for (Pin* q : old->pins)
    if (q->dot && !drop(q) && !corresponding_class_pin(cls, q->number)) {
      print_mismatch(m, old, mismatch_tail);
      return nullptr;
    }
  Module* retired = build_in_place(m, old, cls);
  for (Pin* q : retired->pins) {
    if (!q->dot) continue;
    if (drop(q)) {
      remove_dot(m, q->dot);
      continue;
    }
    Pin* np = corresponding_mod_pin(old, q->number);
    np->dot = q->dot;
    np->dot->pin = np;
    q->dot = nullptr;
  }
  print_replaced(m, old, retired);
  return retired;
}

}  // namespace

bool replace_cell(Model& m, Pin* p, Class* cls) {
  Module* cell = p->owner_module();
  Module* retired = swap_cell(m, cell, cls, [](const Pin* q) { return q->number == 0; }, "!");
  if (!retired) return false;
  retire_cell(m, retired, cell);
  return true;
}

bool replace_cell(Model& m, ModArc& arc, Class* cls) {
  Module* cell = arc.module;
  ArcKey key = key_of(arc);
  Module* retired = swap_cell(m, cell, cls, [](const Pin* q) { return q->type == kUnused; }, "");
  if (!retired) return false;
  retire_cell(m, retired, cell);
  arc = arc_by_key(cell, key);
  return true;
}

int copies_needed(Model& m, Pin* driver, double capacity, double load, int limit) {
  if (capacity <= 0) return limit + 1;
  double ratio = load / capacity;
  if (ratio > limit) return ratio < 1e9 ? static_cast<int>(std::ceil(ratio)) : limit + 1;
  int c = static_cast<int>(std::ceil(ratio));
  int bins = 0;
  double room = 0;
  for (const LoadGroup& g : load_groups(m, driver->dot->net, driver->dot, 0)) {
    if (g.load > capacity) return limit + 1;
    if (bins == 0 || g.load > room) {
      ++bins;
      room = capacity;
    }
    room -= g.load;
  }
  return std::max({c, bins, 1});
}

void make_parallel(Model& m, Pin* driver, Class* cls, int k) {
  Module* old = driver->owner_module();
  Module* parent = old->parent;
  std::string base = net_top_pin(driver)->name->name;
  take_child_out(parent, old);
  for (int i = 0; i < k; ++i) {
    Atom name = free_child_name(m, parent, old->name->name + "-par" + std::to_string(i));
    add_child_front(parent, build(m, cls, name));
  }
  // Copy index 0 is the copy built last, at the head of the parent's children.
  std::vector<Module*> copies(parent->children.begin(), parent->children.begin() + k);
  Net* old_out = nullptr;
  for (Pin* q : old->pins) {
    if (!q->dot) continue;
    if (q->type == kInput) {
      for (Module* c : copies)
        if (Pin* cp = corresponding_mod_pin(c, q->number)) m.pin_dot(q->dot->net, cp);
      continue;
    }
    if (q->type != kOutput) continue;
    old_out = q->dot->net;
    std::vector<LoadGroup> groups = load_groups(m, old_out, q->dot, 0);
    std::size_t next = 0;
    for (int i = 0; i < k; ++i) {
      Pin* cp = corresponding_mod_pin(copies[i], q->number);
      if (!cp) continue;
      Net* net = new_net_for(m, cp);
      double limit = class_pin_of(cp)->max_load;
      std::vector<Dot*> moving;
      while (next < groups.size() && net->load + groups[next].load <= limit) {
        moving.insert(moving.end(), groups[next].dots.begin(), groups[next].dots.end());
        net->load += groups[next++].load;
      }
      if (i == k - 1) {
        // Whatever did not fit goes to the last copy: the old net is about to go.
        for (; next < groups.size(); ++next) {
          moving.insert(moving.end(), groups[next].dots.begin(), groups[next].dots.end());
          net->load += groups[next].load;
        }
        for (Dot* d = old_out->dots; d; d = d->next)
          if (d != q->dot && is_boundary_pin(d->pin)) moving.push_back(d);
      }
      move_dots(old_out, net, moving);
      char suffix[64];
      std::snprintf(suffix, sizeof suffix, "p%d", i);
      reshape_nld_pin(m, cp, base, old->name->name + suffix);
    }
  }
  for (Pin* q : old->pins) {
    if (!q->dot) continue;
    if (q->dot->net == old_out) {
      m.unlink_instance_net(old_out);
      for (Dot* d = old_out->dots; d;) {
        Dot* dn = d->next;
        d->pin->dot = nullptr;
        m.free_dot(d);
        d = dn;
      }
      old_out->dots = nullptr;
      m.free_net(old_out);
      old_out = nullptr;
    } else {
      remove_dot(m, q->dot);
    }
  }
  std::fprintf(m.out, "    parallel module par0..par%d(%s) were made from ", k - 1,
               cls->name->name.c_str());
  print_module_name(m, old);
  std::fprintf(m.out, "\n");
  retire_cell(m, old, nullptr);
}

double insert_buffers(Model& m, Pin* driver, double load, int level, bool clock) {
  const std::vector<Class*>* group = clock ? get_clock_driver(m) : get_driver(m);
  if (!group || group->empty()) {
    std::fprintf(m.out, clock ? " ?? clock buffer PCD not found\n" : " ?? buffer PCD not found\n");
    return 0;
  }
  Class* cls = group->back();
  for (Class* c : *group) {
    Pin* out = nullptr;
    for (Pin* p = c->pins; p; p = p->next)
      if (p->type == kOutput) out = p;
    if (out && pin_capacity(m, out) >= load) {
      cls = c;
      break;
    }
  }
  std::string top_base = net_top_pin(driver)->name->name;
  Module* parent = buffer_parent(m, driver);
  const Module* dmod = driver->owner_module();
  bool on_top = dmod == m.top_module;
  std::string base = buffer_base(m, driver);
  Net* dnet = driver->dot->net;
  std::uint16_t frozen = on_top ? 0 : dmod->freeze;
  std::vector<LoadGroup> groups = load_groups(m, dnet, driver->dot, frozen);
  // Every group goes to some buffer: take them all off the driver's net in one walk.
  std::unordered_set<const Dot*> gone;
  for (const LoadGroup& g : groups) gone.insert(g.dots.begin(), g.dots.end());
  for (Dot** at = &dnet->dots; *at;) {
    if (gone.count(*at)) *at = (*at)->next;
    else at = &(*at)->next;
  }
  std::size_t next = 0;
  int j = 0;
  for (; next < groups.size(); ++j) {
    char tail[64];
    std::snprintf(tail, sizeof tail, "-buf%d-%d", level, j);
    Module* buf = build(m, cls, free_child_name(m, parent, base + tail));
    add_child_front(parent, buf);
    Pin* in = pin_of_type(buf, kInput);
    Pin* out = pin_of_type(buf, kOutput);
    Net* net = new_net_for(m, out);
    double limit = class_pin_of(out)->max_load;
    std::vector<Dot*> moving;
    // At least one group per buffer, so that a group beyond every buffer cannot loop forever.
    do {
      moving.insert(moving.end(), groups[next].dots.begin(), groups[next].dots.end());
      net->load += groups[next++].load;
    } while (next < groups.size() && net->load + groups[next].load <= limit);
    for (Dot* d : moving) {
      d->net = net;
      d->next = net->dots;
      net->dots = d;
    }
    std::snprintf(tail, sizeof tail, "b%d-%d", level, j);
    reshape_nld_pin(m, out, top_base, on_top ? std::string(tail) : base + tail);
    m.pin_dot(dnet, in);
  }
  dot_sort(dnet);
  dnet->load = dots_load(m, dnet);
  if (j == 1)
    std::fprintf(m.out, "    buffer buf%d-%d(%s) inserted from ", level, 0, cls->name->name.c_str());
  else
    std::fprintf(m.out, "    buffer buf%d-0..buf%d-%d(%s) inserted from ", level, level, j - 1,
                 cls->name->name.c_str());
  print_module_name(m, driver->owner_module());
  std::fprintf(m.out, " %s\n", driver->name->name.c_str());
  return dnet->load - pin_load_calc(m, driver);
}

ModArc insert_delay_buffer(Model& m, Pin* driver, int index, Class* cls, char edge) {
  Module* parent = buffer_parent(m, driver);
  const Module* dmod = driver->owner_module();
  std::uint16_t frozen = dmod == m.top_module ? 0 : dmod->freeze;
  Module* buf = build(m, cls, free_child_name(m, parent, buffer_base(m, driver) + "-delay" +
                                                        std::to_string(index)));
  add_child_front(parent, buf);
  Pin* in = pin_of_type(buf, kInput);
  Pin* out = pin_of_type(buf, kOutput);
  Net* dnet = driver->dot->net;
  Net* net = new_net_for(m, out);
  std::vector<Dot*> moving;
  for (Dot* d = dnet->dots; d; d = d->next) {
    if (d == driver->dot || (frozen != 0 && freeze_of(d->pin) == frozen)) continue;
    moving.push_back(d);
    net->load += pin_load_calc(m, d->pin);
  }
  move_dots(dnet, net, moving);
  m.pin_dot(dnet, in);
  dot_sort(dnet);
  dot_sort(net);
  dnet->load = dots_load(m, dnet);
  std::fprintf(m.out, "    buffer delay%d(%s) inserted from ", index, cls->name->name.c_str());
  print_module_name(m, driver->owner_module());
  std::fprintf(m.out, " %s\n", driver->name->name.c_str());
  const ClassArcs& ca = class_arcs(cls);
  for (const ClassArc& a : ca.arcs)
    if (a.from_edge == edge && a.to_edge == edge && buf->pins[a.from] == in &&
        buf->pins[a.to] == out)
      return {buf, &a};
  return {};
}

}  // namespace velquor::cellfit
