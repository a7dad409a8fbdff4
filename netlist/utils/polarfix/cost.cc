#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>

#include "netlist/utils/polarfix/measure.h"

namespace velquor::polarfix {

void Reduction::cost_of(int net, int& cost, int& wt) const {
  measure(*this, net, cost, wt, [this](int k) { return nodes[k].cnt; });
}

int Reduction::measure_reversal(const std::vector<int>& members, long& dcost, long& dwt) {
  if (elem_mark.size() < insts.size()) elem_mark.resize(insts.size(), 0);
  if (net_stamp.size() < nets.size()) net_stamp.resize(nets.size(), 0);
  ++mark;
  ++stamp;
  std::vector<int>& touched = scratch;
  touched.clear();
  for (int e : members) {
    if (elem_is_pin(e) || !is_gate(insts[e].cls.code)) continue;
    elem_mark[e] = mark;
    for (int k : inst_node_index[e]) {
      int net = nodes[k].net;
      if (net_stamp[net] != stamp) net_stamp[net] = stamp, touched.push_back(net);
    }
  }
  auto reversed_input = [this](const FNode& x) {
    return x.inst >= 0 && elem_mark[x.inst] == mark && x.type == kInput;
  };
  dcost = dwt = 0;
  for (int net : touched) {
    if (free_net(*this, nets[net])) {
      dcost -= nets[net].cost;
      dwt -= nets[net].wt;
      continue;
    }
    // Reversing a gate inverts the whole net of each of its outputs, and its inputs one by one.
    int whole = 0;
    for (int k : nets[net].nodes) {
      const FNode& x = nodes[k];
      if (x.inst >= 0 && elem_mark[x.inst] == mark && x.type != kInput) ++whole;
    }
    int c, w;
    measure(*this, net, c, w, [&](int k) {
      const FNode& x = nodes[k];
      return (whole + reversed_input(x)) % 2 ? -x.cnt : x.cnt;
    });
    dcost += c - nets[net].cost;
    dwt += w - nets[net].wt;
  }
  return static_cast<int>(touched.size());
}

void Reduction::gate_reversal_sums(int i, long& cost, long& wt) const {
  cost = wt = 0;
  for (int conn : inst_node_index[i]) {
    int net = nodes[conn].net;
    if (free_net(*this, nets[net])) continue;
    int whole = 0;
    for (int k : nets[net].nodes) {
      const FNode& x = nodes[k];
      if (x.inst == i && x.type != kInput) ++whole;
    }
    int c, w;
    measure(*this, net, c, w, [&](int k) {
      const FNode& x = nodes[k];
      bool input = x.inst == i && x.type == kInput;
      return (whole + input) % 2 ? -x.cnt : x.cnt;
    });
    cost += c;
    wt += w;
  }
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
