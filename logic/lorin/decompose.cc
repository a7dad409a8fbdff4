#include "logic/lorin/decompose.h"

#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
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
