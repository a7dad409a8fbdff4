/*
 * Builds gate networks from cube covers and restructures them so that gates share and flatten
 * logic. new_prefact drives the restructuring over the active gates in GL: absorb_not moves
 * inversions out of NOT gates into link flags, the merging, De Morgan and factoring passes work on
 * those flags, and restore_not turns them back into NOT gates. Output records carry a flag of
 * their own for the same purpose. sort_func and sort_var touch the covers and not the gates, so
 * they belong before the network is built.
 */
#include "logic/lorin/factor.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "logic/lorin/decompose.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/shell.h"

namespace velquor::lorin {
namespace {

bool is(const Gate* g, int32_t a, int32_t b) { return g->type == a || g->type == b; }


Gate* inverter_of_input(Gate* input) {
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (g->type == kNot && !g->fanin.empty() && g->fanin[0].gate == input) return g;
  }
  Gate* inv = activate_free_gate(kNot);
  connect_2gate(input, inv);
  return inv;
}

// Positive literal in AND form: plain into an AND gate, inverted into an OR gate.
bool positive_literal(const Gate* g, const Link& l) {
  if (g->type == kAnd) return l.flag == 1;
  // OR(a', b') equals NOT(AND(a, b)), which is why an inverted link into an OR counts as the same
  // literal as a plain link into an AND.
  if (g->type == kOr) return l.flag != 1;
  return false;
}

}  // namespace

Gate* fact_network(OutRec* o) {
  if (GL.trace > 2) report_time("#enter <fact_network>");
  // With an empty on-set or off-set the function is a constant, which gets no gate, so callers
  // must expect null.
  if (!o->spf || o->spf->on.empty() || o->spf->off.empty()) {
    o->gate = nullptr;
    return nullptr;
  }
  const int n = GL.ninputs;
  Func f = *o->spf;
  minimize(f.on, nullptr, MinMode::kFull, n);
  minimize(f.off, nullptr, MinMode::kFull, n);
  FuncPtr e = xpan_func(f, f);
  // The off-set cubes sum to the complement, so they go under a NOR: 5 on cubes and 3 off cubes
  // give a NOR of three ANDs. A tie also takes the off side.
  const bool use_on = e->on.size() < e->off.size();
  Gate* top = activate_free_gate(use_on ? kOr : kNor);
  for (const Cube& q : use_on ? e->on : e->off) {
    Gate* term = activate_free_gate(kAnd);
    connect_2gate(term, top);
    // A cube holds input i as 0 when bit i is clear in both l0 and l1, as 1 when it is set in
    // both, and leaves it free otherwise. The ids must be the 0-based ones that
    // number_inputs_internal gives.
    for (Gate* in : GL.igates) {
      const uint32_t b = bit(in->id);
      if (!(q.l0 & b) && !(q.l1 & b)) connect_2gate(inverter_of_input(in), term);
    }
    for (Gate* in : GL.igates) {
      const uint32_t b = bit(in->id);
      if ((q.l0 & b) && (q.l1 & b)) connect_2gate(in, term);
    }
  }
  o->gate = top;
  top->posi = kExtPos;
  if (GL.trace > 2) report_time("#leave <fact_network>");
  return top;
}

void del_double_not() {
  for (bool found = true; found;) {
    found = false;
    for (int i = 0; i < GL.nactive; ++i) {
      Gate* g = active(i);
      if (g->type != kNot || g->fanin.empty() || g->fanin[0].gate->type != kNot) continue;
      Gate* inner = g->fanin[0].gate;
      if (inner->fanin.empty()) continue;
      // Since NOT(NOT(x)) is x, the readers of the second inverter are handed the driver of the
      // first. The first one stays, as other gates may still read it.
      tran_1stO_2_2ndO(g, inner->fanin[0].gate);
      new_delete_gate(g);
      found = true;
      break;
    }
  }
}

