#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace velquor::polarfix {

// Reverses a gate; returns the nets it touched.
void Reduction::rev_instance(int i, std::vector<int>& touched) {
  for (int k : inst_node_index[i]) {
    touched.push_back(nodes[k].net);
    if (nodes[k].type == kInput)
      invert_node(k);
    else
      invert_whole_net(nodes[k].net);
  }
}

void Reduction::invert_net_for_rebalancing(int net) {
  for (int k : nets[net].nodes) {
    const FNode& x = nodes[k];
    if (x.inst >= 0 && is_eor(insts[x.inst].cls.code) && x.cnt == 1)
      toggle_eor(x.inst);
    else
      invert_node(k);
  }
}

bool Reduction::absorb_into_eor(int net) {
  bool any = false;
  for (int k : nets[net].nodes) {
    const FNode& x = nodes[k];
    if (x.inst >= 0 && is_eor(insts[x.inst].cls.code) && x.cnt == -1) {
      reset(k);
      toggle_eor(x.inst);
      any = true;
    }
  }
  return any;
}

void Reduction::changed(int net) {
  ++clock;
  // A sub-component's try measures nothing on a net that costs nothing, so a change there
  // gives it no new outcome (and a merged constant net reaches a large part of the design).
  if (net_free[net]) return;
  for (int k : nets[net].nodes) elem_version[elem_of_node(nodes[k])] = clock;
}

void Reduction::rebalance_net(int net) {
  const FNet& n = nets[net];
  if (!live(n)) return;
  int sc = source_class(n);
  if (!n.irreversible && ((o.all && sc >= kAnd && sc <= kNor) || is_eor(sc))) {
    int sum = 0;
    for (int k : n.nodes) {
      if (k == n.source) continue;
      const FNode& x = nodes[k];
      if (x.inst >= 0 && is_eor(insts[x.inst].cls.code)) continue;
      sum += x.cnt;
    }
    if (sum < 0) {
      int s = nodes[n.source].inst;
      if (is_eor(sc))
        flip_dual(s);
      else
        flip_neg(s);
      invert_net_for_rebalancing(net);
    }
  } else if (!is_register(sc)) {
    absorb_into_eor(net);
  }
  update(net);
  if (static_cast<std::size_t>(net) < unbalanced.size()) unbalanced[net] = 0;
}

void Reduction::rebalance_component(int rep) {
  std::vector<int> nets;
  nets.swap(comp_dirty[rep]);
  for (int net : nets)
    if (unbalanced[net]) rebalance_net(net);
}

void Reduction::rebalance_gate(int i) {
  for (int k : inst_node_index[i]) rebalance_net(nodes[k].net);
}

