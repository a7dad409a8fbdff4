/*
 * Builds gate networks for incompletely specified functions, each held as an on-set cover and an
 * off-set cover. decom_network prepares f and an expansion e of it, and sub_network tries a fixed
 * list of constructions until one returns a gate; several of them reduce f to residuals and call
 * sub_network again. Gates already active in GL serve as sources, so the order of building
 * influences the result. pairing_func is a separate route that merges pairs of variables into new
 * signals until one cube is enough. Both routes share a time-limit flag that stays set until
 * start_decomposition clears it.
 */
#include "logic/lorin/decompose.h"

#include <array>
#include <cstdio>
#include <functional>

#include "logic/lorin/cspf.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/shell.h"

namespace velquor::lorin {
namespace {

// Cover cost: the cube count of the smaller cover, the off-set's on a tie.
size_t cover_cost(const Func& f) { return std::min(f.on.size(), f.off.size()); }

// The low GL.ninputs bits are set: five inputs give 0x1F. From 32 inputs on, the whole word is the
// mask, since bit(32) - 1 cannot be formed in 32 bits.
uint32_t input_mask() { return GL.ninputs >= 32 ? kAllOnes : bit(GL.ninputs) - 1; }

// A variable is coded by its bits in l0 and l1: 1 and 1 is the positive literal, 0 and 0 the
// negative one, 0 and 1 means absent. Clearing l0 and setting l1 therefore raises the variables of
// m. This can enlarge cubes, so two covers that were disjoint may meet afterwards.
void drop_variables(Cover& c, uint32_t m) {
  for (Cube& q : c) {
    q.l0 &= ~m;
    q.l1 |= m;
  }
}

// The connections come before cal_gate_output because the output follows from the fan-in.
Gate* new_gate(int32_t type, const std::vector<Gate*>& inputs) {
  Gate* g = activate_free_gate(type);
  for (Gate* s : inputs) connect_2gate(s, g);
  cal_gate_output(g);
  return g;
}

}  // namespace

// Points in neither cover of f are don't-cares, so out may take either value there. A point
// missing from both covers of out would pass unnoticed, so the test is as strong as those covers
// are complete.
bool realizes(const Func& out, const Func& f) {
  return !intersect(out.on, f.off) && !intersect(out.off, f.on);
}

bool realizes_complement(const Func& out, const Func& f) {
  return !intersect(out.on, f.on) && !intersect(out.off, f.off);
}

// From g come just the variables to ignore, those that neither of its covers depends on. Each
// cover is expanded against the untouched opposite cover of f, not the one in e, because the
// covers in e have already been enlarged.
FuncPtr xpan_func(const Func& f, const Func& g) {
  const int n = GL.ninputs;
  const uint32_t m = dont_care(g.on) & dont_care(g.off);
  auto e = std::make_unique<Func>(f);
  drop_variables(e->on, m);
  drop_variables(e->off, m);
  minimize(e->on, &f.off, MinMode::kExpand, n);
  minimize(e->off, &f.on, MinMode::kExpand, n);
  return e;
}

// Greedy support reduction on a copy of f. It starts without the variables e already ignores and
// raises one more at a time until each one left is essential. The covers of e are replaced if
// something beyond m0 was dropped, and are minimized against f in either case.
void min_support(const Func& f, Func& e) {
  const int n = GL.ninputs;
  if (!realizes(e, f)) report_error("efff intersects offf before <min_support>");
  const uint32_t m0 = dont_care(e.on) & dont_care(e.off);
  uint32_t m = m0;
  Func c = f;
  drop_variables(c.on, m);
  drop_variables(c.off, m);
  for (;;) {
    uint32_t essential = 0;
    for (const Cube& a : c.on)
      for (const Cube& b : c.off) {
        // Marks the variables on which a and b carry opposite literals. For a = x0 x1 and b = x0'
        // x1 the result is bit 0 alone, so x0 is essential: without it the two cubes would meet.
        // No conflict at all means the on-set and off-set already overlap.
        const uint32_t conflict = ((b.l0 & ~a.l1) | (a.l0 & ~b.l1)) & ~m & input_mask();
        if (conflict == 0) report_error("no sup bit <min_support>");
        if (__builtin_popcount(conflict) == 1) essential |= conflict;
      }
    const uint32_t free_vars = input_mask() & ~essential & ~m;
    if (free_vars == 0) break;
    const uint32_t v = free_vars & (~free_vars + 1);  // the lowest-numbered
    // One variable is dropped per round, since dropping it can make another one essential; the
    // next round recomputes the essential set from the raised covers.
    drop_variables(c.on, v);
    drop_variables(c.off, v);
    m |= v;
  }
  if (!realizes(c, f)) report_error("offf intersects offf after <min_suport>");
  if (m != m0) {
    e.on = c.on;
    e.off = c.off;
  }
  minimize(e.on, &f.off, MinMode::kFull, n);
  minimize(e.off, &f.on, MinMode::kFull, n);
}

// Decides whether candidate should replace old_e under a rule number that is also state: rules 3
// to 9 switch criterion to 2 on acceptance. The first replacement must therefore pass a threshold,
// while later ones need a lower cost, or an equal cost with fewer cubes in total.
bool net_comp(const Func& old_e, const Func& candidate, int& criterion) {
  const size_t co = cover_cost(old_e), cn = cover_cost(candidate);
  switch (criterion) {
    case 0: return false;
    case 1: return true;
    case 2:
      return cn < co || (cn == co && candidate.on.size() + candidate.off.size() <
                                         old_e.on.size() + old_e.off.size());
    case 3:
      // Accepts a cost of at most three quarters of the old one: from 8 cubes, 6 passes (24 >= 24)
      // and 7 does not (24 < 28).
      if (3 * co >= 4 * cn) {
        criterion = 2;
        return true;
      }
      return false;
    case 11: return co > cn;
    default:
      if (criterion >= 4 && criterion <= 9) {
        // The margin grows with the number: rule 4 needs a saving of at least one cube, rule 5 of
        // at least two, so with co = 8 rule 5 accepts 6 but not 7.
        if (co > cn + static_cast<size_t>(criterion - 4)) {
          criterion = 2;
          return true;
        }
        return false;
      }
      report_error("unknown type of function comp>");
  }
}

// Looks for an existing signal that already realizes f. Both direct scans run before both
// complement scans, so an inverter is added just when no input or active gate fits as it is.
// Active gates without an outf are passed over.
Gate* network0_0(const Func& f) {
  for (Gate* g : GL.igates)
    if (realizes(*g->outf, f)) return g;
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->outf && realizes(*active(i)->outf, f)) return active(i);
  for (Gate* g : GL.igates)
    if (realizes_complement(*g->outf, f)) return new_gate(kNot, {g});
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (g->outf && realizes_complement(*g->outf, f)) return new_gate(kNot, {g});
  }
  return nullptr;
}

