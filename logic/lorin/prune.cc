#include <cstdio>
#include <vector>

#include "logic/lorin/cspf.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/shell.h"
#include "logic/lorin/transduce.h"

namespace velquor::lorin {
namespace {

bool cut = false;

}  // namespace

bool transduction_stop_now() {
  // The clock costs a system call, and the pair loops ask often: it is read every 64th time.
  static unsigned calls = 0;
  if (!cut && limit_throws && calls++ % 64 == 0) cut = time_is_up();
  return cut;
}

bool run_transduction(void (*step)()) {
  cut = false;
  // A limit that an earlier command reached stays reached: the time given is spent.
  const int32_t saved = GL.no_limit;
  if (GL.time_limit > 0) GL.no_limit = 0;
  limit_throws = true;
  try {
    step();
  } catch (const LimitReached&) {
    // Thrown only from the computations between two changes: the network is whole.
    cut = true;
  }
  limit_throws = false;
  if (!cut) {
    GL.no_limit = saved;
    return false;
  }
  // The limit is spent; what follows (a write) may still save the network.
  GL.no_limit = 1;
  std::printf("#### Time Over !! (%d sec) ####\n", GL.time_limit);
  return true;
}

bool fits(const Func& out, const Func& s) {
  return !intersect(out.on, s.off) && !intersect(out.off, s.on);
}

bool not_of_input(const Gate* h) {
  return h->type == kNot && !h->fanin.empty() && h->fanin[0].gate->is_input();
}

void mark_cone(Gate* g) {
  for (int i = 0; i < GL.nactive; ++i) active(i)->cone = 0;
  add_cone(g);
}

void add_cone(Gate* g) {
  std::vector<Gate*> stack{g};
  while (!stack.empty()) {
    Gate* h = stack.back();
    stack.pop_back();
    if (h->is_input() || h->cone == 1) continue;
    h->cone = 1;
    for (const Link& l : h->fanout) stack.push_back(l.gate);
  }
}

void mark_succ_outf(Gate* g) {
  std::vector<Gate*> stack{g};
  g->outf.reset();
  while (!stack.empty()) {
    Gate* h = stack.back();
    stack.pop_back();
    for (const Link& l : h->fanout)
      if (l.gate->outf) {
        l.gate->outf.reset();
        stack.push_back(l.gate);
      }
  }
}

void mark_proc_outf(Gate* g) {
  if (g->is_input()) return;
  g->outf.reset();
  g->spf.reset();
  for (Link& l : g->fanin) {
    l.spf.reset();
    Gate* h = l.gate;
    if (!h->is_input() && h->posi != kExtPos && h->fanout.size() == 1) mark_proc_outf(h);
  }
}

void mark_proc_oMSP(Gate* g) {
  if (g->is_input()) return;
  g->spf.reset();
  for (Link& l : g->fanin) {
    l.spf.reset();
    if (l.gate->spf) mark_proc_oMSP(l.gate);
  }
}

namespace {

// Whether a goes behind b in a new gate's fan-in list.
bool goes_behind(const Gate* a, const Gate* b) {
  auto marked_user = [](const Gate* h) {
    for (const Link& l : h->fanout)
      if (l.gate->mark == 1) return true;
    return false;
  };
  if (a->is_input()) return false;
  if (b->is_input()) return true;
  if (a->spf) return false;
  if (b->spf) return true;
  const size_t fa = a->fanout.size(), fb = b->fanout.size();
  if (fa == 1) return fb > 1;
  if (fb == 1) return false;
  if (fa > 2) return false;
  if (!marked_user(a)) return false;
  if (fb > 2) return true;
  return !marked_user(b);
}

}  // namespace

void sort_fanin(Gate* f) {
  // The order is not strict for gates with two fan-outs against gates with more: the
  // exchanges stop after as many as a full sort could need.
  const size_t n = f->fanin.size();
  size_t budget = n * n + 1;
  for (bool swapped = true; swapped && budget > 0; --budget) {
    swapped = false;
    for (size_t k = 0; k + 1 < n; ++k)
      if (goes_behind(f->fanin[k].gate, f->fanin[k + 1].gate)) {
        std::swap(f->fanin[k], f->fanin[k + 1]);
        swapped = true;
        break;
      }
  }
}

bool cpruning() {
  bool any = false;
  for (bool restart = true; restart;) {
    restart = false;
    for (int i = 0; i < GL.nactive && !restart; ++i) {
      Gate* g = active(i);
      if (!g->spf) report_error("oCSPF unknown <cpruning>");
      if (g->type == kNot) continue;
      bool removed = false;
      for (bool again = true; again && g->type != kFree;) {
        again = false;
        for (const Link& l : g->fanin) {
          if (!l.spf) report_error("iCSPF unknown <cpruning>");
          if (g->spf->on.empty() || g->spf->off.empty()) break;
          if (l.spf->on.empty() || l.spf->off.empty()) {
            disconnect_2gate(l.gate, g);
            removed = again = true;
            break;
          }
        }
      }
      if (removed) any = restart = true;
    }
  }
  return any;
}

void cspf_pruning() {
  if (GL.trace > 2) report_time("enter cspf_pruning");
  for (int i = 0; i < GL.nactive; ++i) clean_gate(active(i));
  do {
    clean_network();
    forward();
    cal_cspf();
  } while (cpruning() && !transduction_stop_now());
  if (GL.trace > 2) report_time("leave cspf_pruning");
}

}  // namespace velquor::lorin
