/*
 * Computes the global on-set and off-set of gates from their inputs' functions and checks the
 * outputs against the functions required of them. forward_all clears outf on the active gates,
 * then walks back from the output records, so outf serves both as result and as visited mark;
 * gates that feed no output are left without one. cal_gate_output does a single gate once its
 * inputs are known. Link flags are not read here, so inversions have to be NOT gates, as
 * restore_not leaves them.
 */
#include "logic/lorin/forward.h"

#include <cstdlib>
#include <vector>

#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/shell.h"

namespace velquor::lorin {
namespace {

void and_like(Gate* g, bool dual, Cover& on, Cover& off) {
  const int n = GL.ninputs;
  const Func* first = g->fanin[0].gate->outf.get();
  on = first->on;
  off = first->off;
  for (size_t i = 1; i < g->fanin.size(); ++i) {
    const Func* h = g->fanin[i].gate->outf.get();
    // For an AND the on-sets intersect and the off-sets unite; dual swaps the two roles for an OR.
    // The kContain passes trim the covers between inputs, before the full passes at the end.
    if (!dual) {
      off = fOR(off, h->off);
      on = fAND(on, h->on);
    } else {
      off = fAND(off, h->off);
      on = fOR(on, h->on);
    }
    minimize(on, &off, MinMode::kContain, n);
    minimize(off, &on, MinMode::kContain, n);
  }
  minimize(on, &off, MinMode::kFull, n);
  minimize(off, &on, MinMode::kFull, n);
}

void forward_all(bool clean, bool check) {
  if (GL.trace > 2) report_time("#enter cal_forward");
  for (int i = 0; i < GL.nactive; ++i) {
    if (clean) clean_gate(active(i));
    active(i)->outf.reset();
  }
  for (OutRec* r : GL.o)
    if (r->gate != nullptr) forward_gate(r->gate);
  if (check) check_output();
  if (GL.trace > 2) report_time("#leave cal_forward");
}

}  // namespace

void cal_gate_output(Gate* g) {
  if (g->fanin.empty()) {
    print_gate(g, "1111");
    report_error("This gate does not have input <cal_gate_output>");
  }
  for (Link& l : g->fanin)
    if (!l.gate->outf) report_error("Input function is unknown <cal_gate_output>");
  if (g->type < kAnd || g->type > kXnr) {
    print_gate(g, "11");
    report_error("unknown gate type <cal_gate_output>");
  }
  auto f = std::make_unique<Func>();
  switch (g->type) {
    case kAnd:
    case kNand: {
      Cover on, off;
      and_like(g, false, on, off);
      f->on = std::move(g->type == kAnd ? on : off);
      f->off = std::move(g->type == kAnd ? off : on);
      break;
    }
    case kOr:
    case kNor: {
      Cover on, off;
      and_like(g, true, on, off);
      f->on = std::move(g->type == kOr ? on : off);
      f->off = std::move(g->type == kOr ? off : on);
      break;
    }
    case kNot:
      f->on = g->fanin[0].gate->outf->off;
      f->off = g->fanin[0].gate->outf->on;
      break;
    default: {  // XOR and XNR read their first two inputs only
      const Func* a = g->fanin[0].gate->outf.get();
      const Func* b = g->fanin.size() > 1 ? g->fanin[1].gate->outf.get() : a;
      Cover xnor = fOR(fAND(a->off, b->off), fAND(a->on, b->on));
      Cover xr = fOR(fAND(a->on, b->off), fAND(a->off, b->on));
      minimize(xr, &xnor, MinMode::kFull, GL.ninputs);
      minimize(xnor, &xr, MinMode::kFull, GL.ninputs);
      f->on = std::move(g->type == kXor ? xr : xnor);
      f->off = std::move(g->type == kXor ? xnor : xr);
    }
  }
  g->ncube = static_cast<int32_t>(std::min(f->on.size(), f->off.size()));
  g->outf = std::move(f);
}

void refresh_gate(Gate* g) {
  // A function still present is taken as current and nothing below it is looked at, so whoever
  // changes a gate has to reset outf on it and on the gates it feeds first.
  if (g->outf) return;
  for (Link& l : g->fanin) refresh_gate(l.gate);
  cal_gate_output(g);
}

void forward_gate(Gate* g) {
  interrupt_chk();
  // A gate reached by several paths is computed once. The recursion needs an acyclic network,
  // which Xinput checks for beforehand.
  if (g->outf) return;
  for (Link& l : g->fanin) forward_gate(l.gate);
  cal_gate_output(g);
}

void forward() { forward_all(true, true); }
void fffward() { forward_all(false, true); }
void forward_1st() { forward_all(true, false); }

void check_output() {
  // The constant outputs leave the list in one pass at the end (a listing on the way ignores
  // them, as they name no gate).
  std::vector<OutRec*> kept;
  kept.reserve(GL.o.size());
  for (size_t i = 0; i < GL.o.size(); ++i) {
    OutRec* r = GL.o[i];
    if (r->gate == nullptr) {
      std::printf("[Warning!] constant output terminal\n");
      continue;
    }
    if (!r->spf) report_error("function undefined <check_output>");
    Gate* g = r->gate;
    if (!g->outf) {
      print_gate(g, "1111");
      report_error("forward function is unknown <check_output>");
    }
    // Points outside both required sets are free: with on 11 and off 00, an AND gate and an OR
    // gate both pass.
    if (intersect(g->outf->on, r->spf->off) || intersect(g->outf->off, r->spf->on)) {
      std::fflush(stdout);
      std::fprintf(stderr, "This gate does not meet MSPF\n");
      std::fprintf(stderr, "given function is\n");
      print_c(stderr, r->spf->on, GL.ninputs);
      print_c(stderr, r->spf->off, GL.ninputs);
      // print_gate writes to GL.out, so it points at stderr for the report. It is restored before
      // end_program, since an interactive session goes on with the same GL.out.
      std::FILE* saved = GL.out;
      GL.out = stderr;
      print_gate(g, "1111");
      for (Link& l : g->fanin) {
        std::fprintf(stderr, "\n");
        print_gate(l.gate, "11");
        if (!l.gate->is_input())
          for (Link& m : l.gate->fanin) print_gate(m.gate, "11");
      }
      GL.out = saved;
      end_program();
    }
    kept.push_back(r);
  }
  GL.o = std::move(kept);
  if (GL.trace >= 2) std::printf("#network is verified as correct\n");
}

}  // namespace velquor::lorin
