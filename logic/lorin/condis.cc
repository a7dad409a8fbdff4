// The connectable/disconnectable transformation and gate substitution.
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "logic/lorin/cspf.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/levels.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/shell.h"
#include "logic/lorin/transduce.h"

namespace velquor::lorin {
namespace {

bool and_like(const Gate* g) { return g->type == kAnd || g->type == kNand; }
bool or_like(const Gate* g) { return g->type == kOr || g->type == kNor; }

// The fan-in link of s from g, which must exist and carry its set.
Link& checked_link(Gate* s, const Gate* g, const char* missing, const char* no_set) {
  Link* l = fanin_link(s, g);
  if (l == nullptr) report_error(missing);
  if (!l->spf) report_error(no_set);
  return *l;
}

// Whether x, an unprocessed gate, can carry the controlling value of an AND-like (or an
// OR-like) successor where the connection l needs it, and never where it must not.
bool and_condition(const Gate* x, const Func& l) {
  return !x->spf && !intersect(x->outf->off, l.on) && intersect(x->outf->off, l.off);
}
bool or_condition(const Gate* x, const Func& l) {
  return !x->spf && !intersect(x->outf->on, l.off) && intersect(x->outf->on, l.on);
}

bool nec_condition(const Gate* x, const Gate* g, Gate* s) {
  const Func& l = *checked_link(s, g, "No such gate <sub_gate3>", "No CSPF <sub_gate3>").spf;
  if (!x->outf) return false;
  switch (s->type) {
    case kAnd: case kNand: return and_condition(x, l);
    case kOr: case kNor: return or_condition(x, l);
    case kNot:
      // A gate processed already may still change within its own sets: only fresh functions
      // are offered.
      if (!x->spf && fits(*x->outf, l)) return true;
      // A one-input NAND or NOR computes the same as the NOT.
      if (and_condition(x, l)) {
        s->type = kNand;
        return true;
      }
      if (or_condition(x, l)) {
        s->type = kNor;
        return true;
      }
      return false;
    default: report_error("should not reach here <nec_condition>");
  }
}

struct Share {
  Gate* gate;
  Func part;
};

// Divides what the connection g -> s must give among the candidates; false when they cannot.
bool suf_cond(const std::vector<Gate*>& cands, Gate* g, Gate* s, std::vector<Share>& shares) {
  std::vector<Gate*> lent;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* h = active(i);
    if (!h->spf) continue;
    h->save = std::move(h->outf);
    h->outf = std::make_unique<Func>(*h->spf);
    lent.push_back(h);
  }
  const Func& l = *checked_link(s, g, "No such gate <sub_gate>", "No CSPF <sub_gate>").spf;
  bool ok = false;
  if (s->type < kAnd || s->type > kNot) {
    print_gate(s, "1111");
    report_error("should not be like this <suf_cond in sub_gate>");
  }
  if (s->type == kNot) {
    if (!fits(*cands[0]->outf, l)) {
      print_gate(s, "1111");
      report_error("should not be like this <suf_cond in sub_gate>");
    }
    shares.push_back(Share{cands[0], l});
    ok = true;
  } else {
    const bool ands = and_like(s);
    std::vector<Cover> inputs;
    for (const Gate* c : cands) inputs.push_back(ands ? c->outf->off : c->outf->on);
    std::vector<Cover> parts;
    ok = func_min(ands ? l.off : l.on, inputs, parts, GL.ninputs);
    if (ok)
      for (size_t k = 0; k < cands.size(); ++k)
        shares.push_back(ands ? Share{cands[k], Func{l.on, std::move(parts[k])}}
                              : Share{cands[k], Func{std::move(parts[k]), l.off}});
  }
  for (Gate* h : lent) {
    h->outf = std::move(h->save);
  }
  return ok;
}

bool candidates_for(Gate* g, Gate* s, std::vector<Share>& shares) {
  // An exclusive-or needs both of its inputs as they are.
  if (s->type == kXor || s->type == kXnr) return false;
  std::vector<Gate*> cands;
  for (Gate* x : GL.igates)
    if (nec_condition(x, g, s)) cands.insert(cands.begin(), x);
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* x = active(i);
    if (x != g && x->cone == 0 && nec_condition(x, g, s)) cands.insert(cands.begin(), x);
  }
  return !cands.empty() && suf_cond(cands, g, s, shares);
}

