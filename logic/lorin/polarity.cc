/*
 * Chooses where the network uses gates plain and where inverted, so that few inverters remain. A
 * link or output with flag 0 takes its source inverted, and De Morgan rewrites move these
 * inversions while the outputs keep their functions. inv_alloca settles gates by the polarity
 * their settled neighbours ask for, proc_ex_gate moves inversions into XOR types, proc_large_gate
 * splits wide gates into trees, and quick_del_inv tries flips and keeps those that pay. They share
 * flags, marks and levels, and the levels must be labelled again after a change before they are
 * compared.
 */
#include "logic/lorin/polarity.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "logic/lorin/delay.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/levels.h"
#include "logic/lorin/network.h"
#include "logic/lorin/techmap.h"

namespace velquor::lorin {
namespace {

// Polarity status in `mark` while inv_alloca runs.
constexpr int32_t kUndecided = 0, kPostponed = 1, kDecided = 2;

int32_t toggled(int32_t flag) { return flag ? 0 : 1; }

// A member of a cell: a fan-in gate of its root with the root's cell number.
bool member_of(const Gate* f, const Gate* root) {
  return !f->is_input() && f->id == root->id;
}

// A gate whose first fan-out gate carries its cell number.
bool is_member(const Gate* g) {
  return !g->fanout.empty() && g->fanout[0].gate->id == g->id;
}

// The result is two bits: 1 when something takes g plain and 2 when something takes it inverted,
// so 3 is a conflict and 0 means no demand yet. Outputs count at once, fan-out gates only when
// decided, because the flags of the others may still change.
int output_demand(const Gate* g) {
  if (g->is_input()) return 0;
  int d = 0;
  for (const OutRec* r : GL.o)
    if (r->gate == g) d |= r->flag == 1 ? 1 : 2;
  for (const Link& out : g->fanout) {
    const Gate* s = out.gate;
    if (s->mark != kDecided) continue;
    for (const Link& l : s->fanin)
      if (l.gate == g) d |= l.flag == 1 ? 1 : 2;
  }
  return d;
}

// Tells whether the link fits its source: 1 when the settled uses want the polarity the link has
// now, 2 when they want the opposite, 0 when the source has no demand or a mixed one.
int link_demand(const Link& l) {
  const int d = output_demand(l.gate);
  const bool plain = l.flag == 1;
  if ((d == 1 && plain) || (d == 2 && !plain)) return 1;
  if ((d == 1 && !plain) || (d == 2 && plain)) return 2;
  return 0;
}

// Joins the wishes of the links that enter the cell, looking through members to their own inputs.
// 1 means the inputs fit as they are, 2 that they should toggle, and 3 that they disagree.
int input_demand(const Gate* g) {
  int d = 0;
  for (const Link& l : g->fanin) {
    const Gate* f = l.gate;
    if (f->is_input()) continue;
    if (!member_of(f, g)) {
      d |= link_demand(l);
      continue;
    }
    for (const Link& m : f->fanin)
      if (!m.gate->is_input()) d |= link_demand(m);
  }
  return d;
}

std::vector<Gate*> members(const Gate* g) {
  std::vector<Gate*> v;
  for (const Link& l : g->fanin)
    if (member_of(l.gate, g)) v.push_back(l.gate);
  return v;
}

// De Morgan with the output kept.
void flip_inputs(Gate* g) {
  // The table is indexed by type and relies on AND, OR, NAND and NOR having the values 1 to 4 in
  // that order. AND(a, b) becomes NOR(a', b').
  static const int32_t kTo[] = {kExt, kNor, kNand, kOr, kAnd};
  if (g->type >= kAnd && g->type <= kNor) g->type = kTo[g->type];
  const int32_t member_type = g->type == kNor || g->type == kOr ? kAnd : kOr;
  for (Link& l : g->fanin) {
    Gate* f = l.gate;
    if (member_of(f, g)) {
      // Toggling a member's inputs and swapping AND with OR inverts its output, as the root's new
      // type expects, so the link between them keeps its flag.
      for (Link& m : f->fanin) m.flag = toggled(m.flag);
      f->type = member_type;
      f->mark = kDecided;
    } else {
      l.flag = toggled(l.flag);
    }
  }
  g->mark = kDecided;
}

// The output inverted; every use takes the other polarity.
void flip_output(Gate* g) {
  static const int32_t kTo[] = {kExt, kNand, kNor, kAnd, kOr};
  if (g->type >= kAnd && g->type <= kNor) g->type = kTo[g->type];
  for (Gate* m : members(g)) m->mark = kDecided;
  for (const Link& out : g->fanout)
    for (Link& l : out.gate->fanin)
      if (l.gate == g) l.flag = toggled(l.flag);
  for (OutRec* r : GL.o)
    if (r->gate == g) r->flag = toggled(r->flag);
  g->mark = kDecided;
}

bool flippable(const Gate* g) { return !is_xor_xnr(g) && g->fanin.size() < 5; }

// Undecided gates go by the highest L0. A postponed gate is offered again once its output or its
// inputs show a clear demand, but it replaces the candidate only with a higher L0. decide always
// settles such a gate, so each call in inv_alloca makes progress.
Gate* next_gate() {
  Gate* c = nullptr;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (g->mark == kUndecided && (c == nullptr || g->L0 > c->L0)) c = g;
  }
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < GL.nactive; ++i) {
      Gate* g = active(i);
      if (g->mark == kDecided || !flippable(g) || is_member(g)) continue;
      const int d = pass == 0 ? output_demand(g) : input_demand(g);
      if ((d == 1 || d == 2) && (c == nullptr || g->L0 > c->L0)) c = g;
    }
  return c;
}

