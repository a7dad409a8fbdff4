// SGS: cycles of pruning, input transfer, and substitution of gates, complements and
// connections, steered by the fan-in/fan-out delay model.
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
#include "logic/lorin/shell.h"
#include "logic/lorin/transduce.h"

namespace velquor::lorin {
namespace {

int gate_delay(const Gate* g) {
  const int base = g->type == kXor || g->type == kXnr ? 9 : 1;
  return 2 * static_cast<int>(g->fanin.size()) + 3 * static_cast<int>(g->fanout.size()) + base;
}

void arrival(Gate* g) {
  if (not_of_input(g)) return;
  int top = 0;
  for (const Link& l : g->fanin) {
    Gate* h = l.gate;
    if (!h->is_input() && h->C1 == 0) arrival(h);
    top = std::max(top, h->C1 + (l.flag == 0 ? 6 : 0));
  }
  g->C1 = top + gate_delay(g);
}

void required(Gate* g, int t, std::vector<char>& done) {
  int low = t;
  for (const Link& out : g->fanout) {
    Gate* s = out.gate;
    if (!done[static_cast<size_t>(gate_index(s))]) {
      done[static_cast<size_t>(gate_index(s))] = 1;
      required(s, t, done);
    }
    const Link* in = fanin_link(s, g);
    low = std::min(low, s->C0 - gate_delay(s) - (in != nullptr && in->flag == 0 ? 6 : 0));
  }
  g->C0 = low;
}

}  // namespace

int sgs_fout_level() {
  for (Gate* g : GL.igates) g->C1 = 0;
  for (int i = 0; i < GL.nactive; ++i) active(i)->C1 = 0;
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->C1 == 0) arrival(active(i));
  int t = 0;
  for (const OutRec* r : GL.o)
    if (r->gate != nullptr) t = std::max(t, r->gate->C1);
  for (int i = 0; i < GL.nactive; ++i) active(i)->C0 = t;
  std::vector<char> done(static_cast<size_t>(GL.nactive), 0);
  for (int i = 0; i < GL.nactive; ++i)
    if (!done[static_cast<size_t>(i)]) {
      done[static_cast<size_t>(i)] = 1;
      required(active(i), t, done);
    }
  int d = 0;
  for (const OutRec* r : GL.o)
    if (r->gate != nullptr) d = std::max(d, r->gate->C1 + (r->flag == 0 ? 6 : 0));
  return d;
}

namespace {

bool chk_fast_pruning(Gate* f, Gate* g) {
  if (!g->spf || g->spf->on.empty() || g->spf->off.empty()) return false;
  const Link* l = fanin_link(g, f);
  if (l == nullptr) report_error("no gate is found <chk_fast_pruning>");
  return l->spf && (l->spf->on.empty() || l->spf->off.empty());
}

bool fast_gatepr(Gate* a, Gate* b, Gate* g) {
  if (!g->spf || !b->outf || g->spf->on.empty() || g->spf->off.empty()) return false;
  const Link* l = fanin_link(g, a);
  if (l == nullptr) report_error("unfound connection <fast_gatepr>");
  if (!l->spf) report_error("unfound iMSP <gate_gatepr>");
  if (l->spf->on.empty() || l->spf->off.empty()) report_error("undetected R-con <gate_pruning>");
  return fits(*b->outf, *l->spf);
}

// A fan-in gate that only the changed gate uses changes with it.
void release_single_user(Gate* f) {
  if (!f->is_input() && f->posi != kExtPos && f->fanout.size() == 1) mark_proc_outf(f);
}

// Step c of a cycle: connections that their sets show redundant. True when one went.
bool remove_redundant() {
  bool any = false;
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = 0; i < GL.nactive && !removed; ++i) {
      Gate* g = active(i);
      for (const Link& l : g->fanin) {
        Gate* f = l.gate;
        if (!chk_fast_pruning(f, g)) continue;
        mark_succ_outf(g);
        release_single_user(f);
        new_disconnect_2gate(f, g);
        if (GL.trace >= 2) std::printf("#delete R-con con between gates %d and %d\n", f->id, g->id);
        removed = any = true;
        break;
      }
    }
    clean_network();
    if (removed && transduction_stop_now()) break;
  }
  return any;
}

void check_no_redundant() {
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (!g->spf || g->spf->on.empty() || g->spf->off.empty()) continue;
    for (const Link& l : g->fanin)
      if (l.spf && (l.spf->on.empty() || l.spf->off.empty())) {
        print_gate(g, "1111");
        print_gate(l.gate, "1111");
        report_error("undetected redundant connection");
      }
  }
}

