/*
 * Builds and frees the module, port and net objects of a cell and joins ports into nets. A module
 * finds its ports and instances by name through its children table, and also chains its instances
 * and its nets. Connecting works as a union-find: connect_pn merges whole nets through a forward
 * link, and net_of follows such links to the net that now counts. pair_lists uses this to connect
 * several lists of ports step by step.
 */
#include "netlist/utils/cellxlate/instance_model.h"

#include <numeric>

namespace velquor::cellxlate {

namespace ol = velquor::objlib;

namespace {

std::size_t module_size(const ol::Object*) { return sizeof(Module); }
std::size_t port_or_net_size(const ol::Object* o) {
  return o->kind & kNetFlag ? sizeof(Net) : sizeof(Port);
}

// A module holds its nets and, through its children table, its ports and component instances;
// a net's members and a port's net are plain links. So a cell module is released whole from
// its top.
void module_purge(ol::Object* o) {
  auto* m = static_cast<Module*>(o);
  for (Net* n = m->nets; n;) {
    // Read first, because the unref may free n.
    Net* next = n->next;
    ol::obj_unref(n);
    n = next;
  }
  m->nets = nullptr;
  m->instances = nullptr;
  ol::directory_release(m);
  ol::obj_unref(m->type_name);
  ol::obj_free(m);
}

void port_or_net_purge(ol::Object* o) {
  // Ports and nets share one type code, told apart by kNetFlag; a net has no name to release.
  if (!(o->kind & kNetFlag)) ol::named_release(static_cast<Port*>(o));
  ol::obj_free(o);
}

bool registered = [] {
  ol::obj_size_cat(kModuleType, module_size);
  ol::obj_purge_cat(kModuleType, module_purge);
  ol::obj_size_cat(kPortOrNet, port_or_net_size);
  ol::obj_purge_cat(kPortOrNet, port_or_net_purge);
  return true;
}();

// Enters a new child in its parent, which then holds it alone; the new object is purged when
// it cannot be entered.
template <typename T>
T* adopt(T* child, ol::String* name, Module* parent) {
  // Kept as a flag, because the release below may purge the child.
  const bool entered = ol::named_cat(child, name, parent) != nullptr;
  ol::obj_release(child);
  return entered ? child : nullptr;
}

Module* new_module() {
  auto* m = ol::obj_new<Module>(kModuleType);
  if (!m) return nullptr;
  // These fields are set at once because a failed naming purges the module, and module_purge reads
  // them.
  ol::directory_clear(m);
  m->flags = 0;
  m->instances = nullptr;
  m->next_instance = nullptr;
  m->type_name = nullptr;
  m->nets = nullptr;
  return m;
}

// The first child of that name whose type is `type`.
ol::Named* find_child(Module* module, const char* name, ol::TypeCode type) {
  // A port and an instance may share a name, so the search goes on past children of another type.
  for (ol::Named* n = ol::named_get(module, name); n; n = ol::named_get(module, name, n))
    if (n->type() == type) return n;
  return nullptr;
}

}  // namespace

Module* inst_make_cell(ol::String* name) {
  Module* m = new_module();
  if (m && !ol::named_cat(m, name, nullptr)) {
    ol::obj_release(m);
    return nullptr;
  }
  // The caller owns the cell by its temporary count, unlike the children made below, which their
  // parent holds.
  return m;
}

Module* inst_find_mod(const char* name, Module* parent) {
  return static_cast<Module*>(find_child(parent, name, kModuleType));
}

Module* inst_make_mod(ol::String* name, Module* parent) {
  if (Module* m = inst_find_mod(name->text(), parent)) return m;
  Module* m = new_module();
  if (!m || !adopt(m, name, parent)) return nullptr;
  // Added in front: after making A and then B the chain reads B, A.
  m->next_instance = parent->instances;
  parent->instances = m;
  return m;
}

Port* inst_find_port(const char* name, Module* owner) {
  return static_cast<Port*>(find_child(owner, name, kPortOrNet));
}

Port* inst_make_port(ol::String* name, Module* owner, bool* made) {
  // Cleared first, so it stays false both for a port found and for a failure.
  if (made) *made = false;
  if (Port* p = inst_find_port(name->text(), owner)) return p;
  auto* p = ol::obj_new<Port>(kPortOrNet);
  if (!p) return nullptr;
  ol::named_clear(p);
  p->type = PortType::kNone;
  p->flags = 0;
  p->net = nullptr;
  p->next_member = nullptr;
  if (!adopt(p, name, owner)) return nullptr;
  if (made) *made = true;
  return p;
}

void inst_set_porttype(Port* port, PortType type, std::uint16_t flags) {
  port->type = type;
  // The type is replaced, but flags gather over repeated calls.
  port->flags |= flags;
}

Net* inst_make_net(Module* module) {
  auto* n = ol::obj_new<Net>(kPortOrNet | kNetFlag);
  if (!n) return nullptr;
  n->head = n->tail = nullptr;
  n->forward = nullptr;
  n->next = module->nets;
  module->nets = n;
  ol::obj_ref(n);  // the module's list holds it
  ol::obj_release(n);
  return n;
}

Net* net_of(Port* port) {
  Net* n = port->net;
  if (!n) return nullptr;
  Net* root = n;
  while (root->forward) root = root->forward;
  // Shorten the chain for the next lookup.
  while (n->forward && n->forward != root) {
    // In a chain A to B to C, A is pointed straight at C; next keeps B within reach.
    Net* next = n->forward;
    n->forward = root;
    n = next;
  }
  port->net = root;
  return root;
}

void connect_pn(Port* port, Net* net) {
  // net must not be merged away itself, as it is treated as a root; pair_lists passes a new one.
  Net* old = net_of(port);
  if (old == net) return;
  if (!old) {
    port->next_member = net->head;
    net->head = port;
    if (!net->tail) net->tail = port;
    port->net = net;
    return;
  }
  // Puts the whole old net in front without a walk: P, Q joined to R, S gives P, Q, R, S. Ports of
  // old may still point at it and reach net through forward, so old stays in its module's list.
  old->tail->next_member = net->head;
  if (!net->tail) net->tail = old->tail;
  net->head = old->head;
  old->head = old->tail = nullptr;
  old->forward = net;
  old->kind |= kMergedNet;
}

void pair_lists(Module* module, const std::vector<Port*>* lists[], int count) {
  std::size_t steps = 0;
  for (int i = 0; i < count; ++i) {
    std::size_t n = lists[i]->size();
    if (n == 0) continue;
    // With the least common multiple the lists come round together: sizes 2 and 4 give 4 steps,
    // pairing A0 with B0 and B2, and A1 with B1 and B3. When all lists are empty no net is made.
    steps = steps == 0 ? n : std::lcm(steps, n);
  }
  for (std::size_t k = 0; k < steps; ++k) {
    Net* net = inst_make_net(module);
    for (int i = 0; i < count; ++i) {
      const std::vector<Port*>& list = *lists[i];
      // A port that comes round again pulls its earlier net into the new one, so sizes 1 and 4 end
      // as a single net.
      if (!list.empty()) connect_pn(list[k % list.size()], net);
    }
  }
}

}  // namespace velquor::cellxlate
