#include "logic/lorin/cleanup.h"

#include <cstdio>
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

void mark_reached(Gate* g) {
  if (g->is_input() || g->type == kFree || g->dead == 0) return;
  g->dead = 0;
  for (Link& l : g->fanin) mark_reached(l.gate);
}

void retarget_outputs(Gate* from, Gate* to) {
  bool any = false;
  for (OutRec* r : GL.o)
    if (r->gate == from) r->gate = to, any = true;
  if (any) {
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

bool is_constant(const Func* f) { return f->on.empty() || f->off.empty(); }

// Merges gates whose functions are equal (complementary: comp) into the lower one; returns
// true when something changed.
bool merge_pass(bool comp) {
  interrupt_chk();
  label_gate_level();
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* a = active(i);
    for (int j = 0; j < GL.nactive; ++j) {
      Gate* b = active(j);
      if (b == a || a->L1 > b->L1) continue;
      if (comp && b->type == kNot) continue;
      if (!a->outf || !b->outf)
        report_error(comp ? "NULL outf <mg_comp_gate> in <initial.c>"
                          : "NULL outf <mg_same_gate> in <initial.c>");
      const bool match =
          comp ? !intersect(a->outf->on, b->outf->on) && !intersect(a->outf->off, b->outf->off)
               : !intersect(a->outf->on, b->outf->off) && !intersect(a->outf->off, b->outf->on);
      if (!match) continue;
      if (GL.mis && (a->type == kAnd || a->type == kOr)) continue;
      if (GL.trace >= 2)
        std::printf(comp ? "#gate %d is comp as gate %d gate\n"
                         : "#gate %d is same as gate %d gate\n",
                    b->id, a->id);
      if (!comp) {
        replace_gate(b, a);
      } else {
        while (!b->fanin.empty()) new_disconnect_2gate(b->fanin.front().gate, b);
        connect_2gate(a, b);
        b->type = kNot;
      }
      clean_network();
      return true;
    }
  }
  return false;
}

}  // namespace

void mg_same_gate() {
  while (merge_pass(false)) {
  }
}

void mg_comp_gate() {
  while (merge_pass(true)) {
  }
}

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
  for (bool found = true; found;) {
    found = false;
    for (int i = 0; i < GL.nactive; ++i) {
      Gate* g = active(i);
      if (g->fanin.size() != 1 || (g->type != kAnd && g->type != kOr)) continue;
      Gate* f = g->fanin[0].gate;
      replace_gate(g, f);
      found = true;
      break;
    }
  }
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->fanin.size() == 1) active(i)->type = kNot;
  for (int i = 0; i < GL.nactive; ++i) active(i)->id = GL.ninputs + i;
  forward();
  for (bool found = true; found;) {
    found = false;
    for (int i = 0; i < GL.nactive; ++i) {
      Gate* g = active(i);
      const bool constant = g->outf && is_constant(g->outf.get());
      if (!constant && !(g->fanout.empty() && g->posi != kExtPos)) continue;
      std::printf("#gate %d is null gate\n", g->id);
      g->posi = kInt;
      new_delete_gate(g);
      found = true;
      break;
    }
  }
  clean_network();
  for (size_t i = 0; i < GL.o.size();) {
    OutRec* r = GL.o[i];
    if (r->spf && is_constant(r->spf.get())) {
      std::printf("[Warning!] constant output terminal\n");
      r->gate = nullptr;
      GL.o.erase(GL.o.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
  mg_same_gate();
  mg_comp_gate();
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
