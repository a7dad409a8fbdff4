/*
 * Answers questions about nets as seen from one module: which nets touch its level, what they join
 * inside and outside it, and whether they are supplies. level_nets and pin_census start from pins
 * and reach a net through the pin's dot, so a pin without a dot contributes nothing. The model is
 * read and not changed.
 */
#include "netlist/cellfit/level_nets.h"

#include <algorithm>

namespace velquor::cellfit {

using namespace netlist;

NetCensus net_census(const Net* n, const Module* m) {
  NetCensus c;
  for (const Dot* d = n->dots; d; d = d->next) {
    const Pin* q = d->pin;
    const Module* owner = q->owner_module();
    if (!owner || !inside_module(owner, m)) {
      ++c.outside;
      continue;
    }
    // An input of a library cell directly under m counts in both child and in, while m's own pins
    // count in ext alone, even when m is itself a library cell.
    if (owner == m) ++c.ext;
    else if (owner->parent == m) ++c.child;
    if (owner->kind != kPcdModule || owner == m) continue;
    if (q->type == kInput) ++c.in;
    else if (q->type == kOutput) ++c.out;
    else if (q->type == kTristate) {
      ++c.tri;
      if (q->note == kNoteBidirect) ++c.bid;
    }
  }
  return c;
}

NetCensus pin_census(const Pin* p, const Module* m) {
  if (!p->dot) return NetCensus{};
  return net_census(p->dot->net, m);
}

std::vector<Net*> level_nets(const Module* m) {
  std::vector<Net*> nets;
  auto consider = [&](const Pin* p) {
    if (p->dot) nets.push_back(p->dot->net);
  };
  for (const Pin* p : m->pins) consider(p);
  for (const Module* c : m->children)
    for (const Pin* p : c->pins) consider(p);
  // The net list runs newest first, that is in descending creation order; creation numbers are
  // unique, so equal neighbours are one net met twice.
  std::sort(nets.begin(), nets.end(), [](const Net* a, const Net* b) { return a->seq > b->seq; });
  nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
  return nets;
}

Supply supply_of(const std::string& name) {
  if (name == "Vdd!" || name == "VDD") return Supply::kVdd;
  if (name == "GND!" || name == "VSS") return Supply::kGnd;
  return Supply::kNone;
}

Supply net_supply(const Net* n) {
  for (const Dot* d = n->dots; d; d = d->next) {
    const Module* owner = d->pin->owner_module();
    // If this first pin has no supply name the answer is kNone, and later pins are not tried.
    if (d->pin->type == kGlobal && owner && owner->kind == kNldModule)
      return supply_of(d->pin->name->name);
  }
  return Supply::kNone;
}

}  // namespace velquor::cellfit