void absorb_not() {
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->posi > 1) std::printf("this is a Unknown I/O gate at 111\n");
  // Flag 1 means a plain link. Whatever the flags held is dropped, so on entry inversions have to
  // be present as NOT gates.
  for (int i = 0; i < GL.nactive; ++i)
    for (Link& l : active(i)->fanin) l.flag = 1;
  for (OutRec* r : GL.o) r->flag = 1;
  // Repeats so that a chain is walked to its end: two NOTs above x take the record flag from 1 to
  // 0 and back to 1, and leave the output on x.
  for (bool changed = true; changed;) {
    changed = false;
    for (OutRec* r : GL.o) {
      Gate* g = r->gate;
      if (g == nullptr || g->type != kNot || g->fanin.empty()) continue;
      r->flag ^= 1;
      r->gate = g->fanin[0].gate;
      g->posi = kInt;
      r->gate->posi = kExtPos;
      changed = true;
    }
  }
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    // The edits alter g's fan-in list, so the search for a NOT driver starts again after each one.
    // A plain read of NOT(x) becomes a read of x with flag 0.
    for (;;) {
      Gate* inv = nullptr;
      for (Link& l : g->fanin)
        if (l.gate->type == kNot) {
          inv = l.gate;
          break;
        }
      if (inv == nullptr) break;
      Gate* x = inv->fanin[0].gate;
      connect_2gate(x, g);
      Link* l = fanin_link(g, x);
      l->flag = l->flag == 1 ? 0 : 1;
      new_disconnect_2gate(inv, g);
    }
  }
  clean_network();
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (g->type != kNot) continue;
    print_gate(g, "11");
    if (!g->fanin.empty()) {
      std::fputs("\ninput gates are:\n", GL.out);
      for (Link& l : g->fanin) print_gate(l.gate, "11");
    }
    if (!g->fanout.empty()) {
      std::fputs("\noutput gates are:\n", GL.out);
      for (Link& l : g->fanout) print_gate(l.gate, "11");
    }
    report_error("there is a NOT gate");
  }
}

void merge_fanout1() {
  for (bool found = true; found;) {
    interrupt_chk();
    found = false;
    for (int i = 0; i < GL.nactive && !found; ++i) {
      Gate* g = active(i);
      if (g->posi == kExtPos || g->fanout.size() != 1) continue;
      Gate* c = g->fanout[0].gate;
      Link* gc = fanin_link(c, g);
      if (gc == nullptr) continue;
      const bool plain = gc->flag == 1;
      // Seen through the link, a plain AND or NOR and an inverted OR or NAND are products, which
      // fit into AND and NAND. The opposite four cases are sums, which fit into OR and NOR.
      const bool match =
          plain ? (is(g, kAnd, kNor) && is(c, kAnd, kNand)) || (is(g, kOr, kNand) && is(c, kOr, kNor))
                : (is(g, kOr, kNand) && is(c, kAnd, kNand)) || (is(g, kAnd, kNor) && is(c, kOr, kNor));
      if (!match) continue;
      found = true;
      new_disconnect_2gate(g, c);
      if (g->fanin.empty()) {
        clean_network();
        break;
      }
      const bool g_plain_type = is(g, kAnd, kOr);
      std::vector<std::pair<Gate*, int32_t>> drivers;
      for (Link& l : g->fanin) drivers.push_back({l.gate, l.flag});
      for (auto& [d, flag] : drivers) {
        // Inputs keep their polarity for a plain AND or OR and for an inverted NAND or NOR;
        // otherwise De Morgan flips them. OR(a, b) read inverted by an AND becomes the literals a'
        // and b'.
        int32_t pol = flag;
        if (g_plain_type ? !plain : plain) pol ^= 1;
        connect_with(d, c, pol);
      }
      clean_network();
    }
  }
}

void demorgan_gate() {
  // An output gate keeps its function, NAND(a, b) becoming OR(a', b'), so the record needs no
  // change. A gate named by two records is converted once, as its type has changed by the second
  // visit.
  for (OutRec* r : GL.o) {
    Gate* g = r->gate;
    if (g == nullptr || !is(g, kNand, kNor)) continue;
    for (Link& l : g->fanin) l.flag ^= 1;
    g->type = g->type == kNand ? kOr : kAnd;
  }
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (!is(g, kNand, kNor)) continue;
    if (g->posi == kExtPos) {
      print_gate(g, "11");
      report_error("there are EXTERNAL N-gate");
    }
    // An inner gate is complemented instead: NAND becomes AND, and the flags of its readers flip
    // to make up for it.
    for (Link& out : g->fanout) fanin_link(out.gate, g)->flag ^= 1;
    g->type = g->type == kNand ? kAnd : kOr;
  }
}

