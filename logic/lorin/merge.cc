// Gate merging: two gates whose permissible functions agree become one new gate.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "logic/lorin/cspf.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/shell.h"
#include "logic/lorin/transduce.h"

namespace velquor::lorin {
namespace {

// The first free gate, taken out of the gate list while it is being built.
Gate* get_gate() {
  if (GL.nactive >= static_cast<int>(GL.gates.size())) {
    activate_free_gate(kFree);  // grows the list by a batch
    --GL.nactive;
  }
  Gate* m = GL.gates[static_cast<size_t>(GL.nactive)];
  GL.gates.erase(GL.gates.begin() + GL.nactive);
  return m;
}

// A gate built outside the list given back: it goes directly behind the first free gate.
void give_back(Gate* m) {
  clean_gate(m);
  while (!m->fanin.empty()) unlink_2gate(m->fanin.front().gate, m);
  while (!m->fanout.empty()) unlink_2gate(m, m->fanout.front().gate);
  m->type = kFree;
  const size_t at = std::min(GL.gates.size(), static_cast<size_t>(GL.nactive) + 1);
  GL.gates.insert(GL.gates.begin() + static_cast<long>(at), m);
}

// m becomes active directly behind the active gate x.
void place_after(Gate* m, Gate* x) {
  const int at = gate_index(x) + 1;
  GL.gates.insert(GL.gates.begin() + at, m);
  ++GL.nactive;
  // Keys grow with the list position.
  for (int i = 0; i < GL.nactive; ++i) active(i)->key = static_cast<uint64_t>(i) + 1;
  GL.last_key = static_cast<uint64_t>(GL.nactive);
}

void mark_cones(Gate* a, Gate* b) {
  mark_cone(a);
  add_cone(b);
  for (int i = 0; i < GL.nactive; ++i) active(i)->cone2 = active(i)->cone;
}

// What every input of a gate of this type must meet (P) and what some input must cover (Q).
void what_gate_func(Func& p, Func& q, const Gate* m) {
  const Func& f = *m->spf;
  switch (m->type) {
    case kAnd: p.on = f.on, q.off = f.off; break;
    case kNand: p.on = f.off, q.off = f.on; break;
    case kOr: p.off = f.off, q.on = f.on; break;
    case kNor: p.off = f.on, q.on = f.off; break;
    default: report_error("what gate is it <what_gate_func>");
  }
}

bool offered(const Gate* h, const Gate* m, const Func& p, const Func& q) {
  if (!h->outf || has_fanin_from(m, h)) return false;
  const Func& o = *h->outf;
  return !intersect(o.on, p.off) && !intersect(o.off, p.on) &&
         (intersect(o.on, q.on) || intersect(o.off, q.off));
}

// One trial gate of `type` that realises F, built outside the gate list: the active gates that
// `offer` admits (list order), then every input gate, are connected when their functions suit
// the type; the connections its sets leave empty go. The gate is kept (its `spf` null) when it
// has fan-in, a CSPF exists and `accept` agrees; otherwise it is given back and the result is
// null.
Gate* trial_gate(const Func& f, int32_t type, const std::function<bool(const Gate*)>& offer,
                 const std::function<bool(const Gate*)>& accept) {
  Gate* m = get_gate();
  m->spf = std::make_unique<Func>(f);
  m->type = type;
  Func p, q;
  what_gate_func(p, q, m);
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* h = active(i);
    if (offer(h) && offered(h, m, p, q)) connect_2gate(h, m);
  }
  for (Gate* h : GL.igates)
    if (offered(h, m, p, q)) connect_2gate(h, m);
  sort_fanin(m);
  bool ok = !m->fanin.empty() && cal_iCSPF(m);
  if (ok) {
    for (bool again = true; again;) {
      again = false;
      for (const Link& l : m->fanin)
        if (l.spf->on.empty() || l.spf->off.empty()) {
          new_disconnect_2gate(l.gate, m);
          again = true;
          break;
        }
    }
    clean_network();
    ok = !m->fanin.empty() && accept(m);
  }
  m->spf.reset();
  if (ok) return m;
  give_back(m);
  return nullptr;
}

constexpr int32_t kTrialTypes[] = {kNand, kAnd, kNor, kOr};

Gate* merged_gate(Gate* a, Gate* b) {
  mark_cones(a, b);
  Func f{fOR(a->spf->on, b->spf->on), fOR(a->spf->off, b->spf->off)};
  minimize(f.on, nullptr, MinMode::kContain, GL.ninputs);
  minimize(f.off, nullptr, MinMode::kContain, GL.ninputs);
  for (int32_t type : kTrialTypes) {
    Gate* m = trial_gate(
        f, type, [](const Gate* h) { return h->cone2 == 0; }, [](const Gate*) { return true; });
    if (m != nullptr) {
      cal_gate_output(m);
      m->spf = std::make_unique<Func>(std::move(f));
      return m;
    }
  }
  return nullptr;
}

// m takes the place of x and the connections of y first, then those of x.
void put_in_place(Gate* m, Gate* x, Gate* y) {
  m->id = x->id;
  place_after(m, x);
  std::vector<Gate*> users;
  for (const Link& l : y->fanout) users.push_back(l.gate);
  for (Gate* s : users) connect_2gate(m, s);
  new_delete_gate(y);
  if (x->type != kFree) {
    users.clear();
    for (const Link& l : x->fanout) users.push_back(l.gate);
    for (Gate* s : users) connect_2gate(m, s);
    new_delete_gate(x);
  }
  clean_network();
}

bool sub_gate_merge(Gate* a, Gate* b) {
  if (a->posi == kExtPos && b->posi == kExtPos) return false;
  if (!a->spf || !b->spf) {
    print_gate(a, "11");
    print_gate(b, "11");
    report_error("oMSP unknown <sub_gate_merge>");
  }
  if (intersect(a->spf->on, b->spf->off) || intersect(a->spf->off, b->spf->on)) return false;
  if (GL.trace > 2) std::printf("#try gate %d and gate %d\n", a->id, b->id);
  Gate* m = merged_gate(a, b);
  if (m == nullptr) return false;
  if (GL.trace >= 2) std::printf("#mrg gate %d and gate %d\n", a->id, b->id);
  m->posi = kInt;
  for (OutRec* r : GL.o)
    if (r->gate == a || r->gate == b) {
      r->gate = m;
      m->posi = kExtPos;
    }
  a->posi = b->posi = kInt;
  mark_cone(a);
  if (b->cone == 0) put_in_place(m, b, a);
  else put_in_place(m, a, b);
  return true;
}

}  // namespace