namespace {

enum class Criterion { kInverters, kWeight };

bool better(Criterion c, long cost0, long wt0, long cost, long wt) {
  if (c == Criterion::kInverters) return cost < cost0;
  return cost < cost0 || (cost == cost0 && wt < wt0);
}

// Reverses every gate of `members` and returns the nets touched; the list is reused from call to
// call, so that a try allocates nothing.
bool all_reversible(const Reduction& r, const std::vector<int>& members) {
  for (int e : members)
    if (!r.gate_reversible[e]) return false;
  return true;
}

const std::vector<int>& reverse_gates(Reduction& r, const std::vector<int>& members) {
  std::vector<int>& touched = r.scratch;
  touched.clear();
  for (int e : members)
    if (!r.elem_is_pin(e) && is_gate(r.insts[e].cls.code)) r.rev_instance(e, touched);
  return touched;
}

void toggle_duals(Reduction& r, const std::vector<int>& members) {
  for (int e : members)
    if (!r.elem_is_pin(e) && is_gate(r.insts[e].cls.code)) r.flip_dual(e);
}

bool global_move(Reduction& r, int comp, Criterion c, bool eor_variant) {
  SubIndex& idx = r.subs[eor_variant];
  refresh_subs(r, idx, comp);
  std::vector<long>& failed_at = r.failed_at[(c == Criterion::kWeight) * 2 + eor_variant];
  std::set<int, std::greater<int>>& candidates = idx.candidates[c == Criterion::kWeight];
  const std::vector<int>& members = r.comp_members[comp];
  while (!candidates.empty()) {
    int head = members[*candidates.begin()];
    long cost0 = r.total_cost, wt0 = r.total_wt, dcost = idx.dcost[head], dwt = idx.dwt[head];
    if (better(c, cost0, wt0, cost0 + dcost, wt0 + dwt)) {
      std::vector<int>& sub = r.sub_members;
      sub.clear();
      for (int e = idx.first[head]; e >= 0; e = idx.next[e]) sub.push_back(e);
      const std::vector<int>& touched = reverse_gates(r, sub);
      r.update(touched);
      r.changed(touched);
      toggle_duals(r, sub);
      if (r.rebalancing || eor_variant) r.rebalance_component(comp);
      return true;
    }
    failed_at[head] = r.clock;
    candidates.erase(candidates.begin());
  }
  return false;
}

// The sums over a gate's connections of the cost and the weight of each one's net.
void local_sums(const Reduction& r, int i, long& cost, long& wt) {
  cost = wt = 0;
  for (int j = r.conn_start[i]; j < r.conn_start[i + 1]; ++j) {
    const FNet& n = r.nets[r.conn_net[j]];
    cost += n.cost;
    wt += n.wt;
  }
}

// Reverses a tristate buffer and every buffer that drives its bus with it; the nets touched go
// into `touched` (emptied first), kept from call to call so that a try allocates nothing.
void rev_ts_buf(Reduction& r, int i, std::vector<int>& touched) {
  static const Name out("out"), in("in");  // compared as kept names, not as text
  touched.clear();
  for (int k : r.inst_node_index[i]) {
    if (!(r.nodes[k].pin_name == out)) continue;
    int net = r.nodes[k].net;
    touched.push_back(net);
    for (int m : r.nets[net].nodes) {
      const FNode& x = r.nodes[m];
      if (x.inst >= 0 && r.insts[x.inst].cls.code == kTsBuf && tristate_type(x.type)) {
        for (int j : r.inst_node_index[x.inst])
          if (r.nodes[j].pin_name == in) {
            r.invert_node(j);
            touched.push_back(r.nodes[j].net);
          }
      } else {
        r.invert_node(m);
      }
    }
  }
}

// Whether no net of [first, last) was stamped from `since` on.
bool unchanged_since(const Reduction& r, const int* first, const int* last, unsigned long since) {
  for (; first != last; ++first)
    if (r.net_version[*first] >= since) return false;
  return true;
}

bool ts_buf_reversible(const Reduction& r, int i) {
  for (int k : r.inst_node_index[i])
    if (tristate_type(r.nodes[k].type) && r.nets[r.nodes[k].net].irreversible) return false;
  return true;
}

// What the local move tries on a component, in member order (no move changes it; that of the
// last component is kept): in `singles` the gates and tristate buffers whose reversal inverts
// no irreversible net, each as twice its index, plus one for a buffer; in `negations` the gates
// that may be negated with each output connection whose net may be inverted.
void local_tries(Reduction& r, int comp) {
  if (r.singles_comp == comp) return;
  r.singles_comp = comp;
  r.singles.clear();
  r.negations.clear();
  for (int e : r.comp_members[comp]) {
    if (r.elem_is_pin(e)) continue;
    int code = r.insts[e].cls.code;
    if (((code >= kAnd && code <= kNor) || code == kAoi || code == kOai) && r.gate_reversible[e])
      r.singles.push_back(e * 2);
    else if (code == kTsBuf && ts_buf_reversible(r, e))
      r.singles.push_back(e * 2 + 1);
    if (code < kAnd || code > kNor) continue;
    for (int k : r.inst_node_index[e])
      if (r.nodes[k].type != kInput && !r.nets[r.nodes[k].net].irreversible)
        r.negations.push_back({e, k});
  }
  r.singles_reversible = all_reversible(r, r.comp_members[comp]);
}

bool local_move(Reduction& r, int comp, Criterion c) {
  bool changed = false;
  const std::vector<int>& members = r.comp_members[comp];  // no move changes the components
  local_tries(r, comp);
  {  // the whole component
    long cost0 = r.total_cost, wt0 = r.total_wt, dcost, dwt;
    if (r.singles_reversible && r.measure_component_reversal(comp, dcost, dwt) > 0 &&
        better(c, cost0, wt0, cost0 + dcost, wt0 + dwt)) {
      const std::vector<int>& touched = reverse_gates(r, members);
      r.update(touched);
      r.changed(touched);
      toggle_duals(r, members);
      if (r.rebalancing) r.rebalance_component(comp);
      changed = true;
    }
  }
  for (int tagged : r.singles) {  // single gates
    const int e = tagged >> 1;
    if (!(tagged & 1)) {
      // Measured without reversing: a reversal undone would leave every polarity as it was.
      unsigned long& failed = r.single_failed[c == Criterion::kWeight][e];
      if (failed != 0 && unchanged_since(r, r.conn_net.data() + r.conn_start[e],
                                         r.conn_net.data() + r.conn_start[e + 1], failed))
        continue;
      long cost0, wt0, cost, wt;
      local_sums(r, e, cost0, wt0);
      r.gate_reversal_sums(e, cost, wt);
      failed = r.version_clock + 1;  // stamps to come are newer
      if (better(c, cost0, wt0, cost, wt)) {
        failed = 0;
        std::vector<int> touched;
        r.rev_instance(e, touched);
        r.update(touched);
        r.changed(touched);
        r.flip_dual(e);
        if (r.rebalancing) r.rebalance_gate(e);
        changed = true;
      }
    } else {
      // The try changes the totals only on the nets it touches: one that failed fails again
      // while none of them changed (its own undoing stamps them before `failed` is taken).
      unsigned long& failed = r.ts_failed[c == Criterion::kWeight][e];
      const std::vector<int>& ts_nets = r.ts_nets[e];
      if (failed != 0 &&
          unchanged_since(r, ts_nets.data(), ts_nets.data() + ts_nets.size(), failed))
        continue;
      long cost0 = r.total_cost, wt0 = r.total_wt;
      std::vector<int>& touched = r.ts_touched[0];
      rev_ts_buf(r, e, touched);
      if (ts_nets.empty()) r.ts_nets[e] = touched;
      r.update(touched);
      if (better(c, cost0, wt0, r.total_cost, r.total_wt)) {
        failed = 0;
        r.changed(touched);
        if (r.rebalancing) r.rebalance_gate(e);
        changed = true;
      } else {
        rev_ts_buf(r, e, r.ts_touched[1]);
        r.update(touched);
        failed = r.version_clock + 1;
      }
    }
  }
  if (r.o.all) {  // negations
    for (const auto& [e, k] : r.negations) {
      // The try reads its net alone: one that failed fails again while the net is unchanged
      // (its own undoing stamps it before `failed` is taken).
      int net = r.nodes[k].net;
      unsigned long& failed = r.neg_failed[c == Criterion::kWeight][k];
      if (failed != 0 && r.net_version[net] < failed) continue;
      long cost0 = r.nets[net].cost, wt0 = r.nets[net].wt;
      r.invert_whole_net(net);
      r.update(net);
      if (better(c, cost0, wt0, r.nets[net].cost, r.nets[net].wt)) {
        failed = 0;
        r.changed(net);
        r.flip_neg(e);
        changed = true;
      } else {
        r.invert_whole_net(net);
        r.update(net);
        failed = r.version_clock + 1;
      }
    }
  }
  return changed;
}

// The share of a net in the fingerprint, taken again only when a polarity on it changed since.
std::uint64_t net_share(Reduction& r, int net) {
  if (r.net_print_at[net] == 0 || r.net_version[net] >= r.net_print_at[net]) {
    std::uint64_t share = 0;
    for (int m : r.nets[net].nodes) {
      const FNode& x = r.nodes[m];
      std::uint64_t polarity = static_cast<std::uint64_t>((x.cnt + 1) * 3 + (x.tru + 1));
      share ^= Reduction::mix((static_cast<std::uint64_t>(m) << 4 | polarity) ^ 0x5bd1e995ull);
    }
    r.net_print[net] = share;
    r.net_print_at[net] = r.version_clock + 1;
  }
  return r.net_print[net];
}

// Stops following a component's fingerprint.
void forget_print(Reduction& r) {
  Reduction::Fingerprint& p = r.print;
  for (int net : p.nets) p.in_comp[net] = 0;
  for (int net : p.dirty) p.is_dirty[net] = 0;
  p.nets.clear();
  p.dirty.clear();
  p.comp = -1;
}

// A fingerprint of what the moves of a component can change: the polarities on the nets of its
// cells and the cells' flags. Taken whole when the component is first read, then brought up to
// date from the nets touched since.
std::uint64_t state_of(Reduction& r, int comp) {
  Reduction::Fingerprint& p = r.print;
  if (p.comp != comp) {
    forget_print(r);
    p.in_comp.resize(r.nets.size(), 0);
    p.is_dirty.resize(r.nets.size(), 0);
    p.comp = comp;
    p.value = 0;
    for (int e : r.comp_members[comp]) {
      if (r.elem_is_pin(e)) continue;
      p.value ^= r.flag_share(e);
      for (int k : r.inst_node_index[e]) {
        int net = r.nodes[k].net;
        if (p.in_comp[net]) continue;
        p.in_comp[net] = 1;
        p.nets.push_back(net);
        p.value ^= net_share(r, net);
      }
    }
    return p.value;
  }
  for (int net : p.dirty) {
    p.is_dirty[net] = 0;
    p.value ^= r.net_print[net];
    p.value ^= net_share(r, net);
  }
  p.dirty.clear();
  return p.value;
}

// Both the rounds of a pass and the passes of a component stop after kRounds, so that a search
// whose rounds come back to a state they met before ends after that many rounds, in whatever
// state the cycle has then reached. Such a cycle is found by the state met again; the rounds
// still to go are then cut by whole periods, which ends in the same state at once.
constexpr int kRounds = 10000;

// The state of the component when no move was kept since it was last found: a move that is
// not kept leaves every polarity and flag as it was.
std::uint64_t current_state(Reduction& r, int comp, std::optional<std::uint64_t>& known) {
  if (!known) known = state_of(r, comp);
  return *known;
}

// Meets the state at the start of a round; returns the round to go on with.
class Rounds {
 public:
  int next(Reduction& r, int comp, int round, std::optional<std::uint64_t>& known) {
    if (jumped_) return round;
    auto [at, fresh] = seen_.emplace(current_state(r, comp, known), round);
    if (fresh) return round;
    jumped_ = true;
    int period = round - at->second;
    return kRounds - (kRounds - round) % period;
  }