// The output goes before the inputs. A plain demand keeps the output and toggles the inputs, an
// inverted one inverts the output; either way an AND or OR ends as a NAND or NOR. Without a clear
// demand on either side the whole cell is postponed.
void decide(Gate* g) {
  const int od = output_demand(g);
  if (od == 1) return flip_inputs(g);
  if (od == 2) return flip_output(g);
  const int id = input_demand(g);
  if (id == 1) return is_and_or(g) ? flip_output(g) : flip_inputs(g);
  if (id == 2) return is_and_or(g) ? flip_inputs(g) : flip_output(g);
  g->mark = kPostponed;
  for (Gate* m : members(g)) m->mark = kPostponed;
}

// A gate wanted in both polarities needs an inverter whichever way it is flipped, so a network
// input breaks the tie. The mark of the input gates is scratch here: 1 means that a decided gate
// already takes the input inverted. The first input without that mark picks the flip after which
// it is taken plain.
bool resolve_conflicts() {
  bool changed = false;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (g->mark != kPostponed || is_xor_xnr(g) || g->fanin.size() > 4) continue;
    if (output_demand(g) != 3) continue;
    for (Gate* x : GL.igates) x->mark = 0;
    for (int k = 0; k < GL.nactive; ++k) {
      const Gate* d = active(k);
      if (d->mark != kDecided) continue;
      for (const Link& l : d->fanin)
        if (l.flag == 0 && l.gate->is_input()) l.gate->mark = 1;
    }
    const Link* free_input = nullptr;
    for (const Link& l : g->fanin)
      if (l.gate->is_input() && l.gate->mark == 0) {
        free_input = &l;
        break;
      }
    if (free_input == nullptr || g->fanout.empty()) continue;
    Gate* s = g->fanout[0].gate;
    const bool same_cell = s->id == g->id;
    if (free_input->flag == 0) flip_inputs(same_cell ? s : g);
    else flip_output(same_cell ? s : g);
    changed = true;
  }
  for (Gate* x : GL.igates) x->mark = 0;
  return changed;
}

bool force_decision() {
  Gate* c = nullptr;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (g->mark != kPostponed || !flippable(g)) continue;
    // A higher L1 replaces the candidate, but a gate whose L1 equals its L0 gives way only to
    // another such gate: 4/4 stays against 6/5 and yields to 6/6.
    if (c == nullptr) c = g;
    else if (g->L1 > c->L1 && (g->L1 == g->L0 || c->L1 != c->L0)) c = g;
  }
  if (c == nullptr) return false;
  Gate* best = nullptr;
  for (const Link& out : c->fanout)
    if (out.gate->mark == kDecided && (best == nullptr || out.gate->L0 < best->L0)) best = out.gate;
  if (best == nullptr) {
    flip_inputs(c);
  } else {
    const Link* l = fanin_link(best, c);
    if (l->flag == 0) flip_output(c);
    else flip_inputs(c);
  }
  return true;
}

