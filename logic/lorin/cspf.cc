/*
 * Works out where the signals of gates and connections must be 1 or 0, and removes connections
 * whose sets show no need for them. Sets flow from the outputs to the inputs: a gate's set is
 * built from its given function and its fan-out links, then divided over its fan-in links, and
 * then the fan-ins are visited. A gate is entered only when its fan-out links have sets, and a
 * non-null spf marks it as done, so old sets must be cleared before a run. The compatible and the
 * maximum variant share this scheme, read outf of the gates and borrow save as temporary storage.
 */
#include "logic/lorin/cspf.h"

#include <algorithm>
#include <cstdio>

#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/shell.h"
#include "logic/lorin/transduce.h"

namespace velquor::lorin {
namespace {

// Ranks fan-ins for the ordering in cal_cspf. A gate with 3 fan-outs that is also an output gets
// 4; a primary input gets 110 and so comes before a gate unless that gate has a very large
// fan-out.
int fanin_priority(const Gate* g) {
  if (g->is_input()) return 110;
  return static_cast<int>(g->fanout.size()) + (g->posi == kExtPos ? 1 : 0);
}

// The fan-in link in `dst` of the connection from `src`.
Link* link_from(Gate* dst, const Gate* src) {
  // The first match wins, and the result points into dst's fan-in vector, so it is valid only
  // until that vector changes.
  for (Link& l : dst->fanin)
    if (l.gate == src) return &l;
  return nullptr;
}

// Null means that g has no output record; a record without a function is reported as an error
// instead. The function stays owned by the record.
const Func* given_function(const Gate* g) {
  for (const OutRec* r : GL.o)
    if (r->gate == g) {
      if (!r->spf) report_error("Output function not defined <cal_oCSPF>");
      return r->spf.get();
    }
  return nullptr;
}

void minimize_full(Cover& c) { minimize(c, nullptr, MinMode::kFull, GL.ninputs); }
void minimize_contain(Cover& c) { minimize(c, nullptr, MinMode::kContain, GL.ninputs); }

bool or_like(const Gate* g) { return g->type == kOr || g->type == kNor; }

// The plain covering step of an AND, NAND, OR or NOR gate: the cover the inputs must produce
// together is divided among them, each taking a share inside its own function.
bool covering_step(Gate* g) {
  const Func& s = *g->spf;
  // One controlling input is enough to give an AND or NOR its 0 and a NAND or OR its 1, so only
  // that side of s has to be divided. The other side needs every input at its non-controlling
  // value and is copied whole to each link below.
  const bool on_required = g->type == kNand || g->type == kOr;
  const Cover& required = on_required ? s.on : s.off;
  std::vector<Cover> candidates;
  for (const Link& l : g->fanin) candidates.push_back(or_like(g) ? l.gate->outf->on : l.gate->outf->off);
  std::vector<Cover> shares;
  if (!func_min(required, candidates, shares, GL.ninputs)) return false;
  for (size_t i = 0; i < g->fanin.size(); ++i) {
    Func& ls = *g->fanin[i].spf;
    switch (g->type) {
      case kAnd: ls = Func{s.on, std::move(shares[i])}; break;
      case kNand: ls = Func{s.off, std::move(shares[i])}; break;
      case kOr: ls = Func{std::move(shares[i]), s.off}; break;
      default: ls = Func{std::move(shares[i]), s.on}; break;
    }
  }
  return true;
}

bool quick_iCSPF(Gate* g) {
  if (!g->spf) report_error("oMSP not known <cal_iCSPF>");
  for (Link& l : g->fanin) l.spf = std::make_unique<Func>();
  // The range test relies on the enum values of AND, OR, NAND and NOR lying together between kAnd
  // and kNor.
  if (g->type < kAnd || g->type > kNor) return false;
  return covering_step(g);
}

// Whether the other members of `members` alone give g its set.
bool if_redundant(const std::vector<Gate*>& members, const Gate* e, const Gate* g) {
  Cover a, b;
  const bool ors = or_like(g);
  if (!ors && g->type != kAnd && g->type != kNand) report_error("Unknow gate type <if_redundant>");
  // OR/NOR: a = union of on-sets, b = product of off-sets; AND/NAND the dual.
  (ors ? b : a).push_back(Cube{});
  for (const Gate* m : members) {
    if (m == e) continue;
    if (ors) {
      a = fOR(a, m->outf->on);
      b = fAND(b, m->outf->off);
    } else {
      a = fAND(a, m->outf->on);
      b = fOR(b, m->outf->off);
    }
    minimize_contain(a);
    minimize_contain(b);
  }
  const Func& s = *g->spf;
  // a holds the points where the plain AND or OR of the other members is 1, b those where it is 0.
  // The set is met when no required 1 falls in b and no required 0 in a; NAND and NOR swap the
  // two.
  if (g->type == kAnd || g->type == kOr) return !intersect(s.on, b) && !intersect(s.off, a);
  return !intersect(s.on, a) && !intersect(s.off, b);
}

void sub_cal_cspf(Gate* g) {
  interrupt_chk();
  if (g->is_input() || g->spf) return;
  for (const Link& out : g->fanout) {
    const Link* in = link_from(out.gate, g);
    // Stopping here makes the last successor to be finished the one that carries the walk on into
    // g, when all the sets cal_oCSPF unites are present.
    if (in == nullptr || !in->spf) return;  // reached again from that successor
  }
  bool ok = !g->fanout.empty() || g->posi == kExtPos;
  if (ok) {
    cal_oCSPF(g);
    ok = cal_iCSPF(g);
  }
  if (!ok) {
    std::printf("The gate is\n");
    print_gate(g, "1111");
    // Prints the path from the failing gate along first fan-outs up to a gate without any.
    for (Gate* h = g; !h->fanout.empty();) {
      h = h->fanout.front().gate;
      print_gate(h, "1111");
    }
    report_error("CSPF of the gate does not exist <sub_cal_cspf>");
  }
  std::vector<Gate*> ins;
  for (const Link& l : g->fanin) ins.push_back(l.gate);
  for (Gate* h : ins) sub_cal_cspf(h);
}

}  // namespace

// A value demanded by one user binds the gate as a whole, so the demands of the users are united:
// if one link needs 1 at x and another at y, the on-set is x + y. Expects a set on each fan-out
// link and replaces the gate's earlier one.
void cal_oCSPF(Gate* g) {
  Cover on, off;
  if (g->posi == kExtPos)
    if (const Func* given = given_function(g)) {
      on = given->on;
      off = given->off;
    }
  for (const Link& out : g->fanout) {
    const Link* in = link_from(out.gate, g);
    if (in == nullptr || !in->spf) report_error("Unknown CSPF of suc. gate <cal_oCSPF>");
    off = fOR(off, in->spf->off);
    on = fOR(on, in->spf->on);
  }
  minimize_full(off);
  minimize_full(on);
  g->spf = std::make_unique<Func>(Func{std::move(on), std::move(off)});
}

bool cal_iCSPF(Gate* g) {
  if (!g->spf) report_error("oMSP not known <cal_iCSPF>");
  const Func& s = *g->spf;
  for (Link& l : g->fanin) {
    l.spf = std::make_unique<Func>();
    // An empty save on the fan-ins is what later tells that a gate has not been hidden yet, so
    // leftovers must go first.
    l.gate->save.reset();
  }
  switch (g->type) {
    case kNot:
      for (Link& l : g->fanin) *l.spf = Func{s.off, s.on};
      return true;
    case kXor:
    case kXnr: {
      // Two inputs of an XOR changing together could cancel or break the result, so no freedom is
      // shared out: outside the care set they are free, inside it they are fixed.
      Cover care = fOR(s.on, s.off);
      minimize_full(care);
      // The inputs keep their own functions on the care set.
      for (Link& l : g->fanin) {
        *l.spf = Func{fAND(l.gate->outf->on, care), fAND(l.gate->outf->off, care)};
        minimize_full(l.spf->on);
        minimize_full(l.spf->off);
      }
      return true;
    }
    case kAnd: case kOr: case kNand: case kNor: break;
    default: return false;
  }
  // With no point where the output needs a controlling input, there is nothing to divide. An OR
  // with an empty on-set only asks each input for 0 on s.off, a NAND for 1 there; the empty side
  // makes the link a candidate for prune_const_in.
  if (s.on.empty() && (g->type == kOr || g->type == kNand)) {
    for (Link& l : g->fanin) *l.spf = g->type == kOr ? Func{{}, s.off} : Func{s.off, {}};
    return true;
  }
  if (s.off.empty() && (g->type == kAnd || g->type == kNor)) {
    for (Link& l : g->fanin) *l.spf = g->type == kAnd ? Func{s.on, {}} : Func{{}, s.on};
    return true;
  }
  if (GL.quick) return quick_iCSPF(g);
  // This first division only finds out which inputs receive a share; its sets are thrown away
  // below and divided anew among the members that remain.
  if (!quick_iCSPF(g)) return false;
  // The inputs that carry the controlling value somewhere, in reverse fan-in order; those
  // that the others make redundant give up their share.
  std::vector<Gate*> members;
  for (const Link& l : g->fanin)
    if (!(or_like(g) ? l.spf->on : l.spf->off).empty()) members.insert(members.begin(), l.gate);
  for (Link& l : g->fanin) *l.spf = Func{};
  for (size_t i = 0; i < members.size();) {
    // After an erase the next member slides into position i, so i stays. Each test sees the
    // earlier removals, which keeps two inputs that cover for each other from both being dropped.
    if (if_redundant(members, members[i], g)) members.erase(members.begin() + static_cast<long>(i));
    else ++i;
  }
  std::vector<Gate*> hidden;
  for (const Link& l : g->fanin) {
    Gate* f = l.gate;
    if (f->save || std::find(members.begin(), members.end(), f) != members.end()) continue;
    // An empty function offers no candidate cubes to the covering step, so a hidden gate gets no
    // share. The test of save above keeps a gate that occurs twice in the fan-in from being moved
    // twice, which would lose its function.
    f->save = std::move(f->outf);
    f->outf = std::make_unique<Func>();
    hidden.push_back(f);
  }
  const bool ok = covering_step(g);
  // The functions go back whether or not the division succeeded, since other gates still read
  // them.
  for (Gate* f : hidden) f->outf = std::move(f->save);
  return ok;
}

void prune_const_in(Gate* g) {
  for (size_t i = 0; i < g->fanin.size();) {
    const Link& l = g->fanin[i];
    if (l.spf && !l.spf->on.empty() && !l.spf->off.empty()) {
      ++i;
      continue;
    }
    // The unlink changes the vector being scanned and ends the life of l, so the scan starts again
    // from the first link.
    unlink_2gate(l.gate, g);
    i = 0;
  }
}

void cal_cspf() {
  if (GL.trace > 2) report_time("#enter cal_cspf");
  for (int i = 0; i < GL.nactive; ++i) {
    std::vector<Link>& in = active(i)->fanin;
    // A single pass of neighbour swaps, not a full sort: priorities 1, 2, 3 become 2, 3, 1. It
    // does bring the lowest one to the end.
    for (size_t k = 0; k + 1 < in.size(); ++k)
      if (fanin_priority(in[k].gate) < fanin_priority(in[k + 1].gate)) std::swap(in[k], in[k + 1]);
  }
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    g->spf.reset();
    for (Link& l : g->fanin) l.spf.reset();
  }
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    // Outputs that also feed other gates are left out here, because their set needs those gates'
    // link sets; the walk reaches them through their successors.
    if (g->posi == kExtPos && g->fanout.empty()) sub_cal_cspf(g);
  }
  if (GL.trace > 2) report_time("#leave cal_cspf");
}

}  // namespace velquor::lorin

