#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>

namespace velquor::polarfix {

void Reduction::cost_of(int net, int& cost, int& wt) const {
  const FNet& n = nets[net];
  cost = wt = 0;
  if (!live(n)) return;
  int plus = 0, minus = 0;
  for (int k : n.nodes) {
    if (k == n.source) continue;
    const FNode& x = nodes[k];
    if (x.inst >= 0 && is_eor(insts[x.inst].cls.code)) continue;
    if (x.cnt > 0) ++plus;
    if (x.cnt < 0) ++minus;
  }
  int sc = source_class(n);
  const FNode* s = n.source >= 0 ? &nodes[n.source] : nullptr;
  bool negatable = (o.all && sc >= kAnd && sc <= kNor) || is_eor(sc);
  if (negatable) {
    cost = plus > 0 && minus > 0;
    wt = std::min(plus, minus);
    return;
  }
  if (sc == kReg || sc == kRegr || sc == kRegs || sc == kReg2 || sc == kReg3 || sc == kHigh ||
      sc == kLow)
    return;
  if (sc >= kSreg && sc <= kSreg3 && s && s->pin_name != "scan_out") return;
  if (sc == kModulePin && s && (s->pin_name == "VDD" || s->pin_name == "VSS")) return;
  cost = minus > 0;
  wt = minus;
}

// Re-measures the given nets (each once) and updates the totals.
void Reduction::update(const std::vector<int>& touched) {
  if (net_stamp.size() < nets.size()) net_stamp.resize(nets.size(), 0);
  ++stamp;
  for (int net : touched) {
    if (net_stamp[net] == stamp) continue;
    net_stamp[net] = stamp;
    int c, w;
    cost_of(net, c, w);
    total_cost += c - nets[net].cost;
    total_wt += w - nets[net].wt;
    nets[net].cost = c;
    nets[net].wt = w;
  }
}
void Reduction::update_all() {
  total_cost = total_wt = 0;
  for (std::size_t i = 0; i < nets.size(); ++i) nets[i].cost = nets[i].wt = 0;
  std::vector<int> all(nets.size());
  for (std::size_t i = 0; i < nets.size(); ++i) all[i] = static_cast<int>(i);
  update(all);
}

}  // namespace velquor::polarfix