 private:
  std::unordered_map<std::uint64_t, int> seen_;
  bool jumped_ = false;
};

// Rounds of global, eor-global and local moves until a round changes nothing.
//
// The local move measures a gate by the nets of its connections, a net counted once per
// connection, so it can keep a reversal that the global move, measuring each net once, undoes
// next: the two could take turns for ever within the local moves of a round. The search is
// deterministic, so a state met again there is such a cycle: the local moves of the round end.
bool pass(Reduction& r, int comp, Criterion c, std::optional<std::uint64_t>& known) {
  bool any = false;
  Rounds rounds;
  for (int round = 0; (round = rounds.next(r, comp, round, known)) < kRounds; ++round) {
    bool changed = false;
    while (global_move(r, comp, c, false)) changed = true, known.reset();
    if (r.d->eor_enor_exist)
      while (global_move(r, comp, c, true)) changed = true, known.reset();
    std::unordered_set<std::uint64_t> locals_seen;
    while (locals_seen.insert(current_state(r, comp, known)).second && local_move(r, comp, c))
      changed = true, known.reset();
    if (!changed) break;
    any = true;
  }
  return any;
}

bool control_elem(const Reduction& r, int e) {
  return r.elem_is_pin(e) ? r.pins[e - r.insts.size()].control : r.insts[e].control;
}

}  // namespace

