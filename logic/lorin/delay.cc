/*
 * Times the gate network under a model where a gate's delay grows with its fan-ins and fan-outs,
 * then shortens late connections until a round changes nothing or a limit is reached.
 * label_fout_level fills C1 from the inputs forward and C0 from the outputs backward; a gate where
 * the two are equal is critical. op_level combines these labels with the permissible function
 * stored on a link and swaps a late fan-in for a small gate tree built from the primary inputs. An
 * edit makes the labels stale, so time_gaterp relabels before each search.
 */
#include "logic/lorin/delay.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "logic/lorin/cost.h"
#include "logic/lorin/cspf.h"
#include "logic/lorin/decompose.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/factor.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/levels.h"
#include "logic/lorin/network.h"
#include "logic/lorin/shell.h"
#include "logic/lorin/techmap.h"
#include "logic/lorin/transduce.h"

namespace velquor::lorin {

DelaySteps delay_steps{proc_SGS, lvl_discon, sub_cut_conn};

namespace {

constexpr int kInvertedCost = 6;

// C1 doubles as the memo: 0 means not computed yet, so label_fout_level has to clear it first. A
// gate's own delay is at least 1, so a computed arrival is nonzero; an inverter of a primary input
// stays at 0 and is simply answered again.
int arrival(Gate* g) {
  if (g->is_input()) return 0;
  if (g->C1 != 0) return g->C1;
  // Inverters of primary inputs are free.
  if (g->type == kNot && !g->fanin.empty() && g->fanin[0].gate->is_input()) return 0;
  if (g->fanin.empty()) return g->C1 = fout_gate_delay(g);
  int top = 0;
  // For fan-ins arriving at 10 and, through an inverted link, at 7, top is max(10, 7 + 6) = 13; a
  // NAND with one fan-out then adds 4 + 3 + 1 and arrives at 21.
  for (const Link& l : g->fanin) top = std::max(top, arrival(l.gate) + (l.flag == 0 ? kInvertedCost : 0));
  return g->C1 = top + fout_gate_delay(g);
}

// Recurses into the users first, so their C0 is final when it is read. Starting from T covers
// gates without fan-out as well as outputs that also feed other gates.
void required(Gate* g, int T, std::unordered_set<const Gate*>& done) {
  if (!done.insert(g).second) return;
  int low = T;
  for (const Link& out : g->fanout) {
    Gate* s = out.gate;
    required(s, T, done);
    const Link* l = fanin_link(s, g);
    low = std::min(low, s->C0 - fout_gate_delay(s) - (l != nullptr && l->flag == 0 ? kInvertedCost : 0));
  }
  g->C0 = low;
}

// The fan-in gate with the latest arrival among those at least four levels deep.
Gate* late_fanin(const Gate* g) {
  std::vector<Gate*> deep;
  for (const Link& l : g->fanin)
    if (l.gate->L1 > 3) deep.push_back(l.gate);
  if (deep.empty()) return nullptr;
  int top = deep[0]->C1;
  for (const Gate* f : deep) top = std::max(top, f->C1);
  if (deep.back()->C1 == top) return deep.back();
  for (Gate* f : deep)
    if (f->C1 == top) return f;
  return nullptr;
}

// A variable is absent when its l0 bit is clear and its l1 bit is set; both set is a positive
// literal, both clear a negative one.
int literal_count(const Cube& q, int n) {
  int c = 0;
  for (int v = 0; v < n; ++v)
    if ((q.l0 & bit(v)) || !(q.l1 & bit(v))) ++c;
  return c;
}

int cover_cost(const Func& F) {
  const int c = static_cast<int>(std::min(F.on.size(), F.off.size()));
  const Cover& used = F.off.size() < F.on.size() ? F.off : F.on;
  int widest = 0;
  for (const Cube& q : used) widest = std::max(widest, literal_count(q, GL.ninputs));
  const int L = 2 * widest;
  // Two cubes with at most 3 literals cost 6 + 8 + 4 = 18, a single such cube 6 + 4 = 10. op_level
  // compares the result with an arrival time.
  const int cost = c <= 1 ? L + 4 : L + 8 + 2 * c;
  if (GL.trace >= 2) std::printf("#cost1 is %d\n", cost);
  return cost;
}

Gate* input_gate(int v) {
  for (Gate* x : GL.igates)
    if (x->id == v) return x;
  return nullptr;
}

Gate* built_gate(int32_t type) {
  Gate* g = new_map_gate(type);
  g->L1 = 1;
  g->L0 = 2;
  return g;
}

Gate* inverter_of(Gate* x) {
  Gate* inv = get_inverter(x);
  if (!inv->outf) {  // made just now
    inv->C1 = 6;
    inv->C0 = 4;
    cal_gate_output(inv);
  }
  return inv;
}

// A NAND of the cube's literals (complemented: a NOR of the complements), inverted literals first.
Gate* cube_gate(const Cube& q, bool nand) {
  // The NAND form yields the complement of the cube, the NOR form the cube itself. For x0 AND NOT
  // x2 they are NAND(NOT x2, x0) and NOR(x2, NOT x0).
  Gate* g = built_gate(nand ? kNand : kNor);
  std::vector<Gate*> sources;
  for (int pass = 0; pass < 2; ++pass)
    for (int v = 0; v < GL.ninputs; ++v) {
      const bool positive = (q.l0 & bit(v)) && (q.l1 & bit(v));
      const bool negative = !(q.l0 & bit(v)) && !(q.l1 & bit(v));
      if (pass == 0 ? !negative : !positive) continue;
      Gate* x = input_gate(v);
      // NAND: x for a positive literal; NOR: x for a negative one.
      sources.push_back(nand == positive ? x : inverter_of(x));
    }
  // connect_2gate inserts at the head, so connecting backwards leaves the fan-ins in the order of
  // sources.
  for (auto it = sources.rbegin(); it != sources.rend(); ++it) connect_2gate(*it, g);
  cal_gate_output(g);
  return g;
}

void replace_connection(Gate* f, Gate* g, const Func& F) {
  const bool from_off = F.on.size() > F.off.size();
  const Cover& cubes = from_off ? F.off : F.on;
  const size_t count = cubes.size();
  if (count < 1 || count > 4) report_error("Unprogramed mode");
  if (GL.trace > 2) {
    if (count == 1) std::printf(from_off ? "#one case 1-cubes FOF\n" : "#one case 1-cube FON\n");
    else std::printf("#one case %d-cube %s\n", static_cast<int>(count), from_off ? "FOF" : "FON");
  }
  Gate* h;
  if (count == 1) {
    h = cube_gate(cubes[0], from_off);
  } else {
    std::vector<Gate*> terms;
    for (const Cube& q : cubes) terms.push_back(cube_gate(q, !from_off));
    // On-set cubes become NANDs under a NAND, which is their OR; off-set cubes become NORs under a
    // NOR, which is the complement of their OR. Both realize F.
    h = built_gate(from_off ? kNor : kNand);
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) connect_2gate(*it, h);
    cal_gate_output(h);
  }
  connect_2gate(h, g);
  new_disconnect_2gate(f, g);
}

int op_level(int T, int m) {
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (g->L1 < 5 || g->C1 != T || g->C0 != T) continue;
    Gate* f = late_fanin(g);
    if (f == nullptr) continue;
    const Link* l = fanin_link(g, f);
    if (!l->spf) report_error("CSPF unk <op_level>");
    // A connection whose set is constant is redundant: there is nothing to rebuild it from, and
    // pruning, not this step, takes it away.
    if (l->spf->on.empty() || l->spf->off.empty()) continue;
    FuncPtr F = xpan_func(*l->spf, *l->spf);
    if (F->on.empty() || F->off.empty()) report_error("an redundant connection <proc_cur_level>");
    const size_t smaller = std::min(F->on.size(), F->off.size());
    // The rebuilt gate must be estimated to arrive before f does. After one replacement the search
    // returns at once, because the labels no longer describe the network.
    if (static_cast<int>(smaller) <= m && cover_cost(*F) < f->C1) {
      replace_connection(f, g, *F);
      return 1;
    }
  }
  return 0;
}