void retarget_outputs(Gate* from, Gate* to) {
  if (from->posi != kExtPos) return;
  move_outputs(from, to);
  to->posi = kExtPos;
  from->posi = kInt;
}

bool output_substitution(Gate* g) {
  const OutRec* e = nullptr;
  for (const OutRec* r : GL.o)
    if (r->gate == g) {
      e = r;
      break;
    }
  if (e == nullptr || !e->spf) return false;
  Gate* take = nullptr;
  for (Gate* x : GL.igates)
    if (fits(*x->outf, *e->spf)) {
      take = x;
      break;
    }
  for (int i = 0; i < GL.nactive && take == nullptr; ++i) {
    Gate* x = active(i);
    // A processed gate may still change within its sets; its function is not final.
    if (x != g && !x->spf && x->outf && fits(*x->outf, *e->spf)) take = x;
  }
  if (take == nullptr) return false;
  retarget_outputs(g, take);
  new_delete_gate(g);
  delete_dangling();
  return true;
}

}  // namespace

// Removes g when, at each successor, existing gates together can take over its connection.
bool sub_gate(Gate* g) {
  if (g->posi == kExtPos) return g->fanout.empty() && output_substitution(g);
  std::vector<Gate*> succs;
  for (const Link& l : g->fanout) succs.push_back(l.gate);
  std::vector<std::vector<Share>> all(succs.size());
  for (size_t k = 0; k < succs.size(); ++k)
    if (!candidates_for(g, succs[k], all[k])) return false;
  for (size_t k = 0; k < succs.size(); ++k) {
    Gate* s = succs[k];
    for (Share& sh : all[k]) {
      if (sh.part.on.empty() || sh.part.off.empty()) continue;
      if (Link* l = fanin_link(s, sh.gate)) {
        l->spf->on = fOR(l->spf->on, sh.part.on);
        l->spf->off = fOR(l->spf->off, sh.part.off);
        minimize(l->spf->on, nullptr, MinMode::kContain, GL.ninputs);
        minimize(l->spf->off, nullptr, MinMode::kContain, GL.ninputs);
      } else {
        connect_2gate(sh.gate, s);
        fanin_link(s, sh.gate)->spf = std::make_unique<Func>(std::move(sh.part));
      }
    }
  }
  new_delete_gate(g);
  delete_dangling();
  return g->type == kFree;
}