namespace {

void replace_part(Gate* a, Gate* n, const std::vector<Gate*>& drivers) {
  // With literals beyond the shared ones, a stays and reads n in their place. An OR reads it
  // inverted: OR(p', q', t) with n = AND(p, q) becomes OR(t, n').
  if (a->fanin.size() > n->fanin.size()) {
    for (Gate* d : drivers) new_disconnect_2gate(d, a);
    connect_with(n, a, a->type == kAnd ? 1 : 0);
    return;
  }
  // Here a is nothing but the shared part, so its readers move to n. An OR is the complement of n,
  // hence the reversed polarity for its readers and output records.
  std::vector<std::pair<Gate*, int32_t>> users;
  for (Link& out : a->fanout) users.push_back({out.gate, fanin_link(out.gate, a)->flag});
  for (auto& [u, flag] : users) {
    const bool plain = flag == 1;
    connect_with(n, u, (a->type == kAnd && plain) || (a->type == kOr && !plain) ? 1 : 0);
  }
  if (a->posi == kExtPos) {
    for (OutRec* r : GL.o)
      if (r->gate == a) {
        r->gate = n;
        if (a->type == kOr) r->flag ^= 1;
      }
    n->posi = kExtPos;
    a->posi = kInt;
  }
  new_delete_gate(a);
}

void extract_common(Gate* a, Gate* b) {
  Gate* n = activate_free_gate(kAnd);
  std::vector<Gate*> drivers;
  std::vector<std::pair<Gate*, int32_t>> literals;
  // Relies on the marks common_factor has put on a's drivers, 1 for a positive literal and 2
  // otherwise, and picks b's literals with the same driver and polarity.
  for (Link& l : b->fanin) {
    const bool pos = positive_literal(b, l);
    if ((pos && l.gate->mark == 1) || (!pos && l.gate->mark == 2 && is(b, kAnd, kOr))) {
      literals.push_back({l.gate, pos ? 1 : 0});
      drivers.push_back(l.gate);
    }
  }
  for (auto& [d, flag] : literals) connect_with(d, n, flag);
  replace_part(a, n, drivers);
  replace_part(b, n, drivers);
}

}  // namespace

void common_factor(int k) {
  // Each sweep indexes, once, which AND and OR gates read every driver and with which literal,
  // so that the gates sharing literals with a are counted without a walk over the whole list.
  // The first gate in list order that reaches k is taken, as a walk over the list would.
  // An extraction that keeps a and b changes only them and the new gate, whose literals are a
  // subset of b's: no gate that came before a gains a partner, so the next sweep may start at
  // a's place. When a or b is replaced, their readers change and the sweep starts afresh.
  int start = 0;
  for (;;) {
    interrupt_chk();
    for (Gate* g : GL.igates) g->mark = 0;
    for (int i = 0; i < GL.nactive; ++i) active(i)->mark = 0;
    std::unordered_map<const Gate*, std::vector<std::pair<int, bool>>> readers;
    for (int j = 0; j < GL.nactive; ++j) {
      Gate* b = active(j);
      if (!is(b, kAnd, kOr)) continue;
      for (Link& l : b->fanin) readers[l.gate].push_back({j, positive_literal(b, l)});
    }
    // count[j] is the number of literals gate j shares with a; touched lists the nonzero counts,
    // so clearing them needs no walk over the array.
    std::vector<int> count(static_cast<size_t>(GL.nactive), 0);
    std::vector<int> touched;
    bool extracted = false;
    for (int i = start; i < GL.nactive && !extracted; ++i) {
      Gate* a = active(i);
      for (Link& l : a->fanin) {
        const bool pos = positive_literal(a, l);
        auto it = readers.find(l.gate);
        if (it == readers.end()) continue;
        for (auto [j, reader_pos] : it->second) {
          if (j == i || reader_pos != pos) continue;
          if (count[static_cast<size_t>(j)]++ == 0) touched.push_back(j);
        }
      }
      // With k = 3, a = AND(p, q, r, s) and b = OR(p', q', r', t) share three literals; extraction
      // gives n = AND(p, q, r), a = AND(s, n) and b = OR(t, n').
      int first = -1;
      for (int j : touched) {
        if (count[static_cast<size_t>(j)] >= k && (first < 0 || j < first)) first = j;
        count[static_cast<size_t>(j)] = 0;
      }
      touched.clear();
      if (first < 0) continue;
      Gate* b = active(first);
      Gate* before = i > 0 ? active(i - 1) : nullptr;
      for (Link& l : a->fanin) l.gate->mark = positive_literal(a, l) ? 1 : 2;
      if (GL.trace >= 2) std::printf("#%d factoring\n", k);
      // Listed before the extraction rewrites a's fan-in; afterwards the marked drivers could not
      // be found from a.
      std::vector<Gate*> marked;
      for (Link& l : a->fanin) marked.push_back(l.gate);
      extract_common(a, b);
      for (Gate* d : marked) d->mark = 0;
      const bool kept = a->type != kFree && b->type != kFree;
      start = kept && before != nullptr ? gate_index(before) + 1 : 0;
      extracted = true;
    }
    if (!extracted) return;
  }
}