namespace {

std::vector<std::pair<int, Gate*>> input_signals() {
  std::vector<std::pair<int, Gate*>> inputs;
  for (Gate* g : GL.igates) inputs.emplace_back(g->id, g);
  return inputs;
}

Gate* cube_gate(const Cube& c) { return single_cube_form(c, true, input_signals()); }

}  // namespace

// A single-cube on-set C gives C's gate, a single-cube off-set C the gate of NOT C; each
// variable stands for the gate that `signals` pairs with it, taken in that list's order.
Gate* single_cube_form(const Cube& c, bool on_form,
                       const std::vector<std::pair<int, Gate*>>& signals) {
  std::vector<Gate*> pos, neg;
  for (const auto& [v, s] : signals) {
    const uint32_t b = bit(v);
    const bool p = (c.l0 & b) && (c.l1 & b), q = !(c.l0 & b) && !(c.l1 & b);
    if (!p && !q) continue;
    // A null signal is tolerated for a variable absent from the cube, which is what pairing leaves
    // for variables it has removed; it is an error once the cube has a literal of that variable.
    if (s == nullptr) report_error("no literal found <sub_net 1> from <network1>");
    (p ? pos : neg).push_back(s);
  }
  if (pos.size() + neg.size() == 1) {
    // A single literal: the signal itself or its inverter.
    const bool plain = on_form ? pos.size() == 1 : neg.size() == 1;
    Gate* in = pos.empty() ? neg[0] : pos[0];
    if (GL.trace > 2) report_time(plain ? "#terminate at net1_11" : "#terminate at net1_12");
    return plain ? in : new_gate(kNot, {in});
  }
  // C = NOR(NAND(pos), neg...); NOT C = NAND(pos..., NOR(neg)).
  Gate* root = activate_free_gate(on_form ? kNor : kNand);
  // For C = x0 x1 x2' the on-set form is NOR(NAND(x0, x1), x2) and the off-set form is NAND(x0,
  // x1, NOR(x2)). A NAND or NOR with a single input acts as an inverter here.
  if (on_form) {
    if (!pos.empty()) connect_2gate(new_gate(kNand, pos), root);
    for (Gate* g : neg) connect_2gate(g, root);
  } else {
    for (Gate* g : pos) connect_2gate(g, root);
    if (!neg.empty()) connect_2gate(new_gate(kNor, neg), root);
  }
  cal_gate_output(root);
  return root;
}

// Terminal case: applies when one cover of e is a single cube, with the on-set preferred if both
// are. Otherwise null sends sub_network on to its next construction. The check is on f, since a
// constant f has no valid gate form here.
Gate* network1_1(const Func& f, const Func& e) {
  if (f.on.empty() || f.off.empty()) report_error("constant function <network1_1>");
  const bool on_form = e.on.size() == 1;
  if (!on_form && e.off.size() != 1) return nullptr;
  return single_cube_form(on_form ? e.on[0] : e.off[0], on_form, input_signals());
}

}  // namespace velquor::lorin