// Maximum sets of permissible functions and the pruning of connections by them.
namespace velquor::lorin {
namespace {

void mark_branch(Gate* h, uint32_t b) {
  // A bit already set means that this branch has passed here, so a gate is expanded at most once
  // per bit.
  if (h->branch & b) return;
  h->branch |= b;
  for (const Link& l : h->fanout) mark_branch(l.gate, b);
}

// Marks g's fan-out cone in `branch`, one bit per fan-out branch; true when two branches meet
// again. A gate with more fan-out branches than bits is taken as reconvergent.
bool reconvergent(Gate* g) {
  for (int i = 0; i < GL.nactive; ++i) active(i)->branch = 0;
  const size_t k = g->fanout.size();
  // Marking is completed even for more than 32 branches, because exact_oMSPF takes a non-zero
  // branch as membership in the cone. From the 33rd on, branches share bit 31 and could meet
  // unseen, hence the fixed answer below.
  for (size_t i = 0; i < k; ++i) mark_branch(g->fanout[i].gate, bit(static_cast<int>(std::min<size_t>(i, 31))));
  if (k > 32) return true;
  for (int i = 0; i < GL.nactive; ++i) {
    const uint32_t b = static_cast<uint32_t>(active(i)->branch);
    // b & (b - 1) clears the lowest set bit, so 0101 leaves 0100 and shows two branches, while
    // 0100 leaves 0.
    if (b != 0 && (b & (b - 1)) != 0) return true;
  }
  return false;
}

void refresh_all() {
  for (int i = 0; i < GL.nactive; ++i) refresh_gate(active(i));
}

// Where forcing g to a constant breaks an output: the cone re-simulated with g = 1 and g = 0.
void exact_oMSPF(Gate* g) {
  // The real functions of g and its cone are parked in save during both simulations and moved back
  // at the end. g itself carries no branch mark and is handled apart.
  g->save = std::move(g->outf);
  std::vector<Gate*> cone;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* h = active(i);
    if (h->branch == 0) continue;
    h->save = std::move(h->outf);
    cone.push_back(h);
  }
  std::vector<std::pair<Gate*, const Func*>> outputs;
  for (const OutRec* r : GL.o)
    if (r->gate != nullptr && r->gate->branch != 0 && r->spf) outputs.emplace_back(r->gate, r->spf.get());
  Func s;
  if (g->posi == kExtPos)
    for (const OutRec* r : GL.o)
      if (r->gate == g && r->spf) {
        s = *r->spf;
        break;
      }
  // Adds the points where an output of the cone differs from its given function. It reads outf
  // through the gate at each call, so it sees the simulation that ran last.
  auto wrong = [&](Cover& acc) {
    for (const auto& [h, given] : outputs) {
      acc = fOR(acc, fAND(given->on, h->outf->off));
      acc = fOR(acc, fAND(given->off, h->outf->on));
    }
    minimize_contain(acc);
    minimize_full(acc);
  };
  g->outf = std::make_unique<Func>(Func{{Cube{}}, {}});
  refresh_all();
  // Errors seen with g = 1 are the points where g must be 0, and the errors with g = 0 below give
  // its on-set.
  wrong(s.off);
  g->outf = std::make_unique<Func>(Func{{}, {Cube{}}});
  // Drops the results for g = 1, so that none of them is taken over into the run with g = 0.
  for (Gate* h : cone) h->outf.reset();
  refresh_all();
  wrong(s.on);
  for (Gate* h : cone) h->outf = std::move(h->save);
  g->outf = std::move(g->save);
  g->spf = std::make_unique<Func>(std::move(s));
}

void cal_oMSPF(Gate* g) {
  // This test must come first in any case, as it also leaves the branch marks that define the cone
  // for exact_oMSPF.
  if (reconvergent(g)) exact_oMSPF(g);
  else cal_oCSPF(g);
}

void cal_iMSPF(Gate* g) {
  for (const Link& l : g->fanin)
    if (!l.gate->outf) report_error("no outf at inputs <cal_iMSPF>");
  if (!g->spf) report_error("no oMSPF at output <cal_iMSPF>");
  const Func& s = *g->spf;
  for (Link& l : g->fanin) l.spf = std::make_unique<Func>();
  switch (g->type) {
    case kAnd: case kNand: case kOr: case kNor: {
      // An input is needed at its controlling value exactly where the output needs its
      // controlled value and every other input is at its non-controlling value.
      const bool ands = g->type == kAnd || g->type == kNand;
      const bool on_all = g->type == kAnd || g->type == kNor;
      const Cover& all = on_all ? s.on : s.off;  // every input at its non-controlling value
      const Cover& some = on_all ? s.off : s.on;
      for (size_t i = 0; i < g->fanin.size(); ++i) {
        // For AND(a,b) with on-set ab and off-set a' + b', input a gets p = b and need = a'b, so
        // it is free where b is 0. At a'b' neither input is bound, though both may not change at
        // once; these sets therefore allow one change at a time. With a single input p stays
        // universal.
        Cover p{Cube{}};
        for (size_t k = 0; k < g->fanin.size(); ++k) {
          if (k == i) continue;
          const Func& o = *g->fanin[k].gate->outf;
          p = fAND(p, ands ? o.on : o.off);
          minimize_contain(p);
        }
        Cover need = fAND(p, some);
        minimize_full(need);
        *g->fanin[i].spf = ands ? Func{all, std::move(need)} : Func{std::move(need), all};
      }
      return;
    }
    case kNot:
      for (Link& l : g->fanin) *l.spf = Func{s.off, s.on};
      return;
    case kXor: case kXnr: {
      Cover care = fOR(s.on, s.off);
      minimize_contain(care);
      for (Link& l : g->fanin) {
        *l.spf = Func{fAND(l.gate->outf->on, care), fAND(l.gate->outf->off, care)};
        minimize_full(l.spf->on);
        minimize_full(l.spf->off);
      }
      return;
    }
    default: report_error("Unknow gate in <cal_iMSPF>");
  }
}

bool prune_cone(Gate* g) {
  if (g->is_input() || g->spf) return false;
  for (const Link& out : g->fanout) {
    const Link* in = link_from(out.gate, g);
    if (in == nullptr || !in->spf) return false;
  }
  interrupt_chk();
  cal_oMSPF(g);
  cal_iMSPF(g);
  // A gate that may be constant keeps its inputs: the clean-up, not the pruning, decides it.
  if (!g->spf->on.empty() && !g->spf->off.empty())
    for (const Link& l : g->fanin)
      if (l.spf->on.empty() || l.spf->off.empty()) {
        if (GL.trace >= 2) std::printf("#dis %d and %d\n", l.gate->id, g->id);
        disconnect_2gate(l.gate, g);
        // Stops at the first removal, because the sets computed so far no longer fit the changed
        // network; true travels up through the recursion to mspf_pruning.
        return true;
      }
  std::vector<Gate*> ins;
  for (const Link& l : g->fanin) ins.push_back(l.gate);
  for (Gate* h : ins)
    if (prune_cone(h)) return true;
  return false;
}

// The maximum sets of g and of its fan-in connections, then of the gates before it.
void mspf_cone(Gate* g) {
  // Follows the same successors-first order as prune_cone, but leaves the connections alone and so
  // covers the cone in one run.
  if (g->is_input() || g->spf) return;
  for (const Link& out : g->fanout) {
    const Link* in = link_from(out.gate, g);
    if (in == nullptr || !in->spf) return;
  }
  interrupt_chk();
  cal_oMSPF(g);
  cal_iMSPF(g);
  std::vector<Gate*> ins;
  for (const Link& l : g->fanin) ins.push_back(l.gate);
  for (Gate* h : ins) mspf_cone(h);
}

}  // namespace

void cal_mspf() {
  for (int i = 0; i < GL.nactive; ++i) clean_gate(active(i));
  // Must come before the walk, since cal_iMSPF reports an error for a fan-in without outf.
  forward();
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (g->posi == kExtPos && g->fanout.empty()) mspf_cone(g);
  }
}

void mspf_pruning() {
  if (GL.trace > 2) report_time("enter mspf_pruning0");
  // Each round removes at most one connection and then starts over with new functions and sets.
  // The loop ends after a round without a removal or when transduction_stop_now() says so.
  for (bool removed = true; removed && !transduction_stop_now();) {
    removed = false;
    for (int i = 0; i < GL.nactive; ++i) clean_gate(active(i));
    clean_network();
    forward();
    for (int i = 0; i < GL.nactive && !removed; ++i) {
      Gate* g = active(i);
      if (g->posi == kExtPos && g->fanout.empty()) removed = prune_cone(g);
    }
  }
  if (GL.trace > 2) report_time("leave mspf_pruning0");
}

}  // namespace velquor::lorin
