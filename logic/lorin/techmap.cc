/*
 * Groups an AND/OR network into complex cells. newlastfact drives the sequence: factoring and
 * polarity steps, XOR extraction, grouping, then closing polarity steps. Grouping communicates
 * through each gate's `mark`: 0 is free, -1 failed as a root in the current pass, and a positive
 * value is a cell number drawn from the shared counter, the same for a root and its members.
 * group_gate is separate and expects NAND and NOR gates as the roots.
 */
#include "logic/lorin/techmap.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "logic/lorin/edit.h"
#include "logic/lorin/factor.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/levels.h"
#include "logic/lorin/polarity.h"

namespace velquor::lorin {

void move_input(Gate* src, Gate* from, Gate* to) {
  const Link* l = fanin_link(from, src);
  const int32_t flag = l != nullptr ? l->flag : 1;
  unlink_2gate(src, from);
  connect_with(src, to, flag);
}

Gate* new_map_gate(int32_t type) {
  Gate* g = activate_free_gate(type);
  g->mark = 0;
  g->group = 0;
  g->posi = kInt;
  return g;
}

bool internal_G(const Gate* g) {
  return !g->is_input() && g->posi != kExtPos && g->fanout.size() == 1;
}

namespace {

// Same type with an inverted link, or the other type with a plain one.
bool proper(const Gate* user, const Gate* src, int32_t flag) {
  return user->type == src->type ? flag == 0 : flag == 1;
}

bool two_input_and_or(const Gate* a) {
  return !a->is_input() && is_and_or(a) && a->fanin.size() == 2;
}

// An XOR pair under g: two fan-ins a and b of two inputs each that see the same two signals,
// b in the other polarity of both. Replaces them and answers true.
bool xor_pair_under(Gate* g) {
  for (Gate* x : GL.igates) x->mark = 0;
  for (int i = 0; i < GL.nactive; ++i) active(i)->mark = 0;
  for (size_t i = 0; i < g->fanin.size(); ++i) {
    const Link& l1 = g->fanin[i];
    Gate* a = l1.gate;
    if (!two_input_and_or(a) || !proper(g, a, l1.flag)) continue;
    // Mark 1 is a signal that is plain once any inversion on a's link to g is pushed onto a's
    // inputs, and mark 2 is an inverted one.
    for (const Link& la : a->fanin) la.gate->mark = la.flag == l1.flag ? 1 : 2;
    for (size_t j = i + 1; j < g->fanin.size(); ++j) {
      const Link& l2 = g->fanin[j];
      Gate* b = l2.gate;
      if (b == a || !two_input_and_or(b) || !proper(g, b, l2.flag)) continue;
      int count = 0;
      for (const Link& lb : b->fanin)
        if ((lb.flag == l2.flag && lb.gate->mark == 2) || (lb.flag != l2.flag && lb.gate->mark == 1))
          ++count;
      if (count != 2) continue;
      Gate* first = a->fanin[0].gate;
      Gate* second = a->fanin[1].gate;
      const bool equal = a->fanin[0].flag == a->fanin[1].flag;
      // For g = OR over AND(p, q') and AND(p', q) the flags of a differ and the result is XOR;
      // AND(p, q) with AND(p', q') has equal flags and gives XNR. With an AND as g the two answers
      // swap.
      const int32_t type = (g->type == kOr) == equal ? kXnr : kXor;
      new_disconnect_2gate(a, g);
      new_disconnect_2gate(b, g);
      Gate* x = g;
      // If the pair was all that g had, g itself becomes the XOR and keeps its users; otherwise a
      // new gate takes the pair's place.
      if (!g->fanin.empty()) {
        x = new_map_gate(type);
        connect_with(x, g, 1);
      }
      x->type = type;
      connect_with(second, x, 1);
      connect_with(first, x, 1);
      return true;
    }
    for (const Link& la : a->fanin) la.gate->mark = 0;
  }
  return false;
}

int counter = 0;

// Classification of g's fan-ins as member candidates by size.
struct Candidates {
  std::vector<Gate*> a2, a3, a4;
};

// Gates of four or more inputs share a4, since the rules split them all. The scan stops once a
// list is full, so the counts cover only the fan-ins seen up to there.
Candidates classify(Gate* g) {
  Candidates c;
  for (const Link& l : g->fanin) {
    Gate* f = l.gate;
    if (f->mark != 0 || !internal_G(f) || is_xor_xnr(f)) continue;
    if (f->fanin.size() < 2 || !proper(g, f, l.flag)) {
      print_gate(f, "11");
      print_gate(g, "11");
      report_error("I don't know this situation");
    }
    const size_t k = f->fanin.size();
    (k == 2 ? c.a2 : k == 3 ? c.a3 : c.a4).push_back(f);
    if (c.a2.size() == 3 || c.a3.size() == 2 || c.a4.size() == 2) break;
  }
  return c;
}

// Moves inputs of member m into a new gate of m's type until m keeps s - 1 of them and the new
// gate as its s-th.
void split_member(Gate* m, size_t s) {
  // A member of four inputs gives three to x and keeps one when s = 2, or gives two and keeps two
  // when s = 3. x has m's type and a plain link, so by associativity m's function is unchanged.
  Gate* x = new_map_gate(m->type);
  while (m->fanin.size() >= s) {
    Gate* pick = nullptr;
    // x stays unmarked and can still root a cell, while m is about to be marked. Gates that could
    // become members therefore go first, then the shared two-input gates that duplicate_shared
    // looks for.
    for (const Link& l : m->fanin)
      if (internal_G(l.gate)) { pick = l.gate; break; }
    if (pick == nullptr)
      for (const Link& l : m->fanin) {
        const Gate* f = l.gate;
        if (!f->is_input() && f->posi != kExtPos && f->fanin.size() == 2 && f->fanout.size() == 2) {
          pick = l.gate;
          break;
        }
      }
    if (pick == nullptr) pick = m->fanin.front().gate;
    move_input(pick, m, x);
  }
  connect_with(x, m, 1);
}

// Prefers signals that cannot be members, so that single-fan-out gates stay with g, which is still
// free to use them in a later cell.
void fill_root(Gate* h, Gate* g, size_t r) {
  while (h->fanin.size() < r) {
    if (g->fanin.empty()) report_error("Not enough inputs\n");
    Gate* pick = nullptr;
    for (const Link& l : g->fanin)
      if (!internal_G(l.gate) && !is_xor_xnr(l.gate)) { pick = l.gate; break; }
    if (pick == nullptr) pick = g->fanin.front().gate;
    move_input(pick, g, h);
  }
}

// s is the largest member size and r the root's input count. With exactly r inputs g is the root;
// otherwise a new root h takes r of them and feeds g, which keeps mark 0 for another try. From
// five inputs and r = 3, g is left with two and h.
void build_cell(Gate* g, const std::vector<Gate*>& members, size_t s, size_t r) {
  const int cell = ++counter;
  for (Gate* m : members) {
    // A member of g's type sits on an inverted link, and NOT AND(a, b) equals OR(a', b'): its
    // inputs flip, its type changes and the link becomes plain.
    if (m->type == g->type)
      for (Link& l : m->fanin) l.flag = l.flag ? 0 : 1;
    m->type = g->type == kAnd ? kOr : kAnd;
    if (m->fanin.size() > s) split_member(m, s);
    m->mark = cell;
    fanin_link(g, m)->flag = 1;
  }
  if (g->fanin.size() == r) {
    g->mark = cell;
    return;
  }
  Gate* h = new_map_gate(g->type);
  for (Gate* m : members) move_input(m, g, h);
  if (h->fanin.size() != r) fill_root(h, g, r);
  connect_with(h, g, 1);
  h->mark = cell;
}

// Rules stand in order of preference and `pass` limits how far down the table goes. Fan-ins of
// two, two and three inputs match the third rule first: a three-input root over two-input members,
// with the three-input one split.
bool try_root(Gate* g, int pass) {
  const Candidates c = classify(g);
  const size_t n2 = c.a2.size(), n3 = c.a3.size(), n4 = c.a4.size();
  const size_t fanin = g->fanin.size();
  struct Rule {
    bool holds;
    int min_pass;
    std::vector<Gate*> members;
    size_t largest, root;
  };
  // The whole table is built before a rule is chosen, so rules that do not hold ask for absent
  // members too; those slots are null and stay unread.
  auto at = [](const std::vector<Gate*>& v, size_t i) { return i < v.size() ? v[i] : nullptr; };
  const Rule rules[] = {
      {n2 == 3, 1, {at(c.a2, 0), at(c.a2, 1), at(c.a2, 2)}, 2, 3},
      {n3 == 2, 2, {at(c.a3, 0), at(c.a3, 1)}, 3, 2},
      {n2 == 2 && n3 >= 1, 3, {at(c.a2, 0), at(c.a2, 1), at(c.a3, 0)}, 2, 3},
      {n2 == 2 && n4 >= 1, 4, {at(c.a2, 0), at(c.a2, 1), at(c.a4, 0)}, 2, 3},
      {n2 == 1 && n3 >= 1, 5, {at(c.a2, 0), at(c.a3, 0)}, 3, 2},
      {n2 == 2 && fanin >= 3, 6, {at(c.a2, 0), at(c.a2, 1)}, 2, 3},
      {n2 == 2 && fanin == 2, 6, {at(c.a2, 0), at(c.a2, 1)}, 2, 2},
      {n3 == 1 && n4 >= 1, 7, {at(c.a3, 0), at(c.a4, 0)}, 3, 2},
      {n2 == 1 && n4 == 2, 8, {at(c.a2, 0), at(c.a4, 0), at(c.a4, 1)}, 2, 3},
      {n2 == 1 && n4 == 1, 8, {at(c.a2, 0), at(c.a4, 0)}, 3, 2},
      {n4 == 2, 9, {at(c.a4, 0), at(c.a4, 1)}, 3, 2},
      {n3 == 1, 10, {at(c.a3, 0)}, 3, 2},
      {n4 == 1, 11, {at(c.a4, 0)}, 3, 2},
      {n2 == 1 && fanin == 2, 12, {at(c.a2, 0)}, 2, 2},
      {n2 == 1, 12, {at(c.a2, 0)}, 2, 3},
  };
  for (const Rule& rule : rules)
    if (rule.holds && rule.min_pass <= pass) {
      build_cell(g, rule.members, rule.largest, rule.root);
      return true;
    }
  g->mark = -1;
  return false;
}

// Roots are tried from the latest level down, within it from the highest level from the inputs
// down, in list order; after every cell the levels are labelled afresh.
void grouping_pass(int pass) {
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->mark == -1) active(i)->mark = 0;
  for (bool built = true; built;) {
    built = false;
    label_gate_level();
    std::vector<Gate*> order;
    for (int i = 0; i < GL.nactive; ++i)
      if (active(i)->mark == 0) order.push_back(active(i));
    std::stable_sort(order.begin(), order.end(), [](const Gate* a, const Gate* b) {
      return a->L0 != b->L0 ? a->L0 > b->L0 : a->L1 > b->L1;
    });
    for (Gate* g : order) {
      if (g->mark != 0 || g->L1 < 1) continue;
      if (try_root(g, pass)) {
        built = true;
        // The new cell changed links and levels, so the rest of `order` is out of date.
        break;
      }
    }
  }
}

bool internal_member(const Gate* g) {
  return g->mark > 0 && internal_G(g) && g->fanout[0].gate->mark == g->mark;
}

// Climbs from s to its cell's root and codes the cell by the root's input count and its members'
// sizes: a two-input root over a two-input and a three-input member gives 512. A free gate is
// coded by input count alone; 0 means no code.
int shape_code(Gate* s) {
  Gate* x = s;
  while (internal_member(x)) {
    x = x->fanout[0].gate;
    if (x->type == kXor) return 65536;
    if (x->type == kXnr) return 131072;
  }
  if (x->type == kXor) return 65536;
  if (x->type == kXnr) return 131072;
  const size_t k = x->fanin.size();
  if (x->mark == 0) return k == 1 ? 1 : k == 2 ? 2 : k == 3 ? 4 : k == 4 ? 8 : 0;
  int m2 = 0, m3 = 0;
  for (const Link& l : x->fanin)
    if (!l.gate->is_input() && l.gate->mark == x->mark) {
      if (l.gate->fanin.size() == 2) ++m2;
      if (l.gate->fanin.size() == 3) ++m3;
    }
  switch (k) {
    case 1: return 1;
    case 2:
      if (m3 == 2) return 1024;
      if (m3 == 1) return m2 == 1 ? 512 : 256;
      return m2 == 2 ? 32 : m2 == 1 ? 16 : 2;
    case 3: return m2 == 3 ? 16384 : m2 == 2 ? 8192 : m2 == 1 ? 4096 : 4;
    case 4: return 8;
    default: return 0;
  }
}

enum class Absorb { kNo, kFlatten, kMember };

// Accepts only growth into a shape that has a code. A new two-input member turns a root's 2 into
// 16, 4 into 4096, 16 into 32, 256 into 512 or 8192 into 16384; flattening turns 2 into 4, 4 into
// 8 or 16 into 4096. A member growing to three inputs turns 16 into 256, 32 into 512 or 512 into
// 1024.
Absorb how_absorb(Gate* s, Gate* g) {
  if (is_xor_xnr(s)) return Absorb::kNo;
  // A copy whose inputs s reads already would merge two literals of one signal.
  for (const Link& l : g->fanin)
    if (has_fanin_from(s, l.gate)) return Absorb::kNo;
  const bool is_proper = proper(s, g, fanin_link(s, g)->flag);
  const int code = shape_code(s);
  if (!internal_member(s)) {
    if (is_proper && (code == 2 || code == 4 || code == 16 || code == 256 || code == 8192))
      return Absorb::kMember;
    if (!is_proper && (code == 2 || code == 4 || code == 16)) return Absorb::kFlatten;
    return Absorb::kNo;
  }
  if (!is_proper && s->fanin.size() == 2 && (code == 16 || code == 32 || code == 512))
    return Absorb::kFlatten;
  return Absorb::kNo;
}

void absorb_copy(Gate* g, Gate* s, Absorb how) {
  ++counter;
  const bool same = g->type == s->type;
  new_disconnect_2gate(g, s);
  Gate* target = s;
  if (how == Absorb::kMember) {
    Gate* m = new_map_gate(s->type == kAnd ? kOr : kAnd);
    connect_with(m, s, 1);
    if (s->mark != 0) m->mark = s->mark;
    else m->mark = s->mark = counter;
    target = m;
  }
  // A member made from a gate of s's own type replaces an inverted link, so its inputs flip. When
  // flattening, the other type was the inverted one: NOT OR(a, b) gives a' and b' to an AND.
  const bool invert = how == Absorb::kMember ? same : !same;
  for (auto it = g->fanin.rbegin(); it != g->fanin.rend(); ++it)
    connect_with(it->gate, target, invert ? (it->flag ? 0 : 1) : it->flag);
}

// Copies a free two-input gate into both of its users so that it is no longer needed. Both must
// accept it, because after one refusal the gate would have to stay.
void duplicate_shared() {
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->mark == -1) active(i)->mark = 0;
  for (;;) {
    Gate* g = nullptr;
    Absorb h1 = Absorb::kNo, h2 = Absorb::kNo;
    for (int i = 0; i < GL.nactive && g == nullptr; ++i) {
      Gate* c = active(i);
      if (c->mark != 0 || c->posi == kExtPos || c->fanin.size() != 2 || c->fanout.size() != 2 ||
          is_xor_xnr(c))
        continue;
      h1 = how_absorb(c->fanout[0].gate, c);
      if (h1 == Absorb::kNo) continue;
      h2 = how_absorb(c->fanout[1].gate, c);
      if (h2 != Absorb::kNo) g = c;
    }
    if (g == nullptr) return;
    Gate* s1 = g->fanout[0].gate;
    Gate* s2 = g->fanout[1].gate;
    absorb_copy(g, s1, h1);
    absorb_copy(g, s2, h2);
    clean_network();
  }
}