namespace velquor::lorin {
namespace {

// A copy of c with the variables of m made absent.
Cover without(Cover c, uint32_t m) {
  drop_variables(c, m);
  return c;
}

// The cube of the literals P and N' (variables by mask).
Cube literal_cube(uint32_t pos, uint32_t neg) { return Cube{pos, kAllOnes & ~neg, 0}; }

// Input gates of the variables of a mask, in input-list order.
std::vector<Gate*> inputs_of(uint32_t mask) {
  std::vector<Gate*> v;
  for (Gate* g : GL.igates)
    if (mask & bit(g->id)) v.push_back(g);
  return v;
}

// Variables outside m that are positive (P) and negative (N) in every cube of c.
void common_literals(const Cover& c, uint32_t m, uint32_t& pos, uint32_t& neg) {
  // Starts from every variable outside m and lets each cube strike out those it lacks in that
  // polarity. An empty cover would leave them all, so c must hold a cube; network1_2 rules out
  // empty covers first.
  pos = neg = input_mask() & ~m;
  for (const Cube& q : c) {
    const uint32_t lit = q.literals();
    pos &= lit & q.l0 & q.l1;
    neg &= lit & ~q.l0 & ~q.l1;
  }
}

}  // namespace

// Factors out a cube C made of the literals shared by a whole cover of f. In the on-set form f is
// 0 outside C, so the residual r needs to separate the two values just inside C. With f.on = x0 x1
// + x0 x2, C is x0 and r is 1 where f is 0 within x0. The on-set is tried first, then the off-set.
Gate* network1_2(const Func& f, const Func& e) {
  if (f.on.empty() || f.off.empty()) report_error("constant function <network1_2>");
  const int n = GL.ninputs;
  const uint32_t m = dont_care(e.on) & dont_care(e.off);
  uint32_t pos, neg;
  common_literals(f.on, m, pos, neg);
  bool on_form = (pos | neg) != 0;
  if (!on_form) {
    common_literals(f.off, m, pos, neg);
    if ((pos | neg) == 0) return nullptr;
  }
  const Cover c{literal_cube(pos, neg)};
  // f = C AND NOT r (on-set form) or f = NOT (C AND r) (off-set form).
  Func r;
  if (on_form) {
    r.on = fAND(f.off, c);
    minimize(r.on, nullptr, MinMode::kFull, n);
    r.off = f.on;
  } else {
    r.on = f.off;
    r.off = fAND(f.on, c);
    minimize(r.off, nullptr, MinMode::kFull, n);
  }
  // Both covers of r lie inside C, so the literals of C separate nothing between them and can be
  // raised.
  const uint32_t drop = dont_care(e.on) | pos | neg;
  Func er{without(r.on, drop), without(r.off, drop)};
  minimize(er.on, &r.off, MinMode::kExpand, n);
  minimize(er.off, &r.on, MinMode::kExpand, n);
  // A residual that is constant (f is the cube alone, or its complement) needs no gate.
  Gate* h = r.on.empty() || r.off.empty() ? nullptr : sub_network(r, er);
  // The root is activated after the recursion, so the residual's construction does not meet an
  // unfinished root among the active gates.
  Gate* root = activate_free_gate(on_form ? kNor : kNand);
  if (on_form) {
    if (pos != 0) connect_2gate(new_gate(kNand, inputs_of(pos)), root);
    for (Gate* g : inputs_of(neg)) connect_2gate(g, root);
  } else {
    for (Gate* g : inputs_of(pos)) connect_2gate(g, root);
    if (neg != 0) connect_2gate(new_gate(kNor, inputs_of(neg)), root);
  }
  if (h != nullptr) connect_2gate(h, root);
  cal_gate_output(root);
  return root;
}

namespace {

// f's cover times a gate's cover, minimized.
Cover times(const Cover& a, const Cover& b) {
  Cover c = fAND(a, b);
  minimize(c, nullptr, MinMode::kFull, GL.ninputs);
  return c;
}

// The expansion of a residual h: its covers with the variables of m raised, each minimized
// against h's opposite cover.
FuncPtr raised(const Func& h, uint32_t m) {
  auto x = std::make_unique<Func>(Func{without(h.on, m), without(h.off, m)});
  minimize(x->on, &h.off, MinMode::kFull, GL.ninputs);
  minimize(x->off, &h.on, MinMode::kFull, GL.ninputs);
  return x;
}

// The residual of the two-input forms of network0_2 for gate output g, or false when the form
// does not apply (or leaves a constant residual, which the direct forms cover).
bool two_input_residual(const Func& f, const Func& g, int form, Func& h) {
  // Forms 1 and 2 make f = NAND(h, s) with s = g or NOT g; forms 3 and 4 make f = NOR(h, s)
  // likewise. Each test asks that s settles f at some points and contradicts it nowhere, so h
  // handles what remains. In form 1 f may be 1 wherever g is 0, so h must be 0 where f and g are
  // both 1, and 1 where f is 0.
  switch (form) {
    case 1:
      if (!intersect(g.off, f.on) || intersect(g.off, f.off)) return false;
      h = Func{f.off, times(f.on, g.on)};
      break;
    case 2:
      if (!intersect(g.on, f.on) || intersect(g.on, f.off)) return false;
      h = Func{f.off, times(f.on, g.off)};
      break;
    case 3:
      if (!intersect(g.on, f.off) || intersect(g.on, f.on)) return false;
      h = Func{times(f.off, g.off), f.on};
      break;
    default:
      if (!intersect(g.off, f.off) || intersect(g.off, f.on)) return false;
      h = Func{times(f.off, g.on), f.on};
      break;
  }
  return !h.on.empty() && !h.off.empty();
}

}  // namespace

// Expresses f with one existing gate and one residual. Each accepted candidate overwrites e, so
// later ones compete with the best so far. The caller's e changes just when a gate is returned,
// which keeps it valid for the next construction after a null.
Gate* network0_2(const Func& f, Func& e) {
  const uint32_t m = dont_care(e.on) | dont_care(e.off);
  const size_t entry_cost = cover_cost(e);
  // Rule 5 asks the first accepted residual to save at least two cubes, which leaves some room for
  // the extra gates; net_comp then lowers the rule to 2.
  int criterion = 5;
  Gate* best = nullptr;
  int best_form = 0;
  Func best_h;
  auto visit = [&](Gate* g, int form) {
    if (!g->outf) return;
    Func h;
    if (!two_input_residual(f, *g->outf, form, h)) return;
    FuncPtr x = raised(h, m);
    if (!net_comp(e, *x, criterion)) return;
    best = g;
    best_form = form;
    best_h = std::move(h);
    e = std::move(*x);
  };
  // With an equal cost and an equal total cube count the earlier candidate stays, so this order
  // breaks ties: inputs before active gates, and lower form numbers first within each group.
  for (int form = 1; form <= 4; ++form)
    for (Gate* g : GL.igates) visit(g, form);
  const int nactive = GL.nactive;
  for (int form = 1; form <= 4; ++form)
    for (int i = 0; i < nactive; ++i) visit(active(i), form);
  if (best == nullptr) return nullptr;
  if (GL.trace > 2)
    std::printf("#M1: Efff(%d), gcost(%d), new Efff(%d)\n", static_cast<int>(entry_cost),
                best->ncube, static_cast<int>(cover_cost(e)));
  // best_h and e were stored together by the last accepted visit, so e is the expansion that
  // belongs to this residual.
  Gate* h = sub_network(best_h, e);
  Gate* side = best_form == 2 || best_form == 4 ? new_gate(kNot, {best}) : best;
  Gate* root = activate_free_gate(best_form <= 2 ? kNand : kNor);
  connect_2gate(h, root);
  connect_2gate(side, root);
  cal_gate_output(root);
  return root;
}

// Splits one cover of e on a variable that appears there in a single polarity, and builds one
// subnetwork for the cubes with that literal and one for the cubes without it.
Gate* network1_3(const Func& f, const Func& e) {
  if (f.on.empty() || f.off.empty()) report_error("constant function <network1_3>");
  const uint32_t m = dont_care(e.on) & dont_care(e.off);
  auto polarities = [m](const Cover& c, uint32_t& pos, uint32_t& neg) {
    // Starting both masks from m makes the variables e ignores look binate, so they cannot be
    // chosen for the split.
    pos = neg = m;
    for (const Cube& q : c) {
      pos |= q.l0 & q.l1;
      neg |= ~q.l0 & ~q.l1;
    }
  };
  uint32_t bn1, bn0, bf1, bf0;
  polarities(e.on, bn1, bn0);
  polarities(e.off, bf1, bf0);
  if ((bn0 & bn1 & bf0 & bf1) == kAllOnes) return nullptr;
  if (GL.trace > 2) {
    report_time("#enter network1_3");
    std::printf("#bn0 %04x, bn1 %04x, bf0 %04x, and bf1 %04x\n", bn0 & 0xFFFF, bn1 & 0xFFFF,
                bf0 & 0xFFFF, bf1 & 0xFFFF);
  }
  const std::array<uint32_t, 2> on_sets{bn1 & ~bn0, bn0 & ~bn1};
  const std::array<uint32_t, 2> off_sets{bf1 & ~bf0, bf0 & ~bf1};
  const bool on_first = e.on.size() < e.off.size();
  uint32_t chosen = 0;
  bool on_side = false;
  for (int pass = 0; pass < 2 && chosen == 0; ++pass) {
    // The first pass takes the cover with fewer cubes, the off-set on a tie. Within a cover,
    // variables that are just positive come before those that are just negative, and the
    // lowest-numbered one of the chosen set is used.
    const bool side = (pass == 0) == on_first;
    for (uint32_t set : side ? on_sets : off_sets)
      if (chosen == 0 && set != 0) {
        chosen = set;
        on_side = side;
      }
  }
  if (chosen == 0) return nullptr;
  const int x = __builtin_ctz(chosen);
  if (GL.trace > 2) std::printf("#Unate bit %d\n", x);
  Cover s0, s1;
  // With e.on = x0 x1 + x2 and x = 0, s1 gets x0 x1 and s0 gets x2.
  for (const Cube& q : on_side ? e.on : e.off) ((q.literals() & bit(x)) ? s1 : s0).push_back(q);
  auto half = [&](const Cover& s) {
    // On an on-set split each half is 1 where f is 0, and 0 on its share of f's on-set. A NAND of
    // the halves is then 1 wherever one of them claims the point and 0 on f's off-set. The off-set
    // split is the dual, with a NOR.
    return on_side ? Func{f.off, times(f.on, s)} : Func{times(f.off, s), f.on};
  };
  const Func f1 = half(s0), f2 = half(s1);
  // A half whose part of f is empty adds no input (the other half then covers f alone).
  auto build = [&](const Func& h) -> Gate* {
    if (h.on.empty() || h.off.empty()) return nullptr;
    const FuncPtr eh = xpan_func(h, e);
    return sub_network(h, *eh);
  };
  Gate* g1 = build(f1);
  Gate* g2 = build(f2);
  if (g1 == nullptr && g2 == nullptr) report_error("NULL function <network1_3, case1>");
  std::vector<Gate*> ins;
  for (Gate* g : {g1, g2})
    if (g != nullptr) ins.push_back(g);
  return new_gate(on_side ? kNand : kNor, ins);
}

namespace {

// Connects to a NAND gate g every existing gate (the first `existing` active ones, then the
// inputs) that is 1 wherever f is 0 and 0 somewhere f is 1; to a NOR gate the dual ones.
void connect_candidates(Gate* g, const Func& f, int existing) {
  const bool nand = g->type == kNand;
  auto candidate = [&](const Gate* h) {
    if (!h->outf) return false;
    // The points where h forces the gate's output by itself: a 0 input sets a NAND to 1, a 1 input
    // sets a NOR to 0. They must avoid the points where f needs the other value, and are useful
    // only if they hit a point where f needs this one.
    const Cover& zero = nand ? h->outf->off : h->outf->on;
    return !intersect(zero, nand ? f.off : f.on) && intersect(zero, nand ? f.on : f.off);
  };
  for (int i = 0; i < existing; ++i)
    if (candidate(active(i))) connect_2gate(active(i), g);
  for (Gate* in : GL.igates)
    if (candidate(in)) connect_2gate(in, g);
}

}  // namespace

// Tries to make f from a single new NAND or NOR over existing signals, with no residual. It steps
// aside when one cover of e is a single cube, the case network1_1 handles, and when there is no
// active gate to share.
Gate* network0_1(const Func& f, const Func& e) {
  if (e.on.size() == 1 || e.off.size() == 1 || GL.nactive == 0) return nullptr;
  const int existing = GL.nactive;
  Gate* g = activate_free_gate(kNand);
  // f is attached as g's own specification while cal_iCSPF and prune_const_in work on its fan-in,
  // and is detached again before g is returned or freed.
  g->spf = std::make_unique<Func>(f);
  // NAND: the gates that are 1 wherever f is 0 and 0 somewhere f is 1; NOR the dual.
  for (int type : {kNand, kNor}) {
    // The type can be changed in place because the second pass is reached just when g has no
    // inputs left.
    g->type = type;
    connect_candidates(g, f, existing);
    if (g->fanin.empty()) continue;
    cal_iCSPF(g);
    prune_const_in(g);
    if (!g->fanin.empty()) {
      cal_gate_output(g);
      break;
    }
  }
  g->spf.reset();
  if (!g->fanin.empty()) return g;
  free_gate(g);
  return nullptr;
}

// Like network0_1, but allows one extra input, a newly built residual, for the part of f that the
// existing gates leave open.
Gate* network0_3(const Func& f, const Func& e) {
  if (GL.nactive == 0) return nullptr;
  const size_t k = cover_cost(e);
  // Taken before g and the residual's gates are activated, so the NOR pass offers the same older
  // gates as the NAND pass.
  const int existing = GL.nactive;
  Gate* g = activate_free_gate(kNand);
  g->spf = std::make_unique<Func>(f);
  for (int type : {kNand, kNor}) {
    g->type = type;
    const bool nand = type == kNand;
    connect_candidates(g, f, existing);
    if (g->fanin.empty()) continue;
    // The residual input covers what the existing gates leave of f.
    Func r{f.off, f.on};
    Cover& left = nand ? r.off : r.on;
    for (const Link& l : g->fanin) {
      // For a NAND, a required 1 is still open where every input so far is 1, so f.on is cut by
      // each input's on-set in turn. If the inputs are 0 between them on all of f.on, nothing is
      // left and no residual is built.
      left = fAND(left, nand ? l.gate->outf->on : l.gate->outf->off);
      minimize(left, nullptr, MinMode::kContain, GL.ninputs);
    }
    bool sets = left.empty();
    if (!left.empty()) {
      minimize(left, nullptr, MinMode::kFull, GL.ninputs);
      FuncPtr er = xpan_func(r, e);
      // Rule 4 is set afresh for each gate type: the residual must cost strictly less than e, so
      // with e at 5 cubes, 4 is accepted and 5 is not.
      int criterion = 4;
      if (net_comp(e, *er, criterion)) {
        connect_2gate(sub_network(r, *er), g);
        sets = true;
        if (GL.trace > 2) std::printf("#M2: Enew(%d), ", static_cast<int>(cover_cost(*er)));
      }
    }
    if (sets) cal_iCSPF(g);
    prune_const_in(g);
    if (!g->fanin.empty()) {
      cal_gate_output(g);
      break;
    }
  }
  g->spf.reset();
  if (GL.trace >= 3 && !g->fanin.empty())
    std::printf("#Efff(%d), %d inputs\n", static_cast<int>(k), static_cast<int>(g->fanin.size()));
  if (!g->fanin.empty()) return g;
  free_gate(g);
  return nullptr;
}

namespace {

// The part of f where a gate's output is `side` (its on-set or off-set), mode-1 minimized.
Func restricted(const Func& f, const Cover& side, MinMode mode) {
  // Points outside side end up in neither cover and so become don't-cares. That makes it more
  // likely that an existing signal realizes the result.
  Func r{fAND(side, f.on), fAND(side, f.off)};
  minimize(r.on, nullptr, mode, GL.ninputs);
  minimize(r.off, nullptr, mode, GL.ninputs);
  return r;
}

// Either polarity counts, since network0_0 can add an inverter.
bool realized_somewhere(const Func& r) {
  for (const Gate* g : GL.igates)
    if (realizes(*g->outf, r) || realizes_complement(*g->outf, r)) return true;
  for (int i = 0; i < GL.nactive; ++i) {
    const Gate* g = active(i);
    if (g->outf && (realizes(*g->outf, r) || realizes_complement(*g->outf, r))) return true;
  }
  return false;
}

// The residual F1 of a selector form over gate output g (forms 1 to 4).
Func selector_residual(const Func& f, const Func& g, int form) {
  switch (form) {
    case 1: return Func{f.off, times(f.on, g.off)};
    case 2: return Func{f.off, times(f.on, g.on)};
    case 3: return Func{times(f.off, g.on), f.on};
    default: return Func{times(f.off, g.off), f.on};
  }
}

}  // namespace

// Uses an existing gate g as a selector: for one value of g, f is already available as some
// signal, and a residual takes care of the other value. As in network0_2, e is overwritten just
// when a gate will be returned.
Gate* network0_4(const Func& f, Func& e) {
  const size_t k = cover_cost(e);
  if (k < 6) return nullptr;
  const uint32_t m = dont_care(e.on) & dont_care(e.off);
  int criterion = 3;
  Gate* best = nullptr;
  int best_form = 0;
  auto evaluate = [&](Gate* g) {
    const Func& out = *g->outf;
    const Func b = restricted(f, out.on, MinMode::kContain);
    int forms[2];
    // Forms 1 and 4 reuse a signal where g is 1, forms 2 and 3 where g is 0. The second side is
    // examined only if the first is constant or not yet realized.
    if (!b.on.empty() && !b.off.empty() && realized_somewhere(b)) {
      forms[0] = 1, forms[1] = 4;
    } else {
      const Func a = restricted(f, out.off, MinMode::kContain);
      if (a.on.empty() || a.off.empty() || !realized_somewhere(a)) return;
      forms[0] = 2, forms[1] = 3;
    }
    for (int form : forms) {
      const FuncPtr x = raised(selector_residual(f, out, form), m);
      // The saving over the entry cost must exceed the selector's own cube count, capped at 5.
      // With k = 10 and a gate of 3 cubes, the expansion may cost at most 6. k stays the entry
      // cost even after e has been replaced.
      if (k <= std::min<size_t>(static_cast<size_t>(g->ncube), 5) + cover_cost(*x)) continue;
      if (!net_comp(e, *x, criterion)) continue;
      best = g;
      best_form = form;
      e = *x;
    }
  };
  const int nactive = GL.nactive;
  for (int i = 0; i < nactive; ++i)
    if (active(i)->outf && active(i)->ncube == 1) evaluate(active(i));
  // The rule is still 3 just when no single-cube gate was accepted, because acceptance lowers it
  // to 2. Multi-cube gates are tried then, under rule 5.
  if (criterion == 3) {
    criterion = 5;
    for (int i = 0; i < nactive; ++i)
      if (active(i)->outf && active(i)->ncube > 1) evaluate(active(i));
  }
  if (best == nullptr) return nullptr;
  if (GL.trace >= 3)
    std::printf("# Ef_cost %d, g->fcost %d efff %d:multinet0_4 is used\n", static_cast<int>(k),
                best->ncube, static_cast<int>(cover_cost(e)));
  // Forms 1 and 4 select with g = 1, forms 2 and 3 with g = 0.
  const Func& out = *best->outf;
  const Func restriction =
      restricted(f, best_form == 1 || best_form == 4 ? out.on : out.off, MinMode::kFull);
  const Func f1 = selector_residual(f, out, best_form);
  Gate* sel = best_form == 2 || best_form == 4 ? new_gate(kNot, {best}) : best;
  // The scan found a signal that realizes this restriction in one polarity, so network0_0 needs at
  // most an inverter.
  Gate* x = restriction.on.empty() || restriction.off.empty() ? nullptr : network0_0(restriction);
  Gate* y = f1.on.empty() || f1.off.empty() ? nullptr : sub_network(f1, e);
  // NAND form: q = (sel AND x) OR NOT y. Where sel is 1, x supplies f's ones; where sel is 0, y
  // must be 0 to make f 1. In both cases y is 1 on f's off-set. The NOR form, q = (sel OR x) AND
  // NOT y, is the dual.
  const int32_t type = best_form <= 2 ? kNand : kNor;
  Gate* p = activate_free_gate(type);
  Gate* q = activate_free_gate(type);
  connect_2gate(sel, p);
  if (x != nullptr) connect_2gate(x, p);
  connect_2gate(p, q);
  if (y != nullptr) connect_2gate(y, q);
  cal_gate_output(p);
  cal_gate_output(q);
  return q;
}

// Last resort: splits f on one variable into two halves and joins them with a NAND or a NOR. Its
// last place in sub_network's list fits, as it returns a gate whenever a variable remains to split
// on.
Gate* network2(const Func& f, const Func& e) {
  if (GL.trace > 2) report_time("#enter netowrk2");
  const uint32_t m = dont_care(e.on) & dont_care(e.off);
  const bool on_split = e.on.size() < e.off.size();
  // The halves of f on x' and on x: on an on-set split F = (f's off-set, f's on-set times the
  // literal), on an off-set split F = (f's off-set times the literal, f's on-set).
  auto half = [&](int x, bool positive) {
    Cube lit;
    if (positive) lit.l0 |= bit(x);
    else lit.l1 &= ~bit(x);
    const Cover c{lit};
    return on_split ? Func{f.off, fAND(f.on, c)} : Func{fAND(f.off, c), f.on};
  };
  auto split_cover = [&](const Func& h) -> const Cover& { return on_split ? h.off : h.on; };
  auto cost = [&](const Func& h) -> size_t {
    // A half with no part of f to cover needs no gate, so it costs nothing and is skipped by build
    // as well.
    if (split_cover(h).empty()) return 0;
    return cover_cost(*xpan_func(h, e));
  };
  int best = -1;
  size_t best_cost = 0;
  int last = -1;
  if (GL.trace >= 3) std::printf("#P2:");
  for (int x = 0; x < GL.ninputs; ++x) {
    if (m & bit(x)) continue;
    const size_t c = cost(half(x, false)) + cost(half(x, true));
    if (GL.trace >= 3) std::printf(" (%d)%d", x, static_cast<int>(c));
    // The strict comparison keeps the lowest-numbered variable among equal costs. When that lowest
    // cost is 0, the line after the loop takes the highest-numbered candidate instead.
    if (best < 0 || c < best_cost) best = x, best_cost = c;
    last = x;
  }
  if (best < 0) report_error("no variable to split <network2>");
  if (best_cost == 0) best = last;
  if (GL.trace > 2) std::printf(" bit is %d\n", best);
  const Func f1 = half(best, false), f2 = half(best, true);
  Gate* g1 = nullptr;
  Gate* g2 = nullptr;
  auto build = [&](const Func& h) -> Gate* {
    if (split_cover(h).empty()) return nullptr;
    const FuncPtr eh = xpan_func(h, e);
    return sub_network(h, *eh);
  };
  // The cheaper half is built first, and its gates are then active and can be reused while the
  // other half is built.
  const bool first_half_first = cost(f1) <= cost(f2);
  if (first_half_first) {
    g1 = build(f1);
    g2 = build(f2);
  } else {
    g2 = build(f2);
    g1 = build(f1);
  }
  Gate* root = activate_free_gate(on_split ? kNand : kNor);
  if (g1 != nullptr) connect_2gate(g1, root);
  if (g2 != nullptr) connect_2gate(g2, root);
  cal_gate_output(root);
  return root;
}

namespace {

// Set when the CPU-time limit was reached during a decomposition: what is left is built in
// direct two-level form, so that the command still ends with a whole, verified network.
bool cut_short = false;

// The interrupt check of the constructions; true when the time limit has cut them short.
bool stop_now() {
  // Once set, the flag stays set, and interrupt_chk then runs just when interrupt_flag is raised.
  // The remaining two-level construction is thus not stopped again by the time limit alone.
  if (!cut_short && time_is_up()) cut_short = true;
  if (!cut_short || interrupt_flag) interrupt_chk();
  return cut_short;
}

// The OR of e's on-set cubes or the NOR of its off-set cubes, each cube one gate.
Gate* direct_form(const Func& f, const Func& e) {
  if (Gate* g = network1_1(f, e)) return g;
  // The smaller cover gives fewer terms. With two off-set cubes, f becomes the NOR of their two
  // gates.
  const bool use_on = e.on.size() < e.off.size();
  std::vector<Gate*> terms;
  for (const Cube& q : use_on ? e.on : e.off) terms.push_back(cube_gate(q));
  return new_gate(use_on ? kOr : kNor, terms);
}

}  // namespace

void start_decomposition() { cut_short = false; }

bool decomposition_stop_now() { return stop_now(); }

bool decomposition_cut_short() { return cut_short; }

// A missing specification or a constant function leaves a null gate. Otherwise the work is done on
// a minimized copy, so o->spf stays as it was.
void decom_network(OutRec* o) {
  if (GL.trace > 2) report_time("#enter <decom_network>");
  if (!o->spf || o->spf->on.empty() || o->spf->off.empty()) {
    o->gate = nullptr;
    return;
  }
  const int n = GL.ninputs;
  Func f = *o->spf;
  minimize(f.on, nullptr, MinMode::kFull, n);
  minimize(f.off, nullptr, MinMode::kFull, n);
  FuncPtr e = xpan_func(f, f);
  o->gate = sub_network(f, *e);
  o->gate->posi = kExtPos;
  if (GL.trace > 2) report_time("leave <decom_network>");
}

// Both f and e describe the same function: f holds the required values, e an expansion that must
// not contradict them. The constructions take e by reference, and some shrink or replace it, so
// callers should not rely on e being unchanged afterwards.
Gate* sub_network(const Func& f, Func& e) {
  if (GL.trace > 2) {
    ++GL.debug;
    std::printf("#GL.debug is %d, Efff->fON %d\nEfff->fOF %d\n", GL.debug,
                static_cast<int>(e.on.size()), static_cast<int>(e.off.size()));
  }
  if (f.on.empty() || f.off.empty()) report_error("constant_function_<sub_network>");
  if (intersect(f.on, f.off) || intersect(f.on, e.off) || intersect(e.on, f.off))
    report_error("wrong func <sub_network>");
  using Construction = Gate* (*)(const Func&, Func&);
  // The order sets the preference: reuse a signal, then a single gate over existing ones, then a
  // one-cube form, then forms with residuals, and finally the plain split.
  static const Construction kOrder[] = {
      [](const Func& f, Func&) { return network0_0(f); },
      [](const Func& f, Func& e) { return network0_1(f, e); },
      [](const Func& f, Func& e) {
        // min_support has a lasting effect: when network1_1 returns null, the constructions after
        // it still work with the reduced e.
        min_support(f, e);
        return network1_1(f, e);
      },
      [](const Func& f, Func& e) { return network1_2(f, e); },
      [](const Func& f, Func& e) { return network0_2(f, e); },
      [](const Func& f, Func& e) { return network0_3(f, e); },
      [](const Func& f, Func& e) { return network0_4(f, e); },
      [](const Func& f, Func& e) { return network1_3(f, e); },
      [](const Func& f, Func& e) { return network2(f, e); },
  };
  Gate* g = nullptr;
  for (Construction c : kOrder) {
    if (stop_now()) {
      g = direct_form(f, e);
      break;
    }
    g = c(f, e);
    if (g != nullptr) break;
  }
  stop_now();
  if (GL.trace > 2) report_time("#leave sub_network");
  // Checks the finished gate against f whichever construction made it, the two-level fallback
  // included. This needs outf to be up to date, so each construction calls cal_gate_output on its
  // root.
  if (!realizes(*g->outf, f)) {
    print_gate(g, "11");
    report_error("error gate");
  }
  return g;
}

}  // namespace velquor::lorin

