#include "logic/lorin/decompose.h"

#include <cstdio>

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

uint32_t input_mask() { return GL.ninputs >= 32 ? kAllOnes : bit(GL.ninputs) - 1; }

void drop_variables(Cover& c, uint32_t m) {
  for (Cube& q : c) {
    q.l0 &= ~m;
    q.l1 |= m;
  }
}

Gate* new_gate(int32_t type, const std::vector<Gate*>& inputs) {
  Gate* g = activate_free_gate(type);
  for (Gate* s : inputs) connect_2gate(s, g);
  cal_gate_output(g);
  return g;
}

}  // namespace

bool realizes(const Func& out, const Func& f) {
  return !intersect(out.on, f.off) && !intersect(out.off, f.on);
}

bool realizes_complement(const Func& out, const Func& f) {
  return !intersect(out.on, f.on) && !intersect(out.off, f.off);
}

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
        const uint32_t conflict = ((b.l0 & ~a.l1) | (a.l0 & ~b.l1)) & ~m & input_mask();
        if (conflict == 0) report_error("no sup bit <min_support>");
        if (__builtin_popcount(conflict) == 1) essential |= conflict;
      }
    const uint32_t free_vars = input_mask() & ~essential & ~m;
    if (free_vars == 0) break;
    const uint32_t v = free_vars & (~free_vars + 1);  // the lowest-numbered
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

bool net_comp(const Func& old_e, const Func& candidate, int& criterion) {
  const size_t co = cover_cost(old_e), cn = cover_cost(candidate);
  switch (criterion) {
    case 0: return false;
    case 1: return true;
    case 2:
      return cn < co || (cn == co && candidate.on.size() + candidate.off.size() <
                                         old_e.on.size() + old_e.off.size());
    case 3:
      if (3 * co >= 4 * cn) {
        criterion = 2;
        return true;
      }
      return false;
    case 11: return co > cn;
    default:
      if (criterion >= 4 && criterion <= 9) {
        if (co > cn + static_cast<size_t>(criterion - 4)) {
          criterion = 2;
          return true;
        }
        return false;
      }
      report_error("unknown type of function comp>");
  }
}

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

// Variables of a cube by polarity, in input-list order.
void literals_of(const Cube& c, std::vector<Gate*>& pos, std::vector<Gate*>& neg) {
  for (Gate* g : GL.igates) {
    const uint32_t b = bit(g->id);
    if ((c.l0 & b) && (c.l1 & b)) pos.push_back(g);
    if (!(c.l0 & b) && !(c.l1 & b)) neg.push_back(g);
  }
}

}  // namespace

Gate* network1_1(const Func& f, const Func& e) {
  if (f.on.empty() || f.off.empty()) report_error("constant function <network1_1>");
  const bool on_form = e.on.size() == 1;
  if (!on_form && e.off.size() != 1) return nullptr;
  const Cube& c = on_form ? e.on[0] : e.off[0];
  std::vector<Gate*> pos, neg;
  literals_of(c, pos, neg);
  if (pos.size() + neg.size() == 1) {
    // A single literal: the input itself or its inverter.
    const bool plain = on_form ? pos.size() == 1 : neg.size() == 1;
    Gate* in = pos.empty() ? neg[0] : pos[0];
    if (GL.trace > 2) report_time(plain ? "#terminate at net1_11" : "#terminate at net1_12");
    return plain ? in : new_gate(kNot, {in});
  }
  if (on_form) {
    // C = AND(pos) AND NOT(neg) = NOR(NAND(pos), neg...).
    Gate* root = activate_free_gate(kNor);
    if (!pos.empty()) connect_2gate(new_gate(kNand, pos), root);
    for (Gate* g : neg) connect_2gate(g, root);
    cal_gate_output(root);
    return root;
  }
  // NOT C = NAND(pos..., NOR(neg)).
  Gate* root = activate_free_gate(kNand);
  for (Gate* g : pos) connect_2gate(g, root);
  if (!neg.empty()) connect_2gate(new_gate(kNor, neg), root);
  cal_gate_output(root);
  return root;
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
  pos = neg = input_mask() & ~m;
  for (const Cube& q : c) {
    const uint32_t lit = q.literals();
    pos &= lit & q.l0 & q.l1;
    neg &= lit & ~q.l0 & ~q.l1;
  }
}

}  // namespace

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
  const uint32_t drop = dont_care(e.on) | pos | neg;
  Func er{without(r.on, drop), without(r.off, drop)};
  minimize(er.on, &r.off, MinMode::kExpand, n);
  minimize(er.off, &r.on, MinMode::kExpand, n);
  // A residual that is constant (f is the cube alone, or its complement) needs no gate.
  Gate* h = r.on.empty() || r.off.empty() ? nullptr : sub_network(r, er);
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

Gate* sub_network(const Func& f, Func& e) {
  if (GL.trace > 2) {
    ++GL.debug;
    std::printf("#GL.debug is %d, Efff->fON %d\nEfff->fOF %d\n", GL.debug,
                static_cast<int>(e.on.size()), static_cast<int>(e.off.size()));
  }
  if (f.on.empty() || f.off.empty()) report_error("constant_function_<sub_network>");
  if (intersect(f.on, f.off) || intersect(f.on, e.off) || intersect(e.on, f.off))
    report_error("wrong func <sub_network>");
  // The constructions that are built so far, in their order; the others are passed over.
  Gate* g = nullptr;
  interrupt_chk();
  g = network0_0(f);
  if (g == nullptr) {
    interrupt_chk();
    min_support(f, e);
    interrupt_chk();
    g = network1_1(f, e);
  }
  if (g == nullptr) {
    interrupt_chk();
    g = network1_2(f, e);
  }
  if (g == nullptr) {
    interrupt_chk();
    g = network2(f, e);
  }
  interrupt_chk();
  if (GL.trace > 2) report_time("#leave sub_network");
  if (!realizes(*g->outf, f)) {
    print_gate(g, "11");
    report_error("error gate");
  }
  return g;
}

}  // namespace velquor::lorin
