// bid_split: a top pin driven by a 3-state buffer becomes three one-way pins (the value read
// from outside, the data driven out and the enable driven out), and the buffer goes.
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "netlist/cellfit/cell_function.h"
#include "netlist/cellfit/remove.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

struct Split {
  Pin* pin;          // the top pin
  Module* buffer;
  Pin* enable;       // the buffer's pins
  Pin* data;
};

// The enable and data pins of a 3-state buffer cell whose output is `out`: one entry, the
// operator ts_buf- over two bare pins, enable first in the written order.
const ClassFunction* tristate_buffer(Model& m, const Pin* out) {
  const Module* b = out->owner_module();
  if (!b || b->kind != kPcdModule || !b->cls || b->cls->functions.size() != 1) return nullptr;
  const ClassFunction& f = *b->cls->functions.front();
  const ExprNode* e = f.expression.get();
  if (!e || e->kind != ExprNode::kOperation || e->op != m.atom("ts_buf-") ||
      e->operands.size() != 2 || f.output->name != out->name)
    return nullptr;
  for (const auto& o : e->operands)
    if (o->kind != ExprNode::kPin) return nullptr;
  return &f;
}

bool fail(Model& m, const std::string& message) {
  std::fprintf(m.err, "??error on bid_split: %s\n", message.c_str());
  ++m.error;
  return false;
}

Pin* new_pin(Model& m, Module* owner, Atom name, std::uint16_t type) {
  Pin shape;
  shape.name = name;
  shape.type = shape.declared_type = type;
  shape.note = shape.declared_note = kNoteNone;
  Pin* p = m.new_mod_pin(owner, &shape);
  p->link = nullptr;
  owner->push_pin_front(p);
  return p;
}

Net* net_of(Model& m, Pin* p) {
  if (!p->dot) m.pin_dot(m.new_instance_net(), p);
  return p->dot->net;
}

// Every module between the buffer and the top that has no pin on the net gets one.
void carry_up(Model& m, Module* from, Net* net) {
  Atom base = m.atom("inserted_pin");
  for (Module* mod = from; mod && mod->parent; mod = mod->parent) {
    bool on_net = false;
    for (const Pin* p : mod->pins) on_net = on_net || (p->dot && p->dot->net == net);
    if (on_net) continue;
    Atom name = base;
    for (int k = 1; mod->search_pin(name); ++k) name = m.atom("inserted_pin_" + std::to_string(k));
    m.pin_dot(net, new_pin(m, mod, name, kUndefined));
  }
}

}  // namespace

bool bid_split(Model& m) {
  Module* top = m.top_module;
  std::vector<Split> splits;
  std::unordered_set<std::string> names;
  for (const Pin* p : top->pins) names.insert(p->name->name);
  for (Pin* p : top->pins) {
    if (!p->dot) continue;
    const ClassFunction* f = nullptr;
    Split s{p, nullptr, nullptr, nullptr};
    for (const Dot* d = p->dot->net->dots; d; d = d->next) {
      const ClassFunction* g = tristate_buffer(m, d->pin);
      if (!g) continue;
      if (f) return fail(m, "pin(" + p->name->name + ") connects multiple 3-state buffer");
      f = g;
      s.buffer = d->pin->owner_module();
    }
    if (!f) continue;
    const ExprNode* enable = f->expression->operands[0].get();
    const ExprNode* data = f->expression->operands[1].get();
    if (f->output_polarity != data->polarity || enable->polarity != 1)
      return fail(m, "sorry!. not acceptable tri-state appear");
    for (const char* suffix : {"-in", "-out", "-nenb"})
      if (names.count(p->name->name + suffix))
        return fail(m, "name(" + p->name->name + suffix + ") is already exist");
    for (const char* suffix : {"-in", "-out", "-nenb"}) names.insert(p->name->name + suffix);
    names.erase(p->name->name);
    s.enable = s.buffer->search_pin(enable->pin->name);
    s.data = s.buffer->search_pin(data->pin->name);
    splits.push_back(s);
  }
  std::unordered_set<const Module*> removed;
  for (const Split& s : splits) {
    // Two top pins on one buffer's output: the first split takes the buffer.
    if (!removed.insert(s.buffer).second) continue;
    const std::string& name = s.pin->name->name;
    Net* in_net = s.pin->dot->net;
    m.pin_dot(in_net, new_pin(m, top, m.atom(name + "-in"), kInput));
    carry_up(m, s.buffer->parent, in_net);
    Net* out_net = net_of(m, s.data);
    m.pin_dot(out_net, new_pin(m, top, m.atom(name + "-out"), kOutput));
    carry_up(m, s.buffer->parent, out_net);
    Net* enb_net = net_of(m, s.enable);
    m.pin_dot(enb_net, new_pin(m, top, m.atom(name + "-nenb"), kOutput));
    carry_up(m, s.buffer->parent, enb_net);
    remove_pin(m, s.pin);
    remove_module(m, s.buffer);
  }
  return true;
}

}  // namespace velquor::cellfit