void merge_2input() {
  for (bool found = true; found;) {
    interrupt_chk();
    found = false;
    for (int i = 0; i < GL.nactive && !found; ++i) {
      Gate* g = active(i);
      // Dissolving a two-input gate into its two readers costs each reader one more input and
      // saves the gate.
      if (g->posi == kExtPos || g->fanin.size() != 2 || g->fanout.size() != 2) continue;
      bool match = true;
      for (Link& out : g->fanout) {
        Gate* h = out.gate;
        const bool plain = fanin_link(h, g)->flag == 1;
        const bool same = g->type == h->type && is(g, kAnd, kOr);
        const bool dual = is(g, kAnd, kOr) && is(h, kAnd, kOr) && g->type != h->type;
        // Both readers must accept the merge, since one misfit would still need g. AND(a, b) read
        // inverted by an OR turns into the literals a' and b'.
        if (!(plain ? same : dual)) match = false;
      }
      if (!match) continue;
      found = true;
      Gate* hs[2] = {g->fanout[1].gate, g->fanout[0].gate};
      std::vector<std::pair<Gate*, int32_t>> drivers;
      for (Link& l : g->fanin) drivers.push_back({l.gate, l.flag});
      for (Gate* h : hs) {
        for (auto& [d, flag] : drivers) connect_with(d, h, g->type == h->type ? flag : flag ^ 1);
        new_disconnect_2gate(g, h);
      }
      new_delete_gate(g);
      if (GL.trace > 1) std::printf("# merge 2-input gates\n");
    }
  }
}

Gate* get_inverter(Gate* d) {
  if (d->type == kNot) return d->fanin[0].gate;
  if (d->is_input()) return inverter_of_input(d);
  for (Link& out : d->fanout)
    if (out.gate->type == kNot) return out.gate;
  Gate* inv = activate_free_gate(kNot);
  connect_2gate(d, inv);
  return inv;
}

void restore_not() {
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    for (;;) {
      Link* inverted = nullptr;
      for (Link& l : g->fanin)
        if (l.flag != 1) {
          inverted = &l;
          break;
        }
      if (inverted == nullptr) break;
      // The flag is reset and the driver read before links are edited, because connecting may move
      // g's links in memory and leave this pointer dangling.
      inverted->flag = 1;
      Gate* d = inverted->gate;
      Gate* inv = get_inverter(d);
      connect_2gate(inv, g);
      new_disconnect_2gate(d, g);
    }
  }
  for (OutRec* r : GL.o) {
    if (r->flag == 1 || r->gate == nullptr) continue;
    r->flag = 1;
    Gate* old = r->gate;
    r->gate = get_inverter(old);
    r->gate->posi = kExtPos;
    // The old gate stops being an output only if no other record names it.
    bool still = false;
    for (OutRec* q : GL.o) still = still || q->gate == old;
    if (!still) old->posi = kInt;
  }
}

void new_prefact() {
  // The order matters: demorgan_gate must run before common_factor, which indexes AND and OR
  // gates, and restore_not comes last because the forward computation does not read flags.
  clean_network();
  del_double_not();
  absorb_not();
  merge_fanout1();
  demorgan_gate();
  // Going down from five uses a large overlap before a pair with another gate can claim part of
  // it.
  for (int k = 5; k >= 2; --k) common_factor(k);
  merge_fanout1();
  merge_2input();
  merge_fanout1();
  merge_2input();
  merge_fanout1();
  restore_not();
}

