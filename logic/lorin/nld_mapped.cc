/*
 * Writes a mapped network as an NLD module: each gate becomes one cell instance, except that an
 * AND or OR grouped into a NAND or NOR shares the instance of that root. outnld_mapped groups the
 * gates and hands MappedCells to write_nld, which asks it for instance lines and pin names. The
 * def-comp lines and the pins each build the instance name from the root's cell class and id, so
 * the two have to agree.
 */
#include <cstdio>
#include <string>

#include "logic/lorin/iog.h"
#include "logic/lorin/lif.h"
#include "logic/lorin/network.h"
#include "logic/lorin/nld.h"
#include "logic/lorin/techmap.h"

namespace velquor::lorin {
namespace {

bool member(const Gate* g) { return is_and_or(g) && g->group == 1 && !g->fanout.empty(); }

// The instance a gate is part of: a member belongs to the root it feeds.
const Gate* instance_of(const Gate* g) { return member(g) ? g->fanout[0].gate : g; }

// A grouped NOR becomes an AOI and a grouped NAND an OAI, with one digit per fan-in: a NOR fed by
// a two-input AND member and by one plain signal gives "aoi--21".
std::string cell_class(const Gate* g) {
  const size_t n = g->fanin.size();
  if ((g->type == kNand || g->type == kNor) && g->group == 1) {
    std::string shape = g->type == kNor ? "aoi--" : "oai--";
    for (const Link& l : g->fanin)
      shape += std::to_string(member(l.gate) ? l.gate->fanin.size() : size_t{1});
    return shape;
  }
  switch (g->type) {
    case kAnd: return "and--" + std::to_string(n);
    case kOr: return "or--" + std::to_string(n);
    case kNand: return "nand--" + std::to_string(n);
    case kNor: return "nor--" + std::to_string(n);
    case kNot: return "inv-";
    case kXor: return "eor--2";
    case kXnr: return "enor--2";
    default: return "unknown-";
  }
}

std::string instance_name(const Gate* g) {
  const Gate* i = instance_of(g);
  return cell_class(i) + "_" + std::to_string(i->id);
}

size_t place(const Gate* user, const Gate* src) {
  size_t k = 0;
  while (k < user->fanin.size() && user->fanin[k].gate != src) ++k;
  return k;
}

// The AND and OR members of a grouped gate are pins of its AOI or OAI instance.
class MappedCells : public NldCells {
 public:
  void comps(std::FILE* out, const Gate* g) const override {
    if (member(g)) return;
    std::fprintf(out, "\t(def-comp\t%s", cell_class(g).c_str());
    std::fprintf(out, "\t%s_%d)\n", cell_class(g).c_str(), g->id);
  }
  std::string input_pin(const Gate* user, const Gate* src) const override {
    const Gate* root = instance_of(user);
    std::string pin;
    if (root != user) {
      // The letter is the member's place in the root and the digit the source's place in the
      // member: the first input of the second member is pin b1.
      pin = std::string(1, static_cast<char>('a' + place(root, user))) + std::to_string(place(user, src) + 1);
    } else if (user->group == 1 && (user->type == kNand || user->type == kNor)) {
      pin = std::string(1, static_cast<char>('a' + place(user, src)));
    } else if (user->type == kNot) {
      pin = "in";
    } else {
      pin = "in" + std::to_string(place(user, src) + 1);
    }
    return instance_name(user) + "." + pin;
  }
  std::string output_pin(const Gate* g) const override {
    if (member(g)) return {};
    const char* pin = g->group == 1 ? "nout" : g->type == kAnd || g->type == kOr || g->type == kXor ? "out" : "nout";
    return instance_name(g) + "." + pin;
  }
};

}  // namespace

void outnld_mapped(const std::string& module) {
  // Grouping comes first, since the cell classes and pin names read each gate's group.
  group_gate();
  MappedCells cells;
  write_nld(module, cells);
}

}  // namespace velquor::lorin