void order_pair(Gate* root, size_t i, size_t j) {
  const Gate* a = root->fanin[i].gate;
  const Gate* b = root->fanin[j].gate;
  const bool am = !a->is_input() && is_and_or(a), bm = !b->is_input() && is_and_or(b);
  if ((!am && bm) || (am && bm && a->fanin.size() < b->fanin.size()))
    std::swap(root->fanin[i], root->fanin[j]);
}

// A member that feeds no root of the other kind gets an inverter behind it and becomes its NAND
// or NOR; the outputs it drove move to the inverter, which keeps the signal's polarity.
void repair_member(Gate* g) {
  Gate* n = new_map_gate(kNot);
  for (const Link& out : g->fanout)
    for (Link& l : out.gate->fanin)
      if (l.gate == g) l.gate = n;
  // The users move before g is linked to n; otherwise n would end up in its own fan-out list.
  n->fanout = std::move(g->fanout);
  g->fanout.clear();
  if (g->posi == kExtPos) {
    for (OutRec* r : GL.o)
      if (r->gate == g) r->gate = n;
    n->posi = kExtPos;
    g->posi = kInt;
  }
  connect_with(g, n, 1);
  g->type = g->type == kAnd ? kNand : kNor;
  n->outf = std::move(g->outf);
}

}  // namespace