// Every change a flip makes, so that it can be undone exactly.
struct Journal {
  // Words are restored newest first because one word can be set twice: 1 to 0 and back to 1 stores
  // 1, then 0, and only the reverse order ends at 1. The pointers reach into fan-in lists, so no
  // link may be added or removed before undo.
  std::vector<std::pair<int32_t*, int32_t>> words;
  void set(int32_t& w, int32_t v) {
    words.emplace_back(&w, w);
    w = v;
  }
  void undo() {
    for (auto it = words.rbegin(); it != words.rend(); ++it) *it->first = it->second;
    words.clear();
  }
};

int32_t other_xor(int32_t t) { return t == kXor ? kXnr : kXor; }

// A link whose source is an XOR/XNR used only here takes the inversion into the source's type.
void toggle_link(Journal& j, Link& l) {
  Gate* f = l.gate;
  if (is_xor_xnr(f) && f->posi != kExtPos && f->fanout.size() == 1) j.set(f->type, other_xor(f->type));
  else j.set(l.flag, toggled(l.flag));
}

// Bit 0 of mask flips the root and bit k the member group[k]; the functions at the outputs stay
// the same. For a NAND root with an AND member, mask 3 gives a NOR with an OR member, mask 1 a NOR
// with a NAND member, and mask 2 a NAND with a NOR member. A flipped root also inverts its output,
// so its users are switched over as well.
void flip_mask(Journal& j, Gate* g, const std::vector<Gate*>& group, unsigned mask) {
  if (g->type != kNand && g->type != kNor) report_error("Unknow gate type <quick_del_invter>\n");
  const bool root = mask & 1u;
  for (size_t k = 1; k < group.size(); ++k) {
    Gate* m = group[k];
    if (mask & (1u << k)) {
      if (root) j.set(m->type, m->type == kAnd ? kOr : kAnd);
      else j.set(m->type, m->type == kAnd ? kNor : kNand);
      for (Link& l : m->fanin) toggle_link(j, l);
    } else if (root) {
      j.set(m->type, m->type == kAnd ? kNand : kNor);
    }
  }
  if (!root) return;
  for (Link& l : g->fanin) {
    bool in_group = false;
    for (size_t k = 1; k < group.size(); ++k) in_group = in_group || group[k] == l.gate;
    if (!in_group) toggle_link(j, l);
  }
  j.set(g->type, g->type == kNand ? kNor : kNand);
  for (OutRec* r : GL.o)
    if (r->gate == g) j.set(r->flag, toggled(r->flag));
  for (const Link& out : g->fanout) {
    Gate* s = out.gate;
    if (is_xor_xnr(s)) {
      j.set(s->type, other_xor(s->type));
      continue;
    }
    for (Link& l : s->fanin)
      if (l.gate == g) j.set(l.flag, toggled(l.flag));
  }
}

std::vector<Gate*> flip_group(Gate* g) {
  std::vector<Gate*> group{g};
  for (const Link& l : g->fanin)
    if (!l.gate->is_input() && is_and_or(l.gate)) group.push_back(l.gate);
  return group;
}

void critical_flips() {
  // Every flip makes one use plain; the bound only guards against flips that undo each other.
  for (int round = 0; round <= GL.nactive; ++round) {
    label_fout_level();
    Gate* g = nullptr;
    for (int i = 0; i < GL.nactive && g == nullptr; ++i) {
      Gate* c = active(i);
      if ((c->type != kNand && c->type != kNor) || c->C1 != c->C0) continue;
      if (c->posi == kExtPos) {
        for (const OutRec* r : GL.o)
          if (r->gate == c) {
            if (r->flag == 0) g = c;
            break;
          }
        continue;
      }
      Gate* low = nullptr;
      for (const Link& out : c->fanout)
        if (low == nullptr || out.gate->C0 < low->C0) low = out.gate;
      if (low != nullptr && fanin_link(low, c)->flag == 0) g = c;
    }
    if (g == nullptr) return;
    const std::vector<Gate*> group = flip_group(g);
    Journal j;
    flip_mask(j, g, group, (1u << group.size()) - 1);
  }
}

void trace_inverters() {
  if (GL.trace <= 1) return;
  std::printf("#Delay:Total invs is %d,", inverter_count());
  std::printf("and OUT*LEVEL is %d\n", label_fout_level());
}

}  // namespace