namespace {

// The fan-in connections that the gate type makes redundant removed; false when the gate has
// no fan-in or no compatible sets exist for it.
bool prune_inputs(Gate* g) {
  if (g->fanin.empty() || !cal_iCSPF(g)) return false;
  // Only the connections whose removal leaves the non-controlling value go.
  if (!and_like(g) && !or_like(g)) return true;
  for (bool again = true; again;) {
    again = false;
    for (const Link& l : g->fanin)
      if ((l.spf->on.empty() && !and_like(g)) || (l.spf->off.empty() && !or_like(g))) {
        new_disconnect_2gate(l.gate, g);
        again = true;
        break;
      }
  }
  return true;
}

bool connectable(const Gate* h, const Gate* f) {
  const Func& o = *h->outf;
  const Func& s = *f->spf;
  switch (f->type) {
    case kOr: return !intersect(o.on, s.off) && intersect(o.on, s.on);
    case kNor: return !intersect(o.on, s.on) && intersect(o.on, s.off);
    case kAnd: return !intersect(o.off, s.on) && intersect(o.off, s.off);
    default: return !intersect(o.off, s.off) && intersect(o.off, s.on);
  }
}

size_t input_gate_count(const Gate* g) {
  size_t n = 0;
  for (const Link& l : g->fanin) n += l.gate->is_input() ? 1 : 0;
  return n;
}

// Keeps the cheaper of g and its rebuilt form f; returns the gate that stays.
Gate* condis_comp(Gate* g, Gate* f) {
  bool replace = f->fanin.size() < g->fanin.size() ||
                 (f->fanin.size() == g->fanin.size() && input_gate_count(f) >= input_gate_count(g));
  for (const Link& l : g->fanin)
    if (!l.gate->is_input() && l.gate->fanout.size() == 1) replace = true;
  if (!replace) {
    new_delete_gate(f);
    delete_dangling();
    return g;
  }
  f->mark = g->mark;
  f->cone = 1;
  retarget_outputs(g, f);
  for (const Link& out : g->fanout) {
    Link* in = fanin_link(out.gate, g);
    if (in == nullptr) report_error("no <condis_comp>");
    in->gate = f;
  }
  f->fanout = std::move(g->fanout);
  g->fanout.clear();
  g->spf.reset();
  new_delete_gate(g);
  delete_dangling();
  return f;
}

// g rebuilt as a NAND, AND, NOR and OR gate of every gate that can be connected to it.
Gate* try_new_gates(Gate* g) {
  for (int32_t type : {kNand, kAnd, kNor, kOr}) {
    Gate* f = activate_free_gate(type);
    f->spf = std::make_unique<Func>(*g->spf);
    const int nactive = GL.nactive;
    for (int i = 0; i < nactive; ++i) {
      Gate* h = active(i);
      if (h->cone == 0 && !h->spf && h->outf && connectable(h, f)) connect_2gate(h, f);
    }
    for (Gate* h : GL.igates)
      if (connectable(h, f)) connect_2gate(h, f);
    sort_fanin(f);
    if (prune_inputs(f)) {
      g = condis_comp(g, f);
    } else {
      new_delete_gate(f);
      delete_dangling();
    }
  }
  cal_gate_output(g);
  return g;
}

void condis_gate(Gate* g, int mode) {
  if (g == nullptr) report_error("NULL gate <con_discon>");
  if (g->type == kFree) report_error("UNDEF gate <con_discon>");
  if (g->is_input() || g->spf) return;
  for (const Link& out : g->fanout) {
    const Link* in = fanin_link(out.gate, g);
    if (in == nullptr || !in->spf) return;
  }
  for (int i = 0; i < GL.nactive; ++i) active(i)->mark = 0;
  g->mark = 1;
  mark_cone(g);
  const bool offered = !(mode == 1 && (g->type == kAnd || g->type == kOr) && g->fanout.size() != 1);
  if (offered && sub_gate(g)) return;
  cal_oCSPF(g);
  if (g->spf->on.empty() || g->spf->off.empty()) {
    new_delete_gate(g);
    delete_dangling();
    return;
  }
  prune_inputs(g);
  if (g->type == kFree) return;
  mark_cone(g);
  if (g->type == kNot) {
    g->fanin[0].spf = std::make_unique<Func>(Func{g->spf->off, g->spf->on});
  } else {
    g = try_new_gates(g);
  }
  if (!fits(*g->outf, *g->spf)) {
    print_gate(g, "1111");
    report_error("confilict output funiction");
  }
}

bool ready(const Gate* g) {
  if (g->spf || (g->fanout.empty() && g->posi != kExtPos)) return false;
  for (const Link& l : g->fanout)
    if (!l.gate->spf) return false;
  return true;
}

}  // namespace

void con_discon(int mode) {
  if (GL.trace > 2) report_time("#enter con_discon");
  for (int i = 0; i < GL.nactive; ++i) clean_gate(active(i));
  forward();
  // A gate handed over once and left without sets (its successors' connections had none) is
  // not handed over again.
  std::unordered_set<Gate*> tried;
  while (!transduction_stop_now()) {
    Gate* next = nullptr;
    for (int i = 0; i < GL.nactive && next == nullptr; ++i)
      if (ready(active(i)) && !tried.count(active(i))) next = active(i);
    if (next == nullptr) break;
    tried.insert(next);
    condis_gate(next, mode);
  }
  clean_network();
  if (GL.trace > 2) report_time("#leave con_discon");
}

void lvl_discon() {
  if (GL.trace > 2) report_time("#enter con_discon");
  for (int i = 0; i < GL.nactive; ++i) clean_gate(active(i));
  forward();
  label_gate_level();
  int32_t top = 0;
  for (int i = 0; i < GL.nactive; ++i) top = std::max(top, active(i)->L1);
  for (int32_t level = top; level >= 0 && !transduction_stop_now(); --level) {
    std::vector<Gate*> at;
    for (int i = 0; i < GL.nactive; ++i)
      if (active(i)->L1 == level) at.push_back(active(i));
    for (Gate* g : at)
      if (g->type != kFree) condis_gate(g, 1);
  }
  clean_network();
  if (GL.trace > 2) report_time("#leave con_discon");
}

}  // namespace velquor::lorin