void grab_EX_gate() {
  for (bool found = true; found;) {
    found = false;
    for (int i = 0; i < GL.nactive; ++i) {
      Gate* g = active(i);
      if (is_and_or(g) && xor_pair_under(g)) {
        clean_network();
        found = true;
        break;
      }
    }
  }
}

void techmap_lib2() {
  // Numbers start above the input ids because they end up in `id`. With three inputs and two XOR
  // gates, those get 3 and 4, and the first grouped cell gets 6.
  counter = GL.ninputs;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    g->mark = is_xor_xnr(g) ? counter++ : 0;
  }
  // Each pass admits more rules, so preferred shapes are taken across the network before weaker
  // ones use up their gates.
  grouping_pass(5);
  grouping_pass(9);
  grouping_pass(12);
  duplicate_shared();
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->mark == 0) active(i)->mark = ++counter;
  for (int i = 0; i < GL.nactive; ++i) active(i)->id = active(i)->mark;
}

void group_gate() {
  for (int i = 0; i < GL.nactive; ++i) active(i)->group = 0;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (!is_and_or(g)) continue;
    const bool is_and = g->type == kAnd;
    std::fflush(stdout);
    if (g->posi == kExtPos)
      std::fprintf(stderr, is_and ? "[Warning!] AND gate is an EXTERNAL <group_gate>\n"
                                  : "[Warning!] OR gate is an EXTERNAL <group_gate>\n");
    if (g->fanout.size() != 1)
      std::fprintf(stderr, is_and ? "[Warning!] AND gate has more outputs <group_gate>\n"
                                  : "[Warning!] OR gate has more outputs <group_gate>\n");
    // Only the first fan-out decides on a repair; the warnings above change nothing.
    if (!g->fanout.empty() && g->fanout[0].gate->type == (is_and ? kNor : kNand)) continue;
    std::fprintf(stderr, is_and ? "[Warning!] AND gate feed to a non-NOR<group_gate>\n"
                                : "[Warning!] OR gate feed to a non-NAND<group_gate>\n");
    print_gate(g, "11");
    if (!g->fanout.empty()) print_gate(g->fanout[0].gate, "11");
    repair_member(g);
  }
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (!is_and_or(g)) continue;
    g->group = 1;
    if (!g->fanout.empty()) g->fanout[0].gate->group = 1;
  }
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if ((g->type != kNand && g->type != kNor) || g->group != 1) continue;
    if (g->fanin.size() == 2) {
      order_pair(g, 0, 1);
    } else if (g->fanin.size() == 3) {
      // Three neighbour exchanges sort three links: signal, 2, 3 becomes 2, signal, 3, then 2, 3,
      // signal, then 3, 2, signal.
      order_pair(g, 0, 1);
      order_pair(g, 1, 2);
      order_pair(g, 0, 1);
    } else {
      report_error("Unprogramed case");
    }
  }
}

// XOR extraction must precede techmap_lib2, because grouping splits and retypes the two-input
// gates that the pair search needs to find.
void newlastfact() {
  if (GL.trace > 2) std::printf("#enter new technology mapping\n");
  clean_network();
  del_double_not();
  absorb_not();
  merge_fanout1();
  demorgan_gate();
  common_factor(4);
  common_factor(3);
  common_factor(2);
  merge_fanout1();
  grab_EX_gate();
  merge_fanout1();
  techmap_lib2();
  inv_alloca();
  proc_ex_gate();
  proc_large_gate();
  proc_ex_gate();
  quick_del_inv();
  restore_not();
}

}  // namespace velquor::lorin