void sort_func() {
  std::vector<OutRec*>& o = GL.o;
  if (o.size() < 2) return;
  auto counts = [](const OutRec* r) {
    const size_t a = r->spf->on.size(), b = r->spf->off.size();
    return std::pair<size_t, size_t>{std::min(a, b), std::max(a, b)};
  };
  // Sorts ascending by the smaller cube count, then the larger: on 5 and off 2 gives (2, 5), which
  // goes before (3, 3). Equal records are not swapped, so the loop ends.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < o.size(); ++i) {
      const auto a = counts(o[i]), b = counts(o[i + 1]);
      if (a.first > b.first || (a.first == b.first && a.second > b.second)) {
        // Functions change places but gates and flags do not; the givenf entries are redirected so
        // that each still finds its own function.
        std::swap(o[i]->spf, o[i + 1]->spf);
        for (GivenRec& g : GL.givenf) {
          if (g.rec == o[i]) g.rec = o[i + 1];
          else if (g.rec == o[i + 1]) g.rec = o[i];
        }
        swapped = true;
      }
    }
  }
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < o.size() && !merged; ++i)
      for (size_t j = 0; j < o.size() && !merged; ++j) {
        if (i == j) continue;
        Func& f = *o[i]->spf;
        Func& g = *o[j]->spf;
        // Two outputs can share one function if neither's on-set meets the other's off-set. The
        // merged sets are unions and leave fewer free points, so the search restarts with them.
        if (intersect(f.on, g.off) || intersect(f.off, g.on)) continue;
        f.on = fOR(f.on, g.on);
        f.off = fOR(f.off, g.off);
        OutRec* p = o[j];
        for (GivenRec& gr : GL.givenf)
          if (gr.rec == p) gr.rec = o[i];
        o.erase(o.begin() + static_cast<long>(j));
        merged = true;
      }
  }
}

void sort_var() {
  if (GL.in_pla1) return;
  const int n = GL.ninputs;
  const uint32_t inputs = n >= 32 ? kAllOnes : bit(n) - 1;
  std::vector<long> weight(static_cast<size_t>(n), 0);
  for (OutRec* r : GL.o)
    for (const Cube& a : r->spf->on)
      for (const Cube& b : r->spf->off) {
        // c collects the inputs where one cube wants 1 and the other 0. On cube 11- and off cube
        // 10- differ in input 1 alone, so weight[1] grows.
        const uint32_t c = ((b.l0 & ~a.l1) | (a.l0 & ~b.l1)) & inputs;
        if (__builtin_popcount(c) == 1) ++weight[static_cast<size_t>(__builtin_ctz(c))];
      }
  for (int k = 0; k < n; ++k) GL.order[k] = k;
  // Selection sort by falling weight, where order[p] names the old input now at place p. Weights
  // 1, 4, 2 become 4, 2, 1 with order 1, 2, 0.
  for (int p = 0; p + 1 < n; ++p) {
    int best = -1;
    for (int q = p + 1; q < n; ++q)
      if (weight[static_cast<size_t>(q)] > weight[static_cast<size_t>(p)] &&
          (best < 0 || weight[static_cast<size_t>(q)] > weight[static_cast<size_t>(best)]))
        best = q;
    if (best < 0) continue;
    std::swap(GL.order[p], GL.order[best]);
    std::swap(weight[static_cast<size_t>(p)], weight[static_cast<size_t>(best)]);
  }
  for (OutRec* r : GL.o)
    for (Cover* c : {&r->spf->on, &r->spf->off})
      for (Cube& q : *c) {
        // Starts from a cube that is free in all inputs; new bit k then takes its literal from old
        // bit order[k].
        Cube nq{0, kAllOnes, 0};
        for (int k = 0; k < n; ++k) {
          if (q.l0 & bit(GL.order[k])) nq.l0 |= bit(k);
          if (!(q.l1 & bit(GL.order[k]))) nq.l1 &= ~bit(k);
        }
        q = nq;
      }
}

}  // namespace velquor::lorin
