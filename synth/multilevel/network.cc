#include "synth/multilevel/network.h"

#include <cstdio>

namespace velquor::multilevel {

Network& net() {
  static Network n;
  return n;
}

bool trace_on() { return net().multi_demo >= 3; }

void network_reset(Network& n) {
  n.pin_root = nullptr;
  n.gate_root = nullptr;
  n.not_root = n.and_root = n.or_root = n.result_root = n.dont_care_root = nullptr;
  n.and_id_max = n.or_id_max = 0;
  n.current_comp = nullptr;
  n.current_fin = nullptr;
  n.current = nullptr;
  n.walk_started = false;
  n.const_high_pin = nullptr;
  n.gates.clear();
  n.pins.clear();
  n.fins.clear();
  n.gate_index.clear();
  n.pin_index.clear();
  n.dont_care_index.clear();
  n.index_valid = true;
}

void push_gate(Gate*& root, Gate* g) {
  g->previous = nullptr;
  g->next = root;
  if (root) root->previous = g;
  root = g;
}

void unlink_gate(Gate*& root, Gate* g) {
  if (g->previous) g->previous->next = g->next;
  else if (root == g) root = g->next;
  if (g->next) g->next->previous = g->previous;
  g->next = g->previous = nullptr;
}

void push_same(Gate*& root, Gate* g) {
  g->same_previous = nullptr;
  g->same_next = root;
  if (root) root->same_previous = g;
  root = g;
}

void unlink_same(Gate*& root, Gate* g) {
  if (g->same_previous) g->same_previous->same_next = g->same_next;
  else if (root == g) root = g->same_next;
  if (g->same_next) g->same_next->same_previous = g->same_previous;
  g->same_next = g->same_previous = nullptr;
}

void push_pin(Pin*& root, Pin* p) {
  p->previous = nullptr;
  p->next = root;
  if (root) root->previous = p;
  root = p;
}

void unlink_pin(Pin*& root, Pin* p) {
  if (p->previous) p->previous->next = p->next;
  else if (root == p) root = p->next;
  if (p->next) p->next->previous = p->previous;
  p->next = p->previous = nullptr;
}

Gate*& kind_root(Network& n, std::int32_t kind) {
  switch (kind) {
    case kNot: return n.not_root;
    case kAnd: return n.and_root;
    case kOr:
    case kExtractedOr: return n.or_root;
    case kDontCare: return n.dont_care_root;
    default: return n.result_root;
  }
}

Gate* make_gate(Network& n, std::int32_t kind, std::int32_t id) {
  Gate* g = n.gates.make();
  g->kind = kind;
  g->id = id;
  Pin* p = n.pins.make();
  p->kind = kind;
  p->id = id;
  p->parent = g;
  g->fout = p;
  push_gate(n.gate_root, g);
  push_pin(n.pin_root, p);
  return g;
}

Pin* make_input_pin(Network& n, std::int32_t id) {
  Pin* p = n.pins.make();
  p->kind = kInput;
  p->id = id;
  push_pin(n.pin_root, p);
  return p;
}

Gate* make_numbered_gate(Network& n, std::int32_t kind) {
  std::uint32_t& max = kind == kAnd ? n.and_id_max : n.or_id_max;
  ++max;
  Gate* g = make_gate(n, kind, static_cast<std::int32_t>(max));
  push_same(kind_root(n, kind), g);
  return g;
}

namespace {

void push_reader(Pin* source, Fin* f) {
  f->ref = source;
  f->ref_previous = nullptr;
  f->ref_next = source->ref_root;
  if (source->ref_root) source->ref_root->ref_previous = f;
  source->ref_root = f;
}

void unlink_reader(Fin* f) {
  Pin* p = f->ref;
  if (p == nullptr) return;
  if (f->ref_previous) f->ref_previous->ref_next = f->ref_next;
  else if (p->ref_root == f) p->ref_root = f->ref_next;
  if (f->ref_next) f->ref_next->ref_previous = f->ref_previous;
  f->ref_next = f->ref_previous = nullptr;
  f->ref = nullptr;
}

void unlink_fanin(Fin* f) {
  Gate* g = f->parent;
  if (g == nullptr) return;
  if (f->previous) f->previous->next = f->next;
  else if (g->fin_root == f) g->fin_root = f->next;
  if (f->next) f->next->previous = f->previous;
  f->next = f->previous = nullptr;
  f->parent = nullptr;
}

}  // namespace

Fin* connect(Network& n, Gate* reader, Pin* source) {
  Fin* f = n.fins.make();
  f->parent = reader;
  f->next = reader->fin_root;
  if (reader->fin_root) reader->fin_root->previous = f;
  reader->fin_root = f;
  if (source) push_reader(source, f);
  return f;
}

void disconnect(Network& n, Fin* f) {
  unlink_reader(f);
  unlink_fanin(f);
  n.fins.release(f);
}

void move_reader(Fin* f, Pin* source) {
  unlink_reader(f);
  push_reader(source, f);
}

int fin_count(const Gate* g) {
  int k = 0;
  for (const Fin* f = g->fin_root; f; f = f->next) ++k;
  return k;
}

void release_gate(Network& n, Gate* g) {
  while (g->fin_root) disconnect(n, g->fin_root);
  if (g->fout) {
    while (g->fout->ref_root) disconnect(n, g->fout->ref_root);
    n.pins.release(g->fout);
  }
  n.gates.release(g);
}

void remove_gate_recursive(Network& n, Gate* g) {
  // An explicit stack: a long chain of single-reader gates must not exhaust the call stack.
  std::vector<Gate*> todo{g};
  while (!todo.empty()) {
    Gate* x = todo.back();
    todo.pop_back();
    if (x->fout) {
      while (x->fout->ref_root) disconnect(n, x->fout->ref_root);
      unlink_pin(n.pin_root, x->fout);
      n.pins.release(x->fout);
      x->fout = nullptr;
    }
    while (Fin* f = x->fin_root) {
      Pin* src = f->ref;
      disconnect(n, f);
      if (src && src->parent && src->ref_root == nullptr && src->parent->fout == src)
        todo.push_back(src->parent);
    }
    unlink_gate(n.gate_root, x);
    if (x->kind != kResult) unlink_same(kind_root(n, x->kind), x);
    if (trace_on()) std::printf("gate %d-%d removed\n", x->kind, x->id);
    n.gates.release(x);
  }
}

void remove_buffer(Network& n, Gate* g) {
  Pin* src = first_source(g);
  if (g->fout) {
    while (Fin* r = g->fout->ref_root) {
      if (src) move_reader(r, src);
      else disconnect(n, r);
    }
    unlink_pin(n.pin_root, g->fout);
    n.pins.release(g->fout);
    g->fout = nullptr;
  }
  while (g->fin_root) disconnect(n, g->fin_root);
  unlink_gate(n.gate_root, g);
  unlink_same(kind_root(n, g->kind), g);
  if (trace_on()) std::printf("gate %d-%d removed\n", g->kind, g->id);
  n.gates.release(g);
}

}  // namespace velquor::multilevel
