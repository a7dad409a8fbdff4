#include "logic/lorin/cleanup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/levels.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/network.h"
#include "logic/lorin/shell.h"

namespace velquor::lorin {
namespace {

void mark_reached(Gate* root) {
  std::vector<Gate*> stack{root};
  while (!stack.empty()) {
    Gate* g = stack.back();
    stack.pop_back();
    if (g->is_input() || g->type == kFree || g->dead == 0) continue;
    g->dead = 0;
    for (Link& l : g->fanin) stack.push_back(l.gate);
  }
}

void retarget_outputs(Gate* from, Gate* to) {
  if (from->posi != kExtPos) return;  // no output record names it
  note_change(from);
  note_change(to);
  if (move_outputs(from, to)) {
    to->posi = kExtPos;
    from->posi = kInt;
  }
}

// Hands every reader and every external output of `gone` to `by`, then deletes `gone`.
void replace_gate(Gate* gone, Gate* by) {
  std::vector<Gate*> users;
  for (Link& l : gone->fanout) users.push_back(l.gate);
  for (Gate* s : users) connect_2gate(by, s);
  retarget_outputs(gone, by);
  new_delete_gate(gone);
}

std::vector<Gate*> all_active() {
  return std::vector<Gate*>(GL.gates.begin(), GL.gates.begin() + GL.nactive);
}

bool is_constant(const Func* f) { return f->on.empty() || f->off.empty(); }

// A print of a function that equal functions share: the lowest and highest minterm (read as a
// number, bit i for input i) of its on-set and of its off-set, and its values on 64 fixed points.
// The lowest minterm of a cover is the lowest of its cubes' lowest minterms, so the print does
// not depend on how the cover is written. A complement's print is the swapped one.
struct Print {
  uint32_t on_low, on_high, off_low, off_high;
  uint64_t points;

