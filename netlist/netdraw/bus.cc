// Bus pin compaction. Netlists describe buses bit by bit (pins d[0], d[1] ... and a net per
// bit); a group of parallel bit nets that join the same pins bit for bit becomes one bus net
// between bus pins named after the range of bits, drawn as one thick line.
#include "netlist/netdraw/bus.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "netlist/netdraw/messages.h"
#include "netlist/netdraw/model.h"

namespace velquor::netdraw {
namespace {

bool is_bit_pin(const std::string& name) { return name.find('[', 1) != std::string::npos; }

std::string base_name(const std::string& name) { return name.substr(0, name.find('[')); }

int bit_index(const std::string& name) {
  const std::size_t open = name.find('[');
  return std::atoi(name.c_str() + open + 1);
}

// One pin of the bus on one owner: the connection of every net of the bundle to it.
struct Group {
  const ModCell* owner;
  std::string base;
  std::vector<DotCell*> copies;  // one per net of the bundle, in the bundle's net order
};

struct Bundle {
  std::vector<NetCell*> nets;
  std::vector<Group> groups;
};

int count_dots(const NetCell* n) {
  int c = 0;
  for (const DotCell* d = n->dots; d; d = d->next) ++c;
  return c;
}

// True when net n joins the same owners through pins of the same base names as net m.
bool same_signature(const NetCell* m, const NetCell* n) {
  if (count_dots(m) != count_dots(n)) return false;
  for (const DotCell* a = m->dots; a; a = a->next) {
    bool found = false;
    for (const DotCell* b = n->dots; b && !found; b = b->next)
      found = a->pin->owner == b->pin->owner && base_name(a->pin->name) == base_name(b->pin->name);
    if (!found) return false;
  }
  return true;
}

// Fills the groups of a bundle; false when its nets do not join every pin once bit for bit.
bool make_groups(Bundle& b) {
  b.groups.clear();
  const std::size_t n = b.nets.size();
  for (const DotCell* d = b.nets[0]->dots; d; d = d->next)
    b.groups.push_back({d->pin->owner, base_name(d->pin->name), {}});
  for (NetCell* net : b.nets) {
    for (Group& g : b.groups) {
      DotCell* hit = nullptr;
      int hits = 0;
      for (DotCell* d = net->dots; d; d = d->next)
        if (d->pin->owner == g.owner && base_name(d->pin->name) == g.base) {
          hit = d;
          ++hits;
        }
      if (hits != 1) return false;
      g.copies.push_back(hit);
    }
    if (count_dots(net) != static_cast<int>(b.groups.size())) return false;
  }
  (void)n;
  return b.groups.size() >= 2;
}

}  // namespace

void make_bus_pin(State& st, ModCell* module) {
  std::vector<NetCell*> bits;
  for (NetCell* n = module->nets; n; n = n->next) {
    if (!n->dots) continue;
    bool all = true;
    for (DotCell* d = n->dots; d && all; d = d->next) all = is_bit_pin(d->pin->name);
    if (all) bits.insert(bits.begin(), n);
  }
  if (bits.empty()) return;
  std::vector<Bundle> bundles;  // newest first
  for (NetCell* n : bits) {
    bool joined = false;
    for (Bundle& b : bundles)
      if (same_signature(b.nets.back(), n)) {
        b.nets.push_back(n);
        joined = true;
        break;
      }
    if (!joined) bundles.insert(bundles.begin(), Bundle{{n}, {}});
  }
  std::vector<Bundle> kept;
  for (Bundle& b : bundles) {
    if (!make_groups(b)) continue;
    // Every group follows the bit order of the first, highest bit first.
    std::vector<std::size_t> order(b.nets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const Group& first = b.groups[0];
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return bit_index(first.copies[x]->pin->name) > bit_index(first.copies[y]->pin->name);
    });
    Bundle sorted;
    for (std::size_t i : order) sorted.nets.push_back(b.nets[i]);
    for (Group& g : b.groups) {
      Group s{g.owner, g.base, {}};
      for (std::size_t i : order) s.copies.push_back(g.copies[i]);
      sorted.groups.push_back(std::move(s));
    }
    // Split where the bits of any group stop running by one.
    std::size_t start = 0;
    const std::size_t n = sorted.nets.size();
    for (std::size_t i = 1; i <= n; ++i) {
      bool cut = i == n;
      for (const Group& g : sorted.groups)
        if (i < n && std::abs(bit_index(g.copies[i]->pin->name) -
                              bit_index(g.copies[i - 1]->pin->name)) != 1)
          cut = true;
      if (!cut) continue;
      Bundle part;
      part.nets.assign(sorted.nets.begin() + start, sorted.nets.begin() + i);
      for (const Group& g : sorted.groups)
        part.groups.push_back({g.owner, g.base,
                               {g.copies.begin() + start, g.copies.begin() + i}});
      kept.push_back(std::move(part));
      start = i;
    }
  }
  if (kept.empty()) return;
  std::vector<NetCell*> bus_nets;
  for (Bundle& b : kept) {
    NetCell* net = st.design.make<NetCell>();
    for (Group& g : b.groups) {
      PinCell* first = g.copies.front()->pin;
      PinCell* last = g.copies.back()->pin;
      ModCell* owner = last->owner;
      PinCell* p = make_pin_cell(st.design, owner,
                                 format("%s[%d:%d]", base_name(last->name).c_str(),
                                        bit_index(first->name), bit_index(last->name)),
                                 last->type);
      p->line_kind = 4;
      p->locate->row = last->locate->row;
      p->locate->pin_x = last->locate->pin_x;
      PinCell*& list = last->type < 32 ? owner->in_pins : owner->out_pins;
      p->next = list;
      list = p;
      DotCell* d = make_pin_dot(st.design, p, owner == module ? 2 : 1);
      d->net = net;
      d->next = net->dots;
      net->dots = d;
    }
    for (NetCell* bit : b.nets) {
      for (NetCell** at = &module->nets; *at; at = &(*at)->next)
        if (*at == bit) {
          *at = bit->next;
          break;
        }
      for (DotCell* d = bit->dots; d; d = d->next) {
        ModCell* owner = d->pin->owner;
        PinCell** list = d->pin->type < 32 ? &owner->in_pins : &owner->out_pins;
        for (; *list; list = &(*list)->next)
          if ((*list)->name == d->pin->name) {
            *list = (*list)->next;
            break;
          }
      }
    }
    bus_nets.push_back(net);
  }
  for (NetCell* net : bus_nets) {
    net->next = module->nets;
    module->nets = net;
  }
}

}  // namespace velquor::netdraw