int inverter_count() {
  // The set counts a source once however often it is taken inverted, since all those uses can
  // share one inverter.
  std::unordered_set<const Gate*> used;
  for (const OutRec* r : GL.o)
    if (r->gate != nullptr && r->flag == 0) used.insert(r->gate);
  for (int i = 0; i < GL.nactive; ++i)
    for (const Link& l : active(i)->fanin)
      if (l.flag == 0) used.insert(l.gate);
  return static_cast<int>(used.size());
}

void inv_alloca() {
  label_gate_level();
  for (int i = 0; i < GL.nactive; ++i) active(i)->mark = kUndecided;
  for (;;) {
    for (int i = 0; i < GL.nactive; ++i) {
      Gate* g = active(i);
      // Postponed gates start over in each round, since a flip made at the end of the last one may
      // have given them a clear demand.
      if (g->mark != kDecided) g->mark = kUndecided;
      if (g->mark != kDecided && (is_xor_xnr(g) || g->fanin.size() > 4)) g->mark = kPostponed;
    }
    while (Gate* g = next_gate()) decide(g);
    if (!resolve_conflicts() && !force_decision()) break;
  }
}

void proc_ex_gate() {
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (!is_xor_xnr(g)) continue;
    for (Link& l : g->fanin)
      if (l.flag == 0) {
        // Each inverted input swaps XOR and XNR once, so two of them cancel: XOR(a', b') equals
        // XOR(a, b).
        g->type = other_xor(g->type);
        l.flag = 1;
      }
  }
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (!is_xor_xnr(g) || output_demand(g) != 2) continue;
    g->type = other_xor(g->type);
    for (OutRec* r : GL.o)
      if (r->gate == g) r->flag = 1;
    for (const Link& out : g->fanout) {
      Gate* s = out.gate;
      if (is_xor_xnr(s)) {
        s->type = other_xor(s->type);
        continue;
      }
      for (Link& l : s->fanin)
        if (l.gate == g) l.flag = toggled(l.flag);
    }
  }
}

namespace {

// While x has five or more inputs, the four with the lowest level from the inputs move into a
// new gate of x's type that feeds y.
void split_towards(Gate* x, Gate* y) {
  while (x->fanin.size() >= 5) {
    // The function holds because x and y have opposite types: NOR(NAND(a..h)) equals
    // NOR(NAND(a..d), NAND(e..h)). Nine inputs leave one on x and put two new gates on y.
    Gate* w = new_map_gate(x->type);
    for (int k = 0; k < 4; ++k) {
      Gate* low = nullptr;
      for (const Link& l : x->fanin)
        if (low == nullptr || l.gate->L1 < low->L1) low = l.gate;
      move_input(low, x, w);
    }
    connect_with(w, y, 1);
  }
}

void free_if_empty(Gate*& t) {
  if (t != nullptr && t->fanin.empty()) {
    new_delete_gate(t);
    t = nullptr;
  }
}

void large_gate_tree(Gate* g) {
  int d = 0;
  for (const OutRec* r : GL.o)
    if (r->gate == g) d |= r->flag == 1 ? 1 : 2;
  for (const Link& out : g->fanout)
    for (const Link& l : out.gate->fanin)
      if (l.gate == g) d |= l.flag == 1 ? 1 : 2;
  if (d == 2) {
    for (OutRec* r : GL.o)
      if (r->gate == g) r->flag = 1;
    for (const Link& out : g->fanout)
      for (Link& l : out.gate->fanin)
        if (l.gate == g) l.flag = 1;
  }
  const bool is_and = g->type == kAnd;
  g->type = d == 2 ? (is_and ? kNand : kNor) : (is_and ? kNor : kNand);
  Gate* t1 = new_map_gate(g->type == kNand ? kNor : kNand);
  Gate* t2 = new_map_gate(g->type);
  std::vector<std::pair<Gate*, bool>> inputs;
  for (const Link& l : g->fanin) inputs.emplace_back(l.gate, l.flag == 1);
  for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
    unlink_2gate(it->first, g);
    // The polarity of an input picks its helper gate, and its link becomes plain. An AND that has
    // a plain use turns into a NOR: a plain input a goes through the NAND t1, as NOR(NAND(a)) is
    // a, and an inverted input b through the NOR t2 ahead of t1, which yields b'. When d is 2 the
    // two helpers swap roles.
    connect_with(it->first, it->second == (d != 2) ? t1 : t2, 1);
  }
  connect_with(t2, t1, 1);
  connect_with(t1, g, 1);
  label_gate_level();
  split_towards(t2, t1);
  label_gate_level();
  t2->L0 = t1->L0;
  split_towards(t1, g);
  label_gate_level();
  // t2 has g's type and sits two inverting levels away, so its inputs can enter g directly while g
  // has room.
  while (g->fanin.size() <= 3 && !t2->fanin.empty()) {
    Gate* high = nullptr;
    for (const Link& l : t2->fanin)
      if (high == nullptr || l.gate->L0 > high->L0) high = l.gate;
    move_input(high, t2, g);
  }
  free_if_empty(t2);
  free_if_empty(t1);
  // Two single-input inverting gates in a row cancel, so the signal enters g plain.
  if (t1 != nullptr && t2 != nullptr && t1->fanin.size() == 1 && t2->fanin.size() == 1 &&
      t1->fanin[0].gate == t2) {
    connect_with(t2->fanin[0].gate, g, 1);
    new_delete_gate(t2);
    new_delete_gate(t1);
    return;
  }
  if (t1 != nullptr && t1->fanin.size() == 1) {
    connect_with(t1->fanin[0].gate, g, 0);
    new_delete_gate(t1);
    t1 = nullptr;
  }
  if (t2 != nullptr && t2->fanin.size() == 1 && !t2->fanout.empty()) {
    // split_towards may have moved t2 from t1 to a new gate, so its user is looked up.
    Gate* user = t2->fanout[0].gate;
    connect_with(t2->fanin[0].gate, user, 0);
    new_delete_gate(t2);
  }
}

}  // namespace

