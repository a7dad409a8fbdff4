/*
 * Labels the active gates with two levels: L1 recursively from the inputs, then L0 back from the
 * gates without fanout, which start at the largest L1, so the network must have no cycles.
 */
#include "logic/lorin/levels.h"

#include "logic/lorin/network.h"

namespace velquor::lorin {
namespace {

void level_from_inputs(Gate* g) {
  if (g->fanin.empty()) {
    g->L1 = 1;
    return;
  }
  int32_t top = 0;
  for (Link& l : g->fanin) {
    Gate* h = l.gate;
    if (!h->is_input() && h->L1 == 0) level_from_inputs(h);
    if (h->L1 > top) top = h->L1;
  }
  g->L1 = top + 1;
}

// top + 1 marks a gate not labelled yet. With top 3, a gate read by gates at 3 and 2 gets 1: the
// earliest reader decides.
void level_to_outputs(Gate* g, int32_t top) {
  if (g->fanout.empty()) {
    g->L0 = top;
    return;
  }
  int32_t low = top + 1;
  for (Link& l : g->fanout) {
    Gate* h = l.gate;
    if (h->L0 == top + 1) level_to_outputs(h, top);
    if (h->L0 < low) low = h->L0;
  }
  g->L0 = low - 1;
}

}  // namespace

void label_gate_level() {
  for (Gate* g : GL.igates) g->L1 = 0;
  for (int i = 0; i < GL.nactive; ++i) active(i)->L1 = 0;
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->L1 == 0) level_from_inputs(active(i));
  int32_t top = 0;
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->L1 > top) top = active(i)->L1;
  for (int i = 0; i < GL.nactive; ++i) active(i)->L0 = top + 1;
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->L0 == top + 1) level_to_outputs(active(i), top);
}

}  // namespace velquor::lorin