  Print swapped() const { return Print{off_low, off_high, on_low, on_high, ~points}; }
  bool operator==(const Print& o) const {
    return on_low == o.on_low && on_high == o.on_high && off_low == o.off_low &&
           off_high == o.off_high && points == o.points;
  }
  bool operator<(const Print& o) const {
    return std::tie(on_low, on_high, off_low, off_high, points) <
           std::tie(o.on_low, o.on_high, o.off_low, o.off_high, o.points);
  }
};

struct PrintHash {
  size_t operator()(const Print& p) const {
    uint64_t h = p.points;
    for (uint32_t v : {p.on_low, p.on_high, p.off_low, p.off_high})
      h = (h ^ v) * 0x100000001B3u + (h >> 29);
    return static_cast<size_t>(h);
  }
};

void cover_bounds(const Cover& c, uint32_t& low, uint32_t& high) {
  const uint32_t inputs = GL.ninputs >= 32 ? kAllOnes : bit(GL.ninputs) - 1;
  low = kAllOnes;
  high = 0;
  for (const Cube& q : c) {
    if ((q.l0 & ~q.l1 & inputs) != 0) continue;  // an empty cube holds no minterm
    low = std::min(low, q.l0 & inputs);
    high = std::max(high, q.l1 & inputs);
  }
}

Print print_of(const Func& f) {
  static const std::vector<uint64_t> points = [] {
    std::vector<uint64_t> p(32);
    uint64_t x = 0;
    for (uint64_t& v : p) {  // splitmix64
      x += 0x9E3779B97F4A7C15u;
      uint64_t z = x;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      v = z ^ (z >> 31);
    }
    return p;
  }();
  Print p{};
  cover_bounds(f.on, p.on_low, p.on_high);
  cover_bounds(f.off, p.off_low, p.off_high);
  for (const Cube& q : f.on) {
    uint64_t in = ~uint64_t{0};
    for (int i = 0; i < GL.ninputs && in != 0; ++i) {
      const bool pos = q.l0 & bit(i), m = q.l1 & bit(i);
      if (pos && m) in &= points[static_cast<size_t>(i)];
      else if (!pos && !m) in &= ~points[static_cast<size_t>(i)];
      else if (pos && !m) in = 0;
    }
    p.points |= in;
  }
  return p;
}

// L1 after a change: the gates that changed and their fan-out cones, as far as their levels
// move. Returns every gate whose level or neighbourhood changed.
std::vector<Gate*> relevel(const std::vector<Gate*>& changed) {
  std::vector<Gate*> moved, work;
  for (Gate* g : changed)
    if (g->type != kFree && !g->is_input()) work.push_back(g), moved.push_back(g);
  while (!work.empty()) {
    Gate* g = work.back();
    work.pop_back();
    int32_t top = 0;
    for (Link& l : g->fanin) top = std::max(top, l.gate->is_input() ? 0 : l.gate->L1);
    const int32_t level = top + 1;
    if (level == g->L1) continue;
    g->L1 = level;
    for (Link& l : g->fanout) work.push_back(l.gate), moved.push_back(l.gate);
  }
  return moved;
}

// Merges gates whose functions are equal (complementary: comp). The result is that of
// repeating "label the levels, take the first gate a in list order that has a partner b (the
// first in list order, at a level not below a's), merge b into a and clean the network" until
// no pair is left. A gate can only pair with a gate of the same print, so each gate looks at
// its print class only, and after a merge only the classes of the gates that the merge
// touched, directly or through their levels, are looked at again.
void merge_gates(bool comp) {
  interrupt_chk();
  label_gate_level();
  const char* missing = comp ? "NULL outf <mg_comp_gate> in <initial.c>"
                             : "NULL outf <mg_same_gate> in <initial.c>";
  if (GL.nactive >= 2)
    for (int i = 0; i < GL.nactive; ++i)
      if (!active(i)->outf) report_error(missing);
  std::unordered_map<const Gate*, Print> sig;
  std::unordered_map<Print, std::vector<Gate*>, PrintHash> classes;
  auto class_of = [&](const Gate* g) -> std::vector<Gate*>& {
    const Print& p = sig.at(g);
    return classes[comp ? std::min(p, p.swapped()) : p];
  };
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    sig.emplace(g, print_of(*g->outf));
    class_of(g).push_back(g);
  }
  using Item = std::pair<uint64_t, Gate*>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  std::unordered_set<Gate*> queued;
  auto live = [](const Gate* g) { return g->type != kFree; };
  auto queue_class = [&](std::vector<Gate*>& members) {
    // Freed gates leave their class here, once they are seen.
    members.erase(std::remove_if(members.begin(), members.end(), [&](Gate* g) { return !live(g); }),
                  members.end());
    if (members.size() < 2) return;
    for (Gate* g : members)
      if (queued.insert(g).second) heap.push({g->key, g});
  };
  for (auto& [key, members] : classes) queue_class(members);
  {
  RetireBatch batch;  // the list is put in order before the last labelling below
  while (!heap.empty()) {
    Gate* a = heap.top().second;
    heap.pop();
    queued.erase(a);
    if (!live(a)) continue;
    if (GL.mis && (a->type == kAnd || a->type == kOr)) continue;
    Gate* b = nullptr;
    for (Gate* c : class_of(a)) {
      if (c == a || !live(c) || a->L1 > c->L1) continue;
      if (comp && (c->type == kNot || !(sig.at(c) == sig.at(a).swapped()))) continue;
      const bool match =
          comp ? !intersect(a->outf->on, c->outf->on) && !intersect(a->outf->off, c->outf->off)
               : !intersect(a->outf->on, c->outf->off) && !intersect(a->outf->off, c->outf->on);
      if (match) {
        b = c;
        break;
      }
    }
    if (b == nullptr) continue;
    interrupt_chk();
    if (GL.trace >= 2)
      std::printf(comp ? "#gate %d is comp as gate %d gate\n" : "#gate %d is same as gate %d gate\n",
                  b->id, a->id);
    ChangeLog log;
    if (!comp) {
      replace_gate(b, a);
    } else {
      while (!b->fanin.empty()) new_disconnect_2gate(b->fanin.front().gate, b);
      connect_2gate(a, b);
      b->type = kNot;
      note_type_change(b);
    }
    std::vector<Gate*> changed = log.take();
    clean_network_near(changed);
    for (Gate* g : log.take()) changed.push_back(g);
    for (Gate* g : relevel(changed))
      if (live(g) && !g->is_input() && sig.count(g) != 0) queue_class(class_of(g));
    if (live(a)) queue_class(class_of(a));
  }
  }
  // The levels as the last labelling before an unsuccessful search leaves them.
  label_gate_level();
}

}  // namespace

void mg_same_gate() { merge_gates(false); }

void mg_comp_gate() { merge_gates(true); }