// Step e: a connection taken over by another input of the same gate. True when one was.
bool transfers() {
  bool any = false;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    bool done = false;
    for (size_t x = 0; x < g->fanin.size() && !done; ++x)
      for (size_t y = 0; y < g->fanin.size() && !done; ++y) {
        Gate* a = g->fanin[x].gate;
        Gate* b = g->fanin[y].gate;
        if (a == b || !fast_gatepr(a, b, g)) continue;
        if (GL.trace >= 2) std::printf("#newDel R-con con bw gates %d  and %d\n", a->id, g->id);
        mark_succ_outf(g);
        mark_proc_oMSP(b);
        release_single_user(a);
        Link& l1 = g->fanin[x];
        Link& l2 = g->fanin[y];
        // b now carries what both connections need (a link without sets needs nothing).
        auto merged = std::make_unique<Func>();
        if (l2.spf) *merged = *l2.spf;
        if (l1.spf) {
          merged->on = fOR(merged->on, l1.spf->on);
          merged->off = fOR(merged->off, l1.spf->off);
        }
        l2.spf = std::move(merged);
        new_disconnect_2gate(a, g);
        done = any = true;
      }
  }
  return any;
}

// An exchange sort: every entry against every later one until a pass changes nothing.
void exchange_sort(std::vector<Gate*>& v, const std::function<bool(const Gate*, const Gate*)>& after) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i < v.size(); ++i)
      for (size_t k = i + 1; k < v.size(); ++k)
        if (after(v[i], v[k])) {
          std::swap(v[i], v[k]);
          swapped = true;
        }
  }
}

// Q: the substitutes (inputs, the last first, then gates by arrival); P: the gates to replace,
// latest required time first.
void build_lists(std::vector<Gate*>& q, std::vector<Gate*>& p) {
  q.assign(GL.igates.rbegin(), GL.igates.rend());
  p.clear();
  for (int i = 0; i < GL.nactive; ++i) {
    q.push_back(active(i));
    p.push_back(active(i));
  }
  exchange_sort(q, [](const Gate* x, const Gate* y) { return x->C1 > y->C1; });
  exchange_sort(p, [](const Gate* x, const Gate* y) { return x->C0 < y->C0; });
}

bool live(const Gate* g) { return g->is_input() || g->type != kFree; }

// The fan-out cone of p, marked once per p and network state.
struct Cones {
  const Gate* p = nullptr;
  int epoch = -1;
  int now = 0;
  bool holds(Gate* of, const Gate* q) {
    if (of != p || epoch != now) {
      mark_cone(of);
      p = of;
      epoch = now;
    }
    return !q->is_input() && q->cone == 1;
  }
};

bool gate_test(Gate* q, Gate* p, int allow_andor, int delay, Cones& cones) {
  if (q->posi == kExtPos && p->posi == kExtPos) return false;
  if (!p->spf || !q->outf) return false;
  if (allow_andor == 0 && (q->type == kAnd || q->type == kOr)) return false;
  if (not_of_input(p)) return false;
  if (!fits(*q->outf, *p->spf)) return false;
  if (cones.holds(p, q)) return false;
  if (q->is_input() || not_of_input(q)) return true;
  const int t = q->C1 + 3 * static_cast<int>(p->fanout.size());
  return (t < p->C0 && t < q->C0) || delay == 0;
}

bool complement_test(Gate* q, Gate* p, int allow_andor, int delay, Cones& cones) {
  if (q->posi == kExtPos && p->posi == kExtPos) return false;
  if (!p->spf || !q->outf) return false;
  if (allow_andor == 0 && (q->type == kAnd || q->type == kOr)) return false;
  // The inverter of an input's inverter would be the input itself; that case is the plain
  // substitution's.
  if (not_of_input(q)) return false;
  if (intersect(q->outf->on, p->spf->on) || intersect(q->outf->off, p->spf->off)) return false;
  if (cones.holds(p, q)) return false;
  const int fo = static_cast<int>(p->fanout.size());
  if (3 * fo + q->C1 + 6 >= p->C0 || q->C1 + 3 >= q->C0) return delay == 0;
  return true;
}

void move_users(Gate* from, Gate* to) {
  std::vector<Gate*> users;
  for (const Link& l : from->fanout) users.push_back(l.gate);
  for (Gate* s : users) connect_2gate(to, s);
  if (from->posi == kExtPos) {
    move_outputs(from, to);
    to->posi = kExtPos;
    from->posi = kInt;
  }
}

void fast_gatesb(Gate* q, Gate* p) {
  if (GL.trace > 1) std::printf("#sub gate %d by gate %d\n", p->id, q->id);
  if (not_of_input(p)) {
    print_gate(p, "11");
    print_gate(q, "11");
    report_error("No such case should be happen <fast_gatesb>");
  }
  move_users(p, q);
  new_delete_gate(p);
}

void fast_compsb(Gate* q, Gate* p) {
  if (GL.trace > 1) std::printf("#sub gate %d by comp %d\n", p->id, q->id);
  Gate* n = activate_free_gate(kNot);
  connect_2gate(q, n);
  move_users(p, n);
  new_delete_gate(p);
}

