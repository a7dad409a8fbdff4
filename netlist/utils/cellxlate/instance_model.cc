#include "netlist/utils/cellxlate/instance_model.h"

#include <numeric>

namespace velquor::cellxlate {

namespace rt = velquor::runtime;

Module::Module(std::string n, Module* p) : Named(Kind::kModule, std::move(n)), parent(p) {
  if (!p) table = rt::hash_init2(rt::hash_string2, rt::hash_strcmp2, 0);
}

Module::~Module() {
  if (table) rt::hash_clear2(table);
}

namespace {

constexpr std::size_t kUntabledChildren = 8;

// The first child of that name and kind.
Named* find_child(Module* module, const std::string& name, Named::Kind kind) {
  if (!module->table) {
    if (kind == Named::Kind::kPort) {
      for (const auto& p : module->ports)
        if (p->name == name) return p.get();
    } else {
      for (const auto& m : module->instances)
        if (m->name == name) return m.get();
    }
    return nullptr;
  }
  rt::hash2_word key = rt::hash2_word_of(name.c_str());
  rt::hash2_word found = rt::hash_get2(module->table, key, 0);
  while (found) {
    Named* n = rt::hash2_ptr<Named>(found);
    if (n->kind == kind) return n;
    found = rt::hash_get2(module->table, key, found);
  }
  return nullptr;
}

void enter(Module* module, Named* child) {
  if (!module->table) {
    if (module->ports.size() + module->instances.size() <= kUntabledChildren) return;
    module->table = rt::hash_init2(rt::hash_string2, rt::hash_strcmp2, 0);
    // The children made so far, the new one among them, in creation order.
    for (const auto& p : module->ports)
      rt::hash_cat2(module->table, rt::hash2_word_of(p->name.c_str()), rt::hash2_word_of(p.get()));
    for (const auto& m : module->instances)
      rt::hash_cat2(module->table, rt::hash2_word_of(m->name.c_str()), rt::hash2_word_of(m.get()));
    return;
  }
  rt::hash_cat2(module->table, rt::hash2_word_of(child->name.c_str()), rt::hash2_word_of(child));
}

}  // namespace

Module* inst_find_mod(const std::string& name, Module* parent) {
  return static_cast<Module*>(find_child(parent, name, Named::Kind::kModule));
}

Module* inst_make_mod(const std::string& name, Module* parent) {
  if (Module* m = inst_find_mod(name, parent)) return m;
  parent->instances.push_back(std::make_unique<Module>(name, parent));
  Module* m = parent->instances.back().get();
  enter(parent, m);
  return m;
}

Port* inst_find_port(const std::string& name, Module* owner) {
  return static_cast<Port*>(find_child(owner, name, Named::Kind::kPort));
}

Port* inst_make_port(const std::string& name, Module* owner, bool* made) {
  if (made) *made = false;
  if (Port* p = inst_find_port(name, owner)) return p;
  owner->ports.push_back(std::make_unique<Port>(name, owner));
  Port* p = owner->ports.back().get();
  enter(owner, p);
  if (made) *made = true;
  return p;
}

void inst_set_porttype(Port* port, PortType type, std::uint16_t flags) {
  port->type = type;
  port->flags |= flags;
}

Net* inst_make_net(Module* module) {
  module->nets.push_back(std::make_unique<Net>());
  return module->nets.back().get();
}

Net* net_of(Port* port) {
  Net* n = port->net;
  if (!n) return nullptr;
  Net* root = n;
  while (root->forward) root = root->forward;
  // Shorten the chain for the next lookup.
  while (n->forward && n->forward != root) {
    Net* next = n->forward;
    n->forward = root;
    n = next;
  }
  port->net = root;
  return root;
}

void connect_pn(Port* port, Net* net) {
  Net* old = net_of(port);
  if (old == net) return;
  if (!old) {
    port->next_member = net->head;
    net->head = port;
    if (!net->tail) net->tail = port;
    port->net = net;
    return;
  }
  old->tail->next_member = net->head;
  if (!net->tail) net->tail = old->tail;
  net->head = old->head;
  old->head = old->tail = nullptr;
  old->forward = net;
}

void pair_lists(Module* module, const std::vector<Port*>* lists[], int count) {
  std::size_t steps = 0;
  for (int i = 0; i < count; ++i) {
    std::size_t n = lists[i]->size();
    if (n == 0) continue;
    steps = steps == 0 ? n : std::lcm(steps, n);
  }
  for (std::size_t k = 0; k < steps; ++k) {
    Net* net = inst_make_net(module);
    for (int i = 0; i < count; ++i) {
      const std::vector<Port*>& list = *lists[i];
      if (!list.empty()) connect_pn(list[k % list.size()], net);
    }
  }
}

}  // namespace velquor::cellxlate