void proc_large_gate() {
  // One tree takes up to sixteen inputs a level below its root; a wider gate leaves a root that
  // is still too wide, now a NAND or NOR, and that root goes round again.
  for (bool wide = true; wide;) {
    wide = false;
    std::vector<Gate*> large;
    for (int i = 0; i < GL.nactive; ++i) {
      Gate* g = active(i);
      if (g->fanin.size() < 5) continue;
      // A NAND or NOR is its AND or OR with every use inverted.
      if (g->type == kNand || g->type == kNor) {
        g->type = g->type == kNand ? kAnd : kOr;
        for (OutRec* r : GL.o)
          if (r->gate == g) r->flag ^= 1;
        for (const Link& out : g->fanout)
          for (Link& l : out.gate->fanin)
            if (l.gate == g) l.flag ^= 1;
      }
      if (is_and_or(g)) large.push_back(g);
    }
    for (Gate* g : large) {
      const size_t before = g->fanin.size();
      large_gate_tree(g);
      // A root goes round again only if it became narrower, which bounds the number of rounds.
      wide = wide || (g->fanin.size() >= 5 && g->fanin.size() < before);
    }
  }
}

void quick_del_inv() {
  trace_inverters();
  if (GL.cpb_mode == 4 && label_fout_level() > 99) critical_flips();
  // Each applied flip lowers the inverter count, or keeps it and lowers the delay, so the loop
  // ends. After a change the scan starts again from the first gate.
  for (bool changed = true; changed;) {
    changed = false;
    int delay = label_fout_level();
    const int invs = inverter_count();
    for (int i = 0; i < GL.nactive && !changed; ++i) {
      Gate* g = active(i);
      if (g->type != kNand && g->type != kNor) continue;
      const std::vector<Gate*> group = flip_group(g);
      unsigned best = 0;
      int bD = 0, bI = 0;
      Journal j;
      for (unsigned mask = (1u << group.size()) - 1; mask >= 1; --mask) {
        flip_mask(j, g, group, mask);
        const int dD = label_fout_level() - delay;
        const int dI = inverter_count() - invs;
        j.undo();
        // Changes are compared with the best so far, which starts as no change at all: -1 delay
        // with 0 inverters is taken, and -1 with -1 then replaces it. With cpb_mode 0 a longer
        // delay is accepted too if it saves inverters.
        if ((dD < bD && dI <= bI) || (dD == bD && dI < bI) ||
            (GL.cpb_mode == 0 && dD > bD && dI < bI)) {
          best = mask, bD = dD, bI = dI;
        }
      }
      if (best != 0) {
        flip_mask(j, g, group, best);
        delay = label_fout_level();
        changed = true;
      }
    }
  }
  trace_inverters();
}

}  // namespace velquor::lorin