void cleanup() {
  if (GL.trace > 2) report_time("enter cleanup");
  for (int i = 0; i < GL.nactive; ++i) active(i)->dead = 1;
  for (OutRec* r : GL.o)
    if (r->gate != nullptr) mark_reached(r->gate);
  for (int i = 0; i < GL.nactive;) {
    if (active(i)->dead == 1)
      new_delete_gate(active(i));
    else
      ++i;
  }
  clean_network();
  // Outputs that are plain inputs need no gate; only a network with nothing to drive them fails.
  bool input_driven = false;
  for (OutRec* r : GL.o) input_driven = input_driven || (r->gate != nullptr && r->gate->is_input());
  if (GL.nactive == 0 && !input_driven) report_error("no gate in the network");
  // Buffers, the first in list order each time (a removal can make a user a buffer).
  {
  OutputIndex index;
  walk_in_list_order(all_active(), [](Gate* g) {
    if (g->fanin.size() != 1 || (g->type != kAnd && g->type != kOr)) return WalkStep::kNone;
    replace_gate(g, g->fanin[0].gate);
    return WalkStep::kRestart;
  });
  }
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->fanin.size() == 1) active(i)->type = kNot;
  for (int i = 0; i < GL.nactive; ++i) active(i)->id = GL.ninputs + i;
  forward();
  // Null gates, the first in list order each time (a removal can leave its inputs unused).
  walk_in_list_order(all_active(), [](Gate* g) {
    const bool constant = g->outf && is_constant(g->outf.get());
    if (!constant && !(g->fanout.empty() && g->posi != kExtPos)) return WalkStep::kNone;
    std::printf("#gate %d is null gate\n", g->id);
    g->posi = kInt;
    new_delete_gate(g);
    return WalkStep::kRestart;
  });
  clean_network();
  std::vector<OutRec*> kept;
  kept.reserve(GL.o.size());
  for (OutRec* r : GL.o) {
    if (r->spf && is_constant(r->spf.get())) {
      std::printf("[Warning!] constant output terminal\n");
      r->gate = nullptr;
      continue;
    }
    kept.push_back(r);
  }
  GL.o = std::move(kept);
  {
    OutputIndex index;
    mg_same_gate();
    mg_comp_gate();
  }
  for (OutRec* r : GL.o) {
    Gate* g = r->gate;
    if (g == nullptr) continue;
    if (r->spf) {
      if (g->outf && (intersect(r->spf->on, g->outf->off) || intersect(r->spf->off, g->outf->on)))
        report_error("MSPF done not match <cleanup>");
    } else if (g->outf) {
      r->spf = copy_func(g->outf.get());
    }
  }
  clean_network();
  if (GL.trace > 2) report_time("leave cleanup");
}

void constant_gate() {
  Gate* made[2] = {nullptr, nullptr};
  for (const GivenRec& gr : GL.givenf) {
    OutRec* r = gr.rec;
    if (r->gate != nullptr || !r->spf) continue;
    const Func& f = *r->spf;
    if (!f.on.empty() && !f.off.empty()) continue;
    const int value = (f.on.empty() && !f.off.empty()) ? 0 : 1;
    if (made[value] == nullptr) {
      if (GL.igates.empty()) report_error("no input for a constant gate <constant_gate>");
      Gate* inv = nullptr;
      for (int i = 0; i < GL.nactive; ++i) {
        Gate* g = active(i);
        if (g->type == kNot && !g->fanin.empty() && g->fanin[0].gate->is_input()) {
          inv = g;
          break;
        }
      }
      if (inv == nullptr) {
        inv = activate_free_gate(kNot);
        connect_2gate(GL.igates[0], inv);
      }
      Gate* c = activate_free_gate(value == 0 ? kNor : kNand);
      connect_2gate(inv->fanin[0].gate, c);
      connect_2gate(inv, c);
      made[value] = c;
    }
    r->gate = made[value];
    r->gate->posi = kExtPos;
    std::printf(value == 0 ? "# create constant 0 gate\n" : "# create constant 1 gate\n");
    GL.const_gate = 1;
  }
}

void min_givenf() {
  if (GL.trace > 2) report_time("enter min_givenf");
  const int n = GL.ninputs;
  for (const GivenRec& gr : GL.givenf) {
    OutRec* r = gr.rec;
    if (!r->spf) continue;
    Func& f = *r->spf;
    minimize(f.on, nullptr, MinMode::kFull, n);
    minimize(f.off, nullptr, MinMode::kFull, n);
    Cover dc = fNOT(fOR(f.on, f.off), n);
    minimize(dc, nullptr, MinMode::kFull, n);
    if (f.on.empty() && dc.empty()) f.off = Cover{Cube{}};
    if (f.off.empty() && dc.empty()) f.on = Cover{Cube{}};
  }
  if (GL.trace > 2) report_time("leave min_givenf");
}

}  // namespace velquor::lorin