Gate* sub_cut_conn(Gate* f, Gate* g) {
  const Link* l = fanin_link(g, f);
  if (l == nullptr) report_error("gate is missing <sub_cut_conn>");
  if (!l->spf) return nullptr;
  const Func F = *l->spf;
  // Only gates well ahead of g that have slack to spare may feed the new gate; as they all
  // arrive before g, none lies in g's fan-out cone.
  const auto early = [g](const Gate* h) {
    return h->C1 + 16 <= g->C1 && (h->C1 + 3 <= h->C0 || (h->C1 == 0 && h->C0 == 0));
  };
  // The new gate must arrive clearly before f did, or nothing is gained.
  const auto in_time = [f](const Gate* m) {
    int a = 0;
    for (const Link& in : m->fanin) a = std::max(a, in.gate->C1);
    const int width = 2 * static_cast<int>(m->fanin.size());
    return a == 0 ? a + width + 4 < f->C1 : a + width + 7 < f->C1;
  };
  for (int32_t type : kTrialTypes) {
    Gate* m = trial_gate(F, type, early, in_time);
    if (m == nullptr) continue;
    if (GL.trace > 1) std::printf("#one conn is replaced by one gate\n");
    GL.gates.insert(GL.gates.begin() + GL.nactive, m);
    ++GL.nactive;
    m->key = ++GL.last_key;
    cal_gate_output(m);
    m->spf = std::make_unique<Func>(F);
    return m;
  }
  return nullptr;
}

void gate_merge() {
  if (GL.trace > 2) report_time("#enter gate_merge");
  if (GL.nactive == 0) return;
  cspf_pruning();
  clean_network();
  for (bool merged = true; merged && !transduction_stop_now();) {
    merged = false;
    std::vector<Gate*> order(GL.gates.begin(), GL.gates.begin() + GL.nactive);
    std::stable_sort(order.begin(), order.end(), [](const Gate* x, const Gate* y) {
      return x->fanout.size() > y->fanout.size();
    });
    for (size_t i = 0; i + 1 < order.size(); ++i) {
      if (order[i]->type == kFree) continue;
      for (size_t k = i + 1; k < order.size(); ++k) {
        if (order[i]->type == kFree || transduction_stop_now()) break;
        if (order[k]->type == kFree || order[k] == order[i]) continue;
        if (!sub_gate_merge(order[i], order[k])) continue;
        merged = true;
        cspf_pruning();
        clean_network();
        break;
      }
      if (transduction_stop_now()) break;
    }
  }
  if (GL.trace > 2) report_time("#leave gate_merge");
}

}  // namespace velquor::lorin
