#include "logic/lorin/cspf.h"

#include <algorithm>
#include <cstdio>

#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/shell.h"

namespace velquor::lorin {
namespace {

int fanin_priority(const Gate* g) {
  if (g->is_input()) return 110;
  return static_cast<int>(g->fanout.size()) + (g->posi == kExtPos ? 1 : 0);
}

// The fan-in link in `dst` of the connection from `src`.
Link* link_from(Gate* dst, const Gate* src) {
  for (Link& l : dst->fanin)
    if (l.gate == src) return &l;
  return nullptr;
}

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
  if (g->type == kAnd || g->type == kOr) return !intersect(s.on, b) && !intersect(s.off, a);
  return !intersect(s.on, a) && !intersect(s.off, b);
}

void sub_cal_cspf(Gate* g) {
  interrupt_chk();
  if (g->is_input() || g->spf) return;
  for (const Link& out : g->fanout) {
    const Link* in = link_from(out.gate, g);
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
    l.gate->save.reset();
  }
  switch (g->type) {
    case kNot:
      for (Link& l : g->fanin) *l.spf = Func{s.off, s.on};
      return true;
    case kXor:
    case kXnr: {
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
  if (s.on.empty() && (g->type == kOr || g->type == kNand)) {
    for (Link& l : g->fanin) *l.spf = g->type == kOr ? Func{{}, s.off} : Func{s.off, {}};
    return true;
  }
  if (s.off.empty() && (g->type == kAnd || g->type == kNor)) {
    for (Link& l : g->fanin) *l.spf = g->type == kAnd ? Func{s.on, {}} : Func{{}, s.on};
    return true;
  }
  if (GL.quick) return quick_iCSPF(g);
  if (!quick_iCSPF(g)) return false;
  // The inputs that carry the controlling value somewhere, in reverse fan-in order; those
  // that the others make redundant give up their share.
  std::vector<Gate*> members;
  for (const Link& l : g->fanin)
    if (!(or_like(g) ? l.spf->on : l.spf->off).empty()) members.insert(members.begin(), l.gate);
  for (Link& l : g->fanin) *l.spf = Func{};
  for (size_t i = 0; i < members.size();) {
    if (if_redundant(members, members[i], g)) members.erase(members.begin() + static_cast<long>(i));
    else ++i;
  }
  std::vector<Gate*> hidden;
  for (const Link& l : g->fanin) {
    Gate* f = l.gate;
    if (f->save || std::find(members.begin(), members.end(), f) != members.end()) continue;
    f->save = std::move(f->outf);
    f->outf = std::make_unique<Func>();
    hidden.push_back(f);
  }
  const bool ok = covering_step(g);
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
    unlink_2gate(l.gate, g);
    i = 0;
  }
}

void cal_cspf() {
  if (GL.trace > 2) report_time("#enter cal_cspf");
  for (int i = 0; i < GL.nactive; ++i) {
    std::vector<Link>& in = active(i)->fanin;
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
    if (g->posi == kExtPos && g->fanout.empty()) sub_cal_cspf(g);
  }
  if (GL.trace > 2) report_time("#leave cal_cspf");
}

}  // namespace velquor::lorin