bool reduce(Reduction& r) {
  build_components(r);
  struct Forget {  // the rebuild changes nets: free_net looks at them again
    Reduction& r;
    ~Forget() {
      r.net_free_known = false;
      forget_print(r);
    }
  } forget{r};
  for (FInst& i : r.insts) i.dual = i.neg = false;
  if (r.rebalancing)
    for (int comp : r.comp_list) r.rebalance_component(comp);
  for (int comp : r.comp_list) {
    if (control_elem(r, comp)) continue;
    Rounds rounds;
    std::optional<std::uint64_t> known;
    for (int round = 0; (round = rounds.next(r, comp, round, known)) < kRounds; ++round) {
      pass(r, comp, Criterion::kInverters, known);
      if (!pass(r, comp, Criterion::kWeight, known)) break;
    }
  }
  // The cost leaves exclusive-OR readers out, because an inverted one takes the inversion into
  // its class; those that the search left inverted (on a net whose source it negates instead)
  // do so now, so that no inverter is written for them.
  // Likewise a net whose source may be negated costs nothing while every reader wants it
  // inverted: the source takes the inversion now.
  for (int net : r.net_list) {
    const FNet& n = r.nets[net];
    if (!r.live(n) || n.irreversible || n.source < 0) continue;
    int sc = r.source_class(n);
    if (!((r.o.all && sc >= kAnd && sc <= kNor) || is_eor(sc))) continue;
    bool plus = false, minus = false;
    for (int k : n.nodes) {
      const FNode& x = r.nodes[k];
      if (k == n.source || (x.inst >= 0 && is_eor(r.insts[x.inst].cls.code))) continue;
      plus = plus || x.cnt > 0;
      minus = minus || x.cnt < 0;
    }
    if (minus && !plus) r.rebalance_net(net);
  }
  if (r.d->eor_enor_exist)
    for (int net : r.net_list)
      if (r.live(r.nets[net])) r.absorb_into_eor(net);
  for (int net : r.net_list) {
    if (!r.nets[net].alive || !r.nets[net].irreversible) continue;
    for (int k : r.nets[net].nodes)
      if (bidirect_type(r.nodes[k].type) && r.nodes[k].tru == -1) {
        std::fputs("polarfix: twisted irreversible net found, sorry.\n", r.err);
        return false;
      }
  }
  return true;
}

int count_result(Reduction& r, bool unprotected) {
  // Once the protection buffers are gone (some stay as inverters, some invert a net), the nets
  // are measured again and every inverter cell left counts, so that the count is what is written.
  if (unprotected) r.update_all();
  long n = r.total_cost;
  for (std::size_t i = 0; i < r.insts.size(); ++i) {
    const FInst& f = r.insts[i];
    if (!f.alive || f.cls.code != kInv) continue;
    for (int k : r.inst_node_index[i]) {
      const FNet& net = r.nets[r.nodes[k].net];
      if (net.cls == kControlNet ||
          (unprotected && net.alive && (r.live(net) || net.cls == kUnusedNet))) {
        ++n;
        break;
      }
    }
  }
  for (std::size_t m = 1; m < r.d->modules.size(); ++m) {  // modules left as they are
    if (r.flat_module[m] || r.d->modules[m].kind == kPcdModule) continue;
    for (const Instance& i : r.d->modules[m].instances)
      if (i.cls.code == kInv) ++n;
  }
  return static_cast<int>(n);
}

}  // namespace velquor::polarfix