int crossing(int T) {
  int count = 0;
  for (int i = 0; i < GL.nactive; ++i) {
    const Gate* g = active(i);
    // Keeps gates with a slack below 5 that have arrived by T: C1 = 50 passes with C0 = 54 but not
    // with 55. A gate without fan-outs counts as lying on the boundary.
    if (g->C1 + 5 <= g->C0 || g->C1 > T) continue;
    bool beyond = true;
    for (const Link& out : g->fanout) beyond = beyond && out.gate->C1 > T;
    if (beyond) ++count;
  }
  return count;
}

int next_critical_below(int T) {
  int best = 0;
  for (int i = 0; i < GL.nactive; ++i) {
    const Gate* g = active(i);
    if (g->C1 == g->C0 && g->C1 < T) best = std::max(best, g->C1);
  }
  return best;
}

int cut_one_conn() {
  if (GL.trace > 2) report_time("#enter cut_one_conn");
  label_gate_level();
  int d = label_fout_level();
  fffward();
  std::vector<Gate*> K;
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->C1 == active(i)->C0 && active(i)->C1 >= 41) K.push_back(active(i));
  // Latest gates come first; the stable sort keeps list order among equals, so the gate chosen is
  // reproducible.
  std::stable_sort(K.begin(), K.end(), [](const Gate* a, const Gate* b) { return a->C0 > b->C0; });
  if (GL.trace > 1) std::printf("#It is %d bef <cut_one_conn>\n", d);
  int replaced = 0;
  for (Gate* g : K) {
    if (delay_steps.sub_cut_conn == nullptr) break;
    Gate* f = nullptr;
    for (const Link& l : g->fanin)
      if (f == nullptr || l.gate->C1 > f->C1) f = l.gate;
    if (f == nullptr) continue;
    if (Gate* h = delay_steps.sub_cut_conn(f, g)) {
      connect_2gate(h, g);
      new_disconnect_2gate(f, g);
      clean_network();
      replaced = 1;
      break;
    }
  }
  label_gate_level();
  d = label_fout_level();
  if (GL.trace > 1) std::printf("#It is %d after <cut_one_conn>\n", d);
  if (GL.trace > 2) report_time("#leave cut_one_conn");
  return replaced;
}