bool fast_consb(Gate* q, Gate* p, Gate* f, int allow_andor, Cones& cones) {
  if (q->is_input() || !p->spf || !q->outf) return false;
  if (allow_andor == 0 && (q->type == kAnd || q->type == kOr)) return false;
  if (q->C1 + 3 >= f->C1 || q->C1 + 3 >= q->C0) return false;
  const Link* l = fanin_link(p, f);
  if (l == nullptr) report_error("unfound connection <fast_consb>");
  if (!l->spf) report_error("unfound iMSP <fast_consb>");
  if (!fits(*q->outf, *l->spf)) return false;
  return !cones.holds(p, q);
}

// Every pair of Q and P, both gates live and different, offered to `change`, which answers
// whether it changed the network; after a change the network is cleaned and labelled again.
// True when something changed.
bool over_pairs(const std::vector<Gate*>& qs, const std::vector<Gate*>& ps,
                const std::function<bool(Gate*, Gate*, Cones&)>& change) {
  bool any = false;
  Cones cones;
  for (Gate* q : qs) {
    if (!live(q)) continue;
    for (Gate* p : ps) {
      if (transduction_stop_now()) return any;
      if (!live(q) || p->type == kFree || p->is_input() || p == q) continue;
      if (!change(q, p, cones)) continue;
      clean_network();
      sgs_fout_level();
      ++cones.now;
      any = true;
    }
  }
  return any;
}

using Test = bool (*)(Gate*, Gate*, int, int, Cones&);

// One substitution phase of whole gates; true when something changed.
bool substitute(const std::vector<Gate*>& qs, const std::vector<Gate*>& ps, Test test,
                void (*apply)(Gate*, Gate*), bool skip_not, int allow_andor, int delay) {
  return over_pairs(qs, ps, [&](Gate* q, Gate* p, Cones& cones) {
    if ((skip_not && p->type == kNot) || !test(q, p, allow_andor, delay, cones)) return false;
    mark_succ_outf(p);
    mark_proc_oMSP(q);
    apply(q, p);
    return true;
  });
}

// The first connection into p that q can take over, taken over; true when there was one.
bool substitute_connection(Gate* q, Gate* p, int allow_andor, Cones& cones) {
  for (size_t k = 0; k < p->fanin.size(); ++k) {
    Gate* f = p->fanin[k].gate;
    if (f == q || !p->fanin[k].spf || !fast_consb(q, p, f, allow_andor, cones)) continue;
    if (GL.trace >= 2) std::printf("#sub con of gate %d by gate %d at gate %d\n", f->id, q->id, p->id);
    mark_succ_outf(p);
    mark_proc_oMSP(q);
    if (Link* old = fanin_link(p, q)) {
      // q feeds p already: its connection now carries what both need.
      const Func& need = *fanin_link(p, f)->spf;
      if (old->spf) {
        old->spf->on = fOR(old->spf->on, need.on);
        old->spf->off = fOR(old->spf->off, need.off);
      }
    } else {
      connect_2gate(q, p);
    }
    release_single_user(f);
    new_disconnect_2gate(f, p);
    return true;
  }
  return false;
}

// Cycles that keep changing the network without end are cut off here.
constexpr int kMaxCycles = 100;

}  // namespace

void proc_SGS(int allow_andor, int delay) {
  if (GL.trace > 2) report_time("#enter SGS");
  bool changed = true;
  for (int cycle = 0; changed && cycle < kMaxCycles && !transduction_stop_now(); ++cycle) {
    changed = false;
    const int d = sgs_fout_level();
    if (GL.trace > 1) std::printf("#Inside SGS: FANOUT*LEVEL is %d\n", d);
    forward();
    cal_cspf();
    changed |= remove_redundant();
    if (transduction_stop_now()) break;
    check_no_redundant();
    changed |= transfers();
    clean_network();
    sgs_fout_level();
    std::vector<Gate*> q, p;
    build_lists(q, p);
    changed |= substitute(q, p, gate_test, fast_gatesb, false, allow_andor, delay);
    if (transduction_stop_now()) break;
    build_lists(q, p);
    changed |= substitute(q, p, complement_test, fast_compsb, true, allow_andor, delay);
    if (transduction_stop_now()) break;
    changed |= over_pairs(q, p, [allow_andor](Gate* qg, Gate* pg, Cones& cones) {
      return substitute_connection(qg, pg, allow_andor, cones);
    });
  }
  const int d = sgs_fout_level();
  if (GL.trace > 1) std::printf("#Leave SGS: FANOUT*LEVEL is %d\n", d);
  if (GL.trace > 2) report_time("#leave fast_gatemg");
}

}  // namespace velquor::lorin
