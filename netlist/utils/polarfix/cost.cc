/*
 * Measures the cost and weight of a Reduction's nets, as they stand and as they would be after
 * gates are reversed. Each function hands measure one count per node and differs in which counts
 * it negates. The update functions store a net's new figures and shift total_cost and total_wt by
 * the difference, while the reversal functions leave nets and totals alone and just report. Stamps
 * and versions tell which nets were already seen and which kept figures still hold.
 */
#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>

#include "netlist/utils/polarfix/measure.h"

namespace velquor::polarfix {

// Works from the net's current source, not from a kept answer. Without a source node, s stays null
// and just the liveness and the source class can make the net free.
bool free_net_anew(const Reduction& r, const FNet& n) {
  if (!r.live(n)) return true;
  int sc = r.source_class(n);
  if (sc == kReg || sc == kRegr || sc == kRegs || sc == kReg2 || sc == kReg3 || sc == kHigh ||
      sc == kLow)
    return true;
  const FNode* s = n.source >= 0 ? &r.nodes[n.source] : nullptr;
  // The range test needs the codes from kSreg to kSreg3 to be consecutive.
  if (sc >= kSreg && sc <= kSreg3 && s && s->pin_name != "scan_out") return true;
  return sc == kModulePin && s && (s->pin_name == "VDD" || s->pin_name == "VSS");
}

void Reduction::cost_of(int net, int& cost, int& wt) const {
  measure(*this, net, cost, wt, [this](int k) { return nodes[k].cnt; });
}

int Reduction::measure_reversal(const std::vector<int>& members, long& dcost, long& dwt) {
  if (elem_mark.size() < insts.size()) elem_mark.resize(insts.size(), 0);
  if (net_stamp.size() < nets.size()) net_stamp.resize(nets.size(), 0);
  // New values void the marks of earlier calls, so neither array has to be cleared.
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
    // A free net is taken to cost nothing after the reversal, so its whole stored cost and weight
    // count as gain.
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
    // The parity of the inversions decides the sign. With one marked output (whole = 1), an input
    // of a marked gate gets 1 + 1 = 2 and keeps its count, while an unmarked reader gets 1 and is
    // negated.
    measure(*this, net, c, w, [&](int k) {
      const FNode& x = nodes[k];
      return (whole + reversed_input(x)) % 2 ? -x.cnt : x.cnt;
    });
    dcost += c - nets[net].cost;
    dwt += w - nets[net].wt;
  }
  return static_cast<int>(touched.size());
}

// Gives the sums of measure_reversal for the gates of one component, but keeps the figures per net
// between calls. Another component rebuilds everything; a repeated call measures just the nets in
// stale_nets and corrects the sums.
int Reduction::measure_component_reversal(int comp, long& dcost, long& dwt) {
  ComponentReversal& cr = comp_reversal;
  // A gate of the component, as measure_reversal marks the gates of its members.
  auto gate_of_comp = [&](int inst) {
    return inst >= 0 && comp_of[inst] == comp && is_gate(insts[inst].cls.code);
  };
  auto net_change = [&](int net, long& dc, long& dw) {
    if (free_net(*this, nets[net])) {
      dc = -nets[net].cost;
      dw = -nets[net].wt;
      return;
    }
    int whole = 0;
    for (int k : nets[net].nodes) {
      const FNode& x = nodes[k];
      if (x.type != kInput && gate_of_comp(x.inst)) ++whole;
    }
    int c, w;
    measure(*this, net, c, w, [&](int k) {
      const FNode& x = nodes[k];
      return (whole + (x.type == kInput && gate_of_comp(x.inst))) % 2 ? -x.cnt : x.cnt;
    });
    dc = c - nets[net].cost;
    dw = w - nets[net].wt;
  };
  if (cr.comp != comp) {
    cr.comp = comp;
    // The old entries are undone through the old lists, so this must come before those are
    // cleared.
    for (int net : cr.nets) cr.place[net] = -1;
    for (int net : cr.stale_nets) cr.stale[net] = 0;
    cr.stale_nets.clear();
    cr.place.resize(nets.size(), -1);
    cr.stale.resize(nets.size(), 0);
    cr.nets.clear();
    if (net_stamp.size() < nets.size()) net_stamp.resize(nets.size(), 0);
    ++stamp;
    for (int e : comp_members[comp]) {
      if (elem_is_pin(e) || !is_gate(insts[e].cls.code)) continue;
      for (int k : inst_node_index[e]) {
        int net = nodes[k].net;
        if (net_stamp[net] != stamp) net_stamp[net] = stamp, cr.nets.push_back(net);
      }
    }
    for (std::size_t j = 0; j < cr.nets.size(); ++j) cr.place[cr.nets[j]] = static_cast<int>(j);
    cr.dcost.assign(cr.nets.size(), 0);
    cr.dwt.assign(cr.nets.size(), 0);
    cr.sum_cost = cr.sum_wt = 0;
    for (std::size_t j = 0; j < cr.nets.size(); ++j) {
      net_change(cr.nets[j], cr.dcost[j], cr.dwt[j]);
      cr.sum_cost += cr.dcost[j];
      cr.sum_wt += cr.dwt[j];
    }
  } else {
    // Only the nets stamped since the last call can measure otherwise.
    for (int net : cr.stale_nets) {
      cr.stale[net] = 0;
      const auto j = static_cast<std::size_t>(cr.place[net]);
      long dc, dw;
      net_change(net, dc, dw);
      // If a net's kept change goes from 3 to 5, the sum rises by 2.
      cr.sum_cost += dc - cr.dcost[j];
      cr.sum_wt += dw - cr.dwt[j];
      cr.dcost[j] = dc;
      cr.dwt[j] = dw;
    }
  }
  cr.stale_nets.clear();
  dcost = cr.sum_cost;
  dwt = cr.sum_wt;
  return static_cast<int>(cr.nets.size());
}

// Adds up what the net of each connection of gate i would measure after its reversal: full
// figures, not differences from the stored cost. A net reached through two connections counts
// twice, and free nets add nothing.
void Reduction::gate_reversal_sums(int i, long& cost, long& wt) {
  cost = wt = 0;
  for (int conn : inst_node_index[i]) {
    int net = nodes[conn].net;
    if (free_net(*this, nets[net])) continue;
    ConnReversal& kept = conn_reversal[conn];
    if (net_version[net] < kept.at) {
      cost += kept.cost;
      wt += kept.wt;
      continue;
    }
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
    // At version_clock 7 the entry gets 8, so it is reused while the net's version is 7 or less
    // and measured again from 8 on.
    kept = {version_clock + 1, c, w};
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
    update(net);
  }
}
void Reduction::update(int net) {
  int c, w;
  cost_of(net, c, w);
  // A measure kept of the net (measure_component_reversal) reads its cost and weight.
  if ((c != nets[net].cost || w != nets[net].wt) &&
      static_cast<std::size_t>(net) < net_version.size())
    stamp_net(net);
  // The old figures are still needed here, so the totals move before the net is overwritten.
  total_cost += c - nets[net].cost;
  total_wt += w - nets[net].wt;
  nets[net].cost = c;
  nets[net].wt = w;
}
// Zeroing the stored figures along with the totals makes update add each net's full cost, whatever
// was held before.
void Reduction::update_all() {
  total_cost = total_wt = 0;
  for (std::size_t i = 0; i < nets.size(); ++i) nets[i].cost = nets[i].wt = 0;
  std::vector<int> all(nets.size());
  for (std::size_t i = 0; i < nets.size(); ++i) all[i] = static_cast<int>(i);
  update(all);
}

}  // namespace velquor::polarfix
