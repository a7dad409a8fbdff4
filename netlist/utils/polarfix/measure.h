// Measuring a net's cost and weight under given connection polarities: the search does it
// for every net a try touches, so the polarities are inlined rather than called through.
#pragma once

#include <algorithm>

#include "netlist/utils/polarfix/reduction.h"

namespace velquor::polarfix {

// Whether a net costs nothing whatever the polarities of its connections: a net the search
// does not see, and one driven by a register's "out" or "nout", a constant cell or a supply
// pin. Such nets (a clock, the merged constant nets) can hold a large part of the design, so
// they are told apart before their connections are looked at. The answer from the net itself
// is out of line (cost.cc): the search mostly reads the kept one.
bool free_net_anew(const Reduction& r, const FNet& n);
inline bool free_net(const Reduction& r, const FNet& n) {
  // During the search no net changes its source or class: the answer found before it holds.
  if (r.net_free_known) {
    const auto net = static_cast<std::size_t>(&n - r.nets.data());
    if (net < r.net_free.size()) return r.net_free[net];
  }
  return free_net_anew(r, n);
}

// Cost and weight of a net whose connections have the counting polarities `cnt` gives.
template <typename Polarity>
inline void measure(const Reduction& r, int net, int& cost, int& wt, Polarity cnt) {
  const FNet& n = r.nets[net];
  cost = wt = 0;
  if (free_net(r, n)) return;
  int plus = 0, minus = 0;
  bool negatable;
  if (r.net_free_known) {  // the facts kept for the search
    const char* counted = r.node_counted.data();
    for (int k : n.nodes) {
      if (!counted[k]) continue;
      int p = cnt(k);
      if (p > 0) ++plus;
      if (p < 0) ++minus;
    }
    negatable = r.net_negatable[static_cast<std::size_t>(net)];
  } else {
    for (int k : n.nodes) {
      if (k == n.source) continue;
      const FNode& x = r.nodes[k];
      if (x.inst >= 0 && is_eor(r.insts[x.inst].cls.code)) continue;
      int p = cnt(k);
      if (p > 0) ++plus;
      if (p < 0) ++minus;
    }
    int sc = r.source_class(n);
    negatable = !n.irreversible && ((r.o.all && sc >= kAnd && sc <= kNor) || is_eor(sc));
  }
  if (negatable) {
    cost = plus > 0 && minus > 0;
    wt = std::min(plus, minus);
    return;
  }
  cost = minus > 0;
  wt = minus;
}

template <class Reversed, class Count>
void Reduction::reversal_change(int net, const Reversed& reversed, const Count& cnt, int cost,
                                int wt, long& dc, long& dw) const {
  if (free_net(*this, nets[net])) {
    dc = -cost;
    dw = -wt;
    return;
  }
  int whole = 0;
  for (int k : nets[net].nodes) {
    const FNode& x = nodes[k];
    if (x.inst >= 0 && x.type != kInput && reversed(x.inst)) ++whole;
  }
  int c, w;
  measure(*this, net, c, w, [&](int k) {
    const FNode& x = nodes[k];
    bool input = x.inst >= 0 && x.type == kInput && reversed(x.inst);
    return (whole + input) % 2 ? -cnt(k) : cnt(k);
  });
  dc = c - cost;
  dw = w - wt;
}

}  // namespace velquor::polarfix
