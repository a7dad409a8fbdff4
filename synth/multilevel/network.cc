/*
 * Keeps the raw links of the gate graph consistent while gates, pins and fins are made, rewired
 * and removed. Two templates push at the head and unlink, and the named wrappers choose the pair
 * of link fields, and so the list, they work on. A gate is made together with its output pin, and
 * connect then hangs fins between it and source pins. Removal unlinks records before releasing
 * them, because a pool may hand a released record out again and overwrite it.
 */
#include "synth/multilevel/network.h"

#include <cstdio>

namespace velquor::multilevel {

Network& net() {
  static Network n;
  return n;
}

bool trace_on() { return net().multi_demo >= 3; }

// Clearing the pools destroys their records, so pointers to them kept outside the network dangle
// afterwards. multi_demo and the three length fields keep their values.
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

namespace {

// Pushing at the head and unlinking, for each list a record can be in.
template <typename T, T* T::*Next, T* T::*Prev>
void push_at_head(T*& root, T* x) {
  x->*Prev = nullptr;
  x->*Next = root;
  if (root) root->*Prev = x;
  root = x;
}

template <typename T, T* T::*Next, T* T::*Prev>
void unlink_from(T*& root, T* x) {
  if (x->*Prev) (x->*Prev)->*Next = x->*Next;
  else if (root == x) root = x->*Next;
  if (x->*Next) (x->*Next)->*Prev = x->*Prev;
  // With both links cleared, unlinking x from this list a second time changes nothing.
  x->*Next = x->*Prev = nullptr;
}

}  // namespace

void push_gate(Gate*& root, Gate* g) { push_at_head<Gate, &Gate::next, &Gate::previous>(root, g); }
void unlink_gate(Gate*& root, Gate* g) { unlink_from<Gate, &Gate::next, &Gate::previous>(root, g); }
void push_same(Gate*& root, Gate* g) { push_at_head<Gate, &Gate::same_next, &Gate::same_previous>(root, g); }
void unlink_same(Gate*& root, Gate* g) { unlink_from<Gate, &Gate::same_next, &Gate::same_previous>(root, g); }
void push_pin(Pin*& root, Pin* p) { push_at_head<Pin, &Pin::next, &Pin::previous>(root, p); }
void unlink_pin(Pin*& root, Pin* p) { unlink_from<Pin, &Pin::next, &Pin::previous>(root, p); }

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
  // Kinds 3 and 6 draw from one counter, so their new ids never collide: with or_id_max at 7, the
  // next two gates get 8 and 9 whichever of the two kinds they are.
  std::uint32_t& max = kind == kAnd ? n.and_id_max : n.or_id_max;
  ++max;
  Gate* g = make_gate(n, kind, static_cast<std::int32_t>(max));
  push_same(kind_root(n, kind), g);
  return g;
}

namespace {

void push_reader(Pin* source, Fin* f) {
  push_at_head<Fin, &Fin::ref_next, &Fin::ref_previous>(source->ref_root, f);
  f->ref = source;
}

void unlink_reader(Fin* f) {
  if (f->ref == nullptr) return;
  unlink_from<Fin, &Fin::ref_next, &Fin::ref_previous>(f->ref->ref_root, f);
  f->ref = nullptr;
}

void unlink_fanin(Fin* f) {
  if (f->parent == nullptr) return;
  unlink_from<Fin, &Fin::next, &Fin::previous>(f->parent->fin_root, f);
  f->parent = nullptr;
}

}  // namespace

Fin* connect(Network& n, Gate* reader, Pin* source) {
  Fin* f = n.fins.make();
  f->parent = reader;
  push_at_head<Fin, &Fin::next, &Fin::previous>(reader->fin_root, f);
  // Without a source the fin sits only in the reader's fan-ins, with a null ref that walkers must
  // allow for.
  if (source) push_reader(source, f);
  return f;
}

void disconnect(Network& n, Fin* f) {
  unlink_reader(f);
  unlink_fanin(f);
  n.fins.release(f);
}

// The fin keeps its place among its own gate's fan-ins. source must not be null.
void move_reader(Fin* f, Pin* source) {
  unlink_reader(f);
  push_reader(source, f);
}

int fin_count(const Gate* g) {
  int k = 0;
  for (const Fin* f = g->fin_root; f; f = f->next) ++k;
  return k;
}

// The caller must already have taken g and its pin out of the network's lists, as only the fins
// are unlinked here.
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
      // True only once the last reader has gone, so a source that feeds x twice is queued once, by
      // the second disconnect. Input pins have no parent and stay.
      if (src && src->parent && src->ref_root == nullptr && src->parent->fout == src)
        todo.push_back(src->parent);
    }
    unlink_gate(n.gate_root, x);
    if (x->kind != kResult) unlink_same(kind_root(n, x->kind), x);
    if (trace_on()) std::printf("gate %d-%d removed\n", x->kind, x->id);
    n.gates.release(x);
  }
}

// Fits a gate that passes its one input through: readers of an AND whose single fan-in is pin a
// read a directly afterwards. That source must not be g's own output, since the loop ends only
// when its reader list is empty.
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