// Pairing: two variables that the function uses only through one two-input function of them
// become one signal.
namespace velquor::lorin {
namespace {

// The gate that stands for each variable (null once the variable is gone).
using VarMap = std::vector<Gate*>;

// Drops the variables g can do without, the first input first; their map entries go.
void reduce_support(VarMap& map, Func& g) {
  // Variables that dont_care reports for either cover are left out of the search, so they are not
  // dropped here and keep their map entries.
  uint32_t m = dont_care(g.on) | dont_care(g.off);
  for (;;) {
    uint32_t essential = 0;
    for (const Cube& a : g.on)
      for (const Cube& b : g.off) {
        const uint32_t conflict = ((b.l0 & ~a.l1) | (a.l0 & ~b.l1)) & input_mask();
        if (conflict == 0) report_error("no sup bit <min_support>");
        if (__builtin_popcount(conflict) == 1) essential |= conflict;
      }
    const uint32_t free_vars = input_mask() & ~essential & ~m;
    if (free_vars == 0) return;
    const uint32_t v = free_vars & (~free_vars + 1);
    drop_variables(g.on, v);
    drop_variables(g.off, v);
    map[static_cast<size_t>(__builtin_ctz(v))] = nullptr;
    m |= v;
  }
}

// network1_1 over the map's gates.
Gate* pair_terminal(const VarMap& map, const Func& e) {
  if (e.on.empty() || e.off.empty()) report_error("constant function <network1_1>");
  const bool on_form = e.on.size() == 1;
  if (!on_form && e.off.size() != 1) return nullptr;
  std::vector<std::pair<int, Gate*>> signals;
  // Null entries are passed along too; single_cube_form objects to one just when the cube uses
  // that variable.
  for (int v = 0; v < GL.ninputs; ++v) signals.emplace_back(v, map[static_cast<size_t>(v)]);
  return single_cube_form(on_form ? e.on[0] : e.off[0], on_form, signals);
}

// Writes the same two literals into each cube of both covers, replacing whatever was there.
// accept_case relies on the cofactors having i and j absent already, so no information is lost.
void mark_bit(Func& f, int i, char ci, int j, char cj) {
  auto set = [](Cube& q, int v, char c) {
    const uint32_t b = bit(v);
    switch (c) {
      case '0': q.l0 &= ~b; q.l1 &= ~b; break;
      case '1': q.l0 |= b; q.l1 |= b; break;
      case '-': q.l0 &= ~b; q.l1 |= b; break;
      default: report_error("unknown type <mark_bit in pairing>");
    }
  };
  for (Cover* c : {&f.on, &f.off})
    for (Cube& q : *c) {
      set(q, i, ci);
      set(q, j, cj);
    }
}

// True when no point is required to be 1 by one function and 0 by the other, so the two can share
// one value of the new signal. Conflicts arise between two functions at a time, so pairwise tests
// are enough for three.
bool compatible(const Func& a, const Func& b) {
  return !intersect(a.on, b.off) && !intersect(a.off, b.on);
}

Func joined(std::initializer_list<const Func*> parts) {
  Func r;
  for (const Func* p : parts) {
    r.on.insert(r.on.end(), p->on.begin(), p->on.end());
    r.off.insert(r.off.end(), p->off.begin(), p->off.end());
  }
  return r;
}

enum class PairCase { kNor, kNand, kNandNotA, kNandNotB, kXor };

// The new signal for x_i from a = map[i] and b = map[j].
Gate* pair_gate(PairCase c, Gate* a, Gate* b) {
  switch (c) {
    case PairCase::kNor: return new_gate(kNor, {a, b});
    case PairCase::kNand: return new_gate(kNand, {a, b});
    case PairCase::kNandNotA:
    case PairCase::kNandNotB: {
      Gate* root = activate_free_gate(kNand);
      const bool not_a = c == PairCase::kNandNotA;
      Gate* inv = new_gate(kNot, {not_a ? a : b});
      connect_2gate(not_a ? b : a, root);
      connect_2gate(inv, root);
      cal_gate_output(root);
      return root;
    }
    case PairCase::kXor: {
      // p is 1 when both are 0 and q when both are 1, so r = NOR(p, q) is 1 exactly when a and b
      // differ. The outputs of p and q are computed first because r's output depends on them.
      Gate* p = activate_free_gate(kNor);
      Gate* q = activate_free_gate(kAnd);
      Gate* r = activate_free_gate(kNor);
      for (Gate* s : {a, b}) {
        connect_2gate(s, p);
        connect_2gate(s, q);
      }
      cal_gate_output(p);
      cal_gate_output(q);
      connect_2gate(p, r);
      connect_2gate(q, r);
      cal_gate_output(r);
      return r;
    }
  }
  return nullptr;
}

// g rebuilt with `high` under x_i = 1 and `low` under x_i = 0; kept with its pair gate when it
// lowers the cost of the expansion.
bool accept_case(VarMap& map, Func& g, Func& e, Func high, Func low, int i, int j, PairCase c) {
  const int n = GL.ninputs;
  mark_bit(high, i, '1', j, '-');
  mark_bit(low, i, '0', j, '-');
  Func candidate = joined({&high, &low});
  minimize(candidate.on, nullptr, MinMode::kContain, n);
  minimize(candidate.off, nullptr, MinMode::kContain, n);
  const FuncPtr ec = xpan_func(candidate, e);
  int criterion = 11;
  // Rule 11 demands a strictly lower cost. A rejected case returns before g or the map is touched
  // and before a gate is made.
  if (!net_comp(e, *ec, criterion)) return false;
  g = std::move(candidate);
  Gate*& a = map[static_cast<size_t>(i)];
  Gate*& b = map[static_cast<size_t>(j)];
  // The variable i now stands for the new signal and j is gone, which matches the literals written
  // by mark_bit: i carries the signal, j is absent everywhere.
  a = pair_gate(c, a, b);
  b = nullptr;
  return true;
}

bool try_pair(VarMap& map, Func& g, Func& e, int i, int j) {
  const int n = GL.ninputs;
  Func F[2][2];
  for (int side = 0; side < 2; ++side)
    for (const Cube& q : side == 0 ? g.on : g.off)
      for (int vi = 0; vi < 2; ++vi)
        for (int vj = 0; vj < 2; ++vj) {
          // A cube belongs to the cofactor for value 1 if its literal is positive or absent, and
          // to that for 0 if negative or absent. A cube with neither variable lands in all four
          // cofactors, one with just x_i in two.
          const bool ok_i = vi ? (q.l1 & bit(i)) != 0 : (q.l0 & bit(i)) == 0;
          const bool ok_j = vj ? (q.l1 & bit(j)) != 0 : (q.l0 & bit(j)) == 0;
          if (!ok_i || !ok_j) continue;
          Cube c = q;
          c.l0 &= ~(bit(i) | bit(j));
          c.l1 |= bit(i) | bit(j);
          (side == 0 ? F[vi][vj].on : F[vi][vj].off).push_back(c);
        }
  for (auto& row : F)
    for (Func& h : row) {
      minimize(h.on, nullptr, MinMode::kContain, n);
      minimize(h.off, nullptr, MinMode::kContain, n);
    }
  if (GL.trace > 2) std::printf("pairing: i = %d, j = %d\n", i, j);
  const Func &f00 = F[0][0], &f01 = F[0][1], &f10 = F[1][0], &f11 = F[1][1];
  auto all = [](const Func& a, const Func& b, const Func& c) {
    return compatible(a, b) && compatible(a, c) && compatible(b, c);
  };
  // The applicability tests are evaluated up front, while run is deferred, since it can replace g
  // and create gates. The first case that applies and lowers the cost ends the search.
  struct Try {
    bool applies;
    std::function<bool()> run;
  };
  const Try cases[] = {
      {all(f01, f10, f11),
       [&] { return accept_case(map, g, e, f00, joined({&f01, &f10, &f11}), i, j, PairCase::kNor); }},
      {all(f00, f01, f10),
       [&] { return accept_case(map, g, e, joined({&f00, &f01, &f10}), f11, i, j, PairCase::kNand); }},
      {all(f00, f10, f11),
       [&] {
         return accept_case(map, g, e, joined({&f00, &f10, &f11}), f01, i, j, PairCase::kNandNotA);
       }},
      {all(f00, f01, f11),
       [&] {
         return accept_case(map, g, e, joined({&f00, &f01, &f11}), f10, i, j, PairCase::kNandNotB);
       }},
      {compatible(f00, f11) && compatible(f01, f10),
       [&] { return accept_case(map, g, e, joined({&f01, &f10}), joined({&f00, &f11}), i, j,
                                PairCase::kXor); }},
  };
  for (const Try& t : cases) {
    if (decomposition_stop_now()) break;
    if (t.applies && t.run()) return true;
  }
  if (GL.trace >= 3) std::printf("#case14\n");
  return false;
}

// Repeats passes over the variable pairs until a full pass changes nothing. It returns whether
// anything was merged, and stops early once the expansion has a one-cube cover, since
// pair_terminal can then finish.
bool sub_pairing(VarMap& map, Func& g, const Func& e) {
  if (g.on.empty() || g.off.empty()) report_error("NULL function <pairing>");
  if (e.on.empty() || e.off.empty()) return false;
  FuncPtr ep = std::make_unique<Func>(e);
  const uint32_t m0 = dont_care(e.on) & dont_care(e.off);
  auto used = [&](int v) {
    for (const Cover* c : {&g.on, &g.off})
      for (const Cube& q : *c)
        if (q.literals() & bit(v)) return true;
    return false;
  };
  bool any = false;
  for (bool replaced = true; replaced;) {
    replaced = false;
    uint32_t m = m0;
    for (int i = 0; i < GL.ninputs; ++i) {
      for (int j = i + 1; j < GL.ninputs; ++j) {
        // After a merge m contains i, so this also ends the inner loop there: a signal just
        // created is not merged again until the next pass.
        if ((m & bit(i)) || !used(i)) break;
        if ((m & bit(j)) || !used(j)) continue;
        if (!try_pair(map, g, *ep, i, j)) continue;
        replaced = any = true;
        m |= bit(i) | bit(j);
        // The old expansion was for the old g, so the next comparison needs a fresh one as its
        // cost baseline.
        ep = xpan_func(g, g);
        if (ep->on.size() == 1 || ep->off.size() == 1) return true;
      }
      if (decomposition_cut_short()) return any;
    }
  }
  return any;
}

}  // namespace

// Reuses an active gate if one already realizes the function; otherwise alternates between the
// one-cube terminal and pairing. If no pair helps any more, o->gate ends up null.
void pairing_func(OutRec* o) {
  if (GL.trace > 2) report_time("#enter pairing");
  if (!o->spf || o->spf->on.empty() || o->spf->off.empty()) return;
  const Func& f = *o->spf;
  for (int k = 0; k < GL.nactive; ++k) {
    Gate* g = active(k);
    if (g->outf && realizes(*g->outf, f)) {
      o->gate = g;
      g->posi = kExtPos;
      if (GL.trace > 2) report_time("#leave pairing");
      return;
    }
  }
  const int n = GL.ninputs;
  Func g = f;
  minimize(g.on, nullptr, MinMode::kFull, n);
  minimize(g.off, nullptr, MinMode::kFull, n);
  VarMap map(static_cast<size_t>(n), nullptr);
  for (Gate* in : GL.igates) map[static_cast<size_t>(in->id)] = in;
  reduce_support(map, g);
  FuncPtr e = xpan_func(g, g);
  Gate* r = nullptr;
  for (;;) {
    r = pair_terminal(map, *e);
    if (r != nullptr || !sub_pairing(map, g, *e)) break;
    // A merge can leave further variables unnecessary, so the support is reduced and the expansion
    // rebuilt before the terminal test runs again.
    reduce_support(map, g);
    e = xpan_func(g, g);
  }
  o->gate = r;
  if (r != nullptr) r->posi = kExtPos;
  if (GL.trace > 2) report_time("#leave pairing");
}

}  // namespace velquor::lorin
