/*
 * Ties literal columns to their pins and wraps the making and removal of gates with trace output,
 * leaving the list work to the network functions.
 */
#include "synth/multilevel/primitives.h"

#include <cstdio>

namespace velquor::multilevel {

// Holds at most L entries, and an entry's index is its column: with L = 5 and two extracted ORs,
// columns 0 and 1 are theirs and 2 to 4 belong to the first three input pins.
std::vector<LiteralEntry> literal_table(const Network& n, int L) {
  std::vector<LiteralEntry> t;
  t.reserve(static_cast<std::size_t>(L));
  for (Gate* g = n.or_root; g && static_cast<int>(t.size()) < L; g = g->same_next)
    if (g->kind == kExtractedOr) t.push_back({g->fout, nullptr});
  for (Pin* p = n.pin_root; p && static_cast<int>(t.size()) < L; p = p->next)
    if (p->kind == kInput) t.push_back({p, nullptr});
  for (Pin* p = n.pin_root; p; p = p->next) {
    if (p->kind != kNot || p->parent == nullptr) continue;
    const Pin* s = first_source(p->parent);
    for (LiteralEntry& e : t)
      if (e.p_pin == s) {
        e.n_pin = p;
        break;
      }
  }
  return t;
}

Gate* allocate_gate(Network& n, std::int32_t kind, const char* what) {
  Gate* g = make_numbered_gate(n, kind);
  if (trace_on()) std::printf("%s %d-%d allocated\n", what, g->kind, g->id);
  return g;
}

// Unlike remove_gate_recursive, it keeps source gates left without readers. Gates that read g
// simply lose that fan-in.
void remove_gate(Network& n, Gate* g) {
  while (g->fin_root) disconnect(n, g->fin_root);
  if (g->fout) {
    while (g->fout->ref_root) disconnect(n, g->fout->ref_root);
    unlink_pin(n.pin_root, g->fout);
    n.pins.release(g->fout);
    g->fout = nullptr;
  }
  unlink_gate(n.gate_root, g);
  unlink_same(kind_root(n, g->kind), g);
  if (trace_on()) std::printf("gate %d-%d removed\n", g->kind, g->id);
  n.gates.release(g);
}

}  // namespace velquor::multilevel