// SGS with delay constraints; until the transductions supply it, the connection sets that the
// restructuring reads come from a fresh CSPF.
void sgs_step() {
  // Whichever branch runs must leave a function on the fan-in links, since op_level ends the
  // program when the link it picks has none.
  if (delay_steps.sgs != nullptr) {
    delay_steps.sgs(1, 1);
    return;
  }
  forward();
  cal_cspf();
}

}  // namespace

int fout_gate_delay(const Gate* g) {
  const int fixed = g->type == kXor || g->type == kXnr ? 9 : 1;
  return 2 * static_cast<int>(g->fanin.size()) + 3 * static_cast<int>(g->fanout.size()) + fixed;
}

int label_fout_level() {
  for (Gate* x : GL.igates) x->C1 = 0;
  for (int i = 0; i < GL.nactive; ++i) active(i)->C1 = 0;
  for (int i = 0; i < GL.nactive; ++i) arrival(active(i));
  int T = 0;
  for (const OutRec* r : GL.o)
    if (r->gate != nullptr) T = std::max(T, r->gate->C1);
  for (int i = 0; i < GL.nactive; ++i) active(i)->C0 = T;
  std::unordered_set<const Gate*> done;
  done.reserve(static_cast<size_t>(GL.nactive) * 2);
  for (int i = 0; i < GL.nactive; ++i) required(active(i), T, done);
  // T leaves out the inverter of an inverted output, so the latest output gate still has zero
  // slack; the returned delay includes it and can exceed T by up to 6.
  int delay = 0;
  for (const OutRec* r : GL.o)
    if (r->gate != nullptr) delay = std::max(delay, r->gate->C1 + (r->flag == 0 ? kInvertedCost : 0));
  return delay;
}

void time_gaterp(int n) {
  if (n <= 0) return;
  int r = 0, changed = 1;
  bool restructured = false;
  // Each restructuring lowers the estimate of one late connection; the bound only guards against
  // replacements that undo each other.
  int budget = 64 * (GL.nactive + 16);
  while (changed == 1 && r < n && budget-- > 0) {
    clean_network();
    if (GL.trace > 2) report_cost("#current network", "");
    // The pass after a restructuring skips the transductions and does not count as a round. It
    // leaves changed at 1, so when it finds nothing more a full round still follows; the loop ends
    // when such a round changes nothing.
    if (!restructured) {
      changed = 0;
      if (r > 0 && cut_one_conn()) changed = 1;
      sgs_step();
      if (GL.quick != 1 && delay_steps.lvl_discon != nullptr) {
        delay_steps.lvl_discon();
        sgs_step();
      }
      if (GL.trace > 1) report_cost("#delay_opt", "");
      ++r;
    }
    label_gate_level();
    const int d = label_fout_level();
    if (GL.quick == 1 && r > 2) break;
    if (GL.trace > 1) std::printf("#Current LEVEL*FANOUT is %d\n", d);
    restructured = false;
    // Tries the smallest covers first, then the times crossed by the fewest near-critical gates,
    // then the latest times. next_critical_below returns 0 when no critical gate is left, which
    // ends the inner loop.
    for (int m = 1; m <= n && !restructured; ++m)
      for (int k = 1; k <= 3 && !restructured; ++k)
        for (int T = d; T >= 40;) {
          if (crossing(T) == k && op_level(T, m)) {
            restructured = true;
            changed = 1;
            break;
          }
          T = next_critical_below(T);
        }
  }
}

}  // namespace velquor::lorin
