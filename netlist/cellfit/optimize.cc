// The constraint-driven optimization: five passes over the failing constraints, worst first,
// each repairing one kind of failure by changing cells (cell_replacement.h), and the times
// brought up to date after every pass that changed something.
#include "netlist/cellfit/optimize.h"

#include <algorithm>
#include <cstdio>

#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/cell_replacement.h"
#include "netlist/cellfit/constraints.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

// Delay buffers stop here: a library whose delay buffer adds little would otherwise fill the
// design with them.
constexpr int kDelayBufferLimit = 1000;

// The pins of a class in the order of its instances' pins (the reverse of its list), where the
// class's arcs point.
std::vector<Pin*> class_pins_in_module_order(const Class* cls) {
  std::vector<Pin*> pins;
  for (Pin* p = cls->pins; p; p = p->next) pins.push_back(p);
  std::reverse(pins.begin(), pins.end());
  return pins;
}

// A class missing from the list gives members.size(), so the callers' loops, which start at this
// index or one past it, do not run at all.
std::size_t member_index(const std::vector<Class*>& members, const Class* cls) {
  for (std::size_t i = 0; i < members.size(); ++i)
    if (members[i] == cls) return i;
  return members.size();
}

// One clock pin is enough to make the whole net a clock net; the callers then ask buffer_group for
// clock drivers instead of ordinary ones.
bool net_has_clock(const Net* n) {
  for (Dot* d = n->dots; d; d = d->next)
    if (d->pin->note == kNoteClock) return true;
  return false;
}

// The message form of the power improvements: text, the pin's module, " pin(<name>)".
int fail(Model& m, const char* text, const Pin* p) {
  // The result is 0 so that a caller can refuse with "return fail(...)" and opt counts no change.
  // The buffer loops use it just for the message and return 1 themselves.
  std::fprintf(m.out, "%s", text);
  print_module_name(m, p->owner_module());
  std::fprintf(m.out, " pin(%s)\n", p->name->name.c_str());
  return 0;
}

// Null comes back, after the message, for a missing group and for an empty one alike, so a caller
// that gets a list may use back() without a check.
const std::vector<Class*>* buffer_group(Model& m, bool clock) {
  const std::vector<Class*>* g = clock ? get_clock_driver(m) : get_driver(m);
  if (!g || g->empty()) {
    std::fprintf(m.out, clock ? " ?? clock buffer PCD not found\n" : " ?? buffer PCD not found\n");
    return nullptr;
  }
  return g;
}

// The first plain output stands for the class; 3-state outputs do not count. A class without one
// gives 0, which makes slow_down pass over it and makes any positive load group too heavy for it
// in the power-up checks.
double class_output_capacity(Model& m, const Class* c) {
  for (Pin* p = c->pins; p; p = p->next)
    if (p->type == kOutput) return pin_capacity(m, p);
  return 0;
}

// Replaceable driver: a cell of a group, not frozen.
int power_up_cell(Model& m, Pin* pin, int n) {
  Module* cell = pin->owner_module();
  Net* net = pin->dot->net;
  // The net's load includes the driving pin itself, and the driver has to carry the rest. With 10
  // on the net and 1 for this pin, 9 is compared with the capacities.
  double load = net->load - pin_load_calc(m, pin);
  bool clock = net_has_clock(net);
  int outputs = 0;
  for (Pin* p = cell->cls->pins; p; p = p->next)
    if (p->type == kOutput || p->type == kTristate) ++outputs;
  const std::vector<Class*>& members = cell->group->members;
  std::size_t own = member_index(members, cell->cls);
  // A member without a pin of this number gets -1e300, below any real load, so none of the
  // comparisons below can choose it.
  auto capacity_of = [&](const Class* c) {
    const Pin* cp = corresponding_class_pin(c, pin->number);
    return cp ? pin_capacity(m, cp) : -1e300;
  };
  // For a 3-state pin a swap within the group is the one remedy tried: neither parallel copies nor
  // buffers follow when no member carries the load.
  if (pin->type == kTristate) {
    for (std::size_t i = own; i < members.size(); ++i)
      if (capacity_of(members[i]) >= load) return replace_cell(m, pin, members[i]) ? 1 : 0;
    return fail(m, " ?? no satisfied power PCD for tristate module ", pin);
  }
  if (pin->type != kOutput) return 0;
  double own_capacity = pin_capacity(m, class_pin_of(pin));
  // The failure was collected before the pass began, so an earlier repair in the same pass may
  // already have relieved this net.
  if (own_capacity >= load) {
    std::fprintf(m.out, "    already improved\n");
    return 0;
  }
  // The first sufficient member in list order wins, which relies on opt having sorted the groups
  // by the pass key just before. The use of members.back() as the strongest member below rests on
  // the same order.
  for (std::size_t i = own; i < members.size(); ++i)
    if (capacity_of(members[i]) >= load) return replace_cell(m, pin, members[i]) ? 1 : 0;
  // A driver with no capacity left could not even drive a buffer, so it first moves to the next
  // member that has some. The load is still too high then; the second power-up pass collects the
  // failure afresh and can go on from there.
  if (own_capacity <= 0) {
    for (std::size_t i = own + 1; i < members.size(); ++i)
      if (capacity_of(members[i]) > 0) {
        if (!replace_cell(m, pin, members[i])) return 0;
        std::fprintf(m.out, " ?  more improvement should be done\n");
        return 1;
      }
    return fail(m, " ?? no more replaceable PCD for module ", pin);
  }
  if (outputs == 1) {
    // The strongest member gives the smallest copy count k, and the walk then goes back to weaker
    // members as long as they manage with k copies as well. If the last member needs 3, the one
    // before it 3 and the next one 4, the middle one is picked. The walk ends at a member without
    // positive capacity.
    int k = copies_needed(m, pin, capacity_of(members.back()), load, n);
    if (k <= n) {
      std::size_t pick = members.size() - 1;
      while (pick > 0 && capacity_of(members[pick - 1]) > 0 &&
             copies_needed(m, pin, capacity_of(members[pick - 1]), load, n) <= k)
        --pick;
      Class* member = members[pick];
      // The copies load every input net k times: the drivers there must carry it.
      bool inputs_fit = true;
      for (Pin* q : cell->pins) {
        if (!q->dot || q->type != kInput) continue;
        const Pin* mp = corresponding_class_pin(member, q->number);
        Net* in = q->dot->net;
        // The present pin's share is replaced by that of k new pins: with 10 on the net, 2 for the
        // old pin, k = 3 and 2.5 for each new pin, the driver would see 10 - 2 + 7.5 = 15.5. A
        // 3-state pin anywhere on the input net rules the copies out.
        double in_load =
            in->load - pin_load_calc(m, q) + k * (mp ? pin_load_calc(m, mp) : 0.0);
        for (Dot* d = in->dots; d && inputs_fit; d = d->next) {
          const Module* owner = d->pin->owner_module();
          if (d->pin->type == kTristate) inputs_fit = false;
          else if (owner && owner->kind == kPcdModule && d->pin->type == kOutput &&
                   in_load > class_pin_of(d->pin)->max_load)
            inputs_fit = false;
        }
      }
      if (inputs_fit) {
        make_parallel(m, pin, member, k);
        return 1;
      }
    }
  }
  // Buffers are the last resort, reached when no member is strong enough and copies are too many,
  // would overload an input net, or are ruled out because the cell has several outputs.
  const std::vector<Class*>* buffers = buffer_group(m, clock);
  if (!buffers) return 0;
  double buffer_capacity = class_output_capacity(m, buffers->back());
  // One buffer has to carry a whole load group, so a group heavier than the strongest buffer can
  // take makes the tree impossible. This is tested before the first insertion so that a refusal
  // leaves the netlist as it was.
  for (const LoadGroup& g : load_groups(m, net, pin->dot, 0))
    if (g.load > buffer_capacity)
      return fail(m, " ?? buffer insertion impossible!  lack of buffer power for ", pin);
  // Each level puts buffers between the driver and what it drove before, and returns the load the
  // driver then sees. With capacity 12 and load 100, level 0 may give 30, still too much, and
  // level 1 may give 9, which ends the loop. A stronger member is also tried after each level,
  // since the smaller load may now be within its reach.
  for (int level = 0;; ++level) {
    if (OPT_quit) return 1;
    double next = insert_buffers(m, pin, load, level, clock);
    // A level that brings no relief ends the loop. The result is still 1, because buffers may
    // stand by now and opt has to recalculate loads and times.
    if (next >= load) {
      fail(m, " ?? no more replaceable PCD to drive inserted buffer for ", pin);
      return 1;
    }
    load = next;
    if (pin_capacity(m, class_pin_of(pin)) >= load) return 1;
    for (std::size_t i = own + 1; i < members.size(); ++i)
      if (capacity_of(members[i]) >= load) {
        replace_cell(m, pin, members[i]);
        return 1;
      }
  }
}

// Fixed driver: a pin of the top module, of a frozen cell or of a cell without group.
int power_up_fixed(Model& m, Pin* pin) {
  Module* cell = pin->owner_module();
  Net* net = pin->dot->net;
  bool top = cell == m.top_module;
  // The top module counts as unfrozen here whatever its freeze field holds, so the tests on the
  // freeze id below concern cells alone.
  std::uint16_t frozen = top ? 0 : cell->freeze;
  double load = net->load - pin_load_calc(m, pin);
  bool clock = net_has_clock(net);
  if (pin->type == kTristate)
    return fail(m,
                top      ? " ?? lack of tristate static power in top module "
                : frozen ? " ?? lack of tristate static power in frozen module "
                         : " ?? lack of tristate static power in module ",
                pin);
  // Cells with the same freeze id form one frozen block. If every pin of the net lies in the
  // driver's block, there is no place outside it for a buffer; a pin without an owner counts as
  // outside.
  if (frozen) {
    bool all_inside = true;
    for (Dot* d = net->dots; d; d = d->next) {
      const Module* owner = d->pin->owner_module();
      if (!owner || owner->freeze != frozen) all_inside = false;
    }
    if (all_inside) return fail(m, " ?? lack of static power within frozen module ", pin);
  }
  const std::vector<Class*>* buffers = buffer_group(m, clock);
  if (!buffers) return 0;
  double buffer_capacity = class_output_capacity(m, buffers->back());
  // The driver's own pin counts here: it stays behind the buffers as one of their loads.
  for (const LoadGroup& g : load_groups(m, net, nullptr, frozen))
    if (g.load > buffer_capacity)
      return fail(m, " ?? buffer insertion impossible!  lack of buffer power for ", pin);
  const Pin* cp = class_pin_of(pin);
  // Pins of the driver's own block, the driver included, stay on the net directly whatever is
  // inserted outside. With max_load 10 and 10 already used inside, nothing is left for even one
  // buffer, so the driver is refused before any change.
  if (frozen) {
    double inside = 0;
    for (Dot* d = net->dots; d; d = d->next) {
      const Module* owner = d->pin->owner_module();
      if (owner && owner->freeze == frozen) inside += pin_load_calc(m, d->pin);
    }
    if (cp->max_load - inside <= 0)
      return fail(m, " ?? lack of static power in frozen module ", pin);
  }
  // A pin of the top module carries its own limit, while a cell's pin takes the limit of its
  // class.
  double max_load = top ? pin->max_load : cp->max_load;
  double capacity = max_load - pin_load_calc(m, pin);
  if (capacity <= 0) return fail(m, " ?? lack of static power ", pin);
  // Unlike in power_up_cell there is no stronger cell to change to, so the levels go on until the
  // driver's present capacity suffices.
  for (int level = 0;; ++level) {
    if (OPT_quit) return 1;
    double next = insert_buffers(m, pin, load, level, clock);
    // A level that does not lower the load would be followed by another without end.
    if (next >= load) {
      fail(m, " ?? lack of static power to drive inserted buffer for ", pin);
      return 1;
    }
    load = next;
    if (capacity >= load) return 1;
  }
}

// The load is too small for the driver here, so a member with a lower minimum is sought from the
// present class onward, in the order of the load_min sort. With 3 to drive and a pin load of 1, a
// min_load of 5 gives 4 and is passed over, while 4 gives 3 and is taken.
int power_down(Model& m, Pin* pin) {
  Module* cell = pin->owner_module();
  if (cell == m.top_module || cell->freeze) return fail(m, " ?? improve impossible for module ", pin);
  double load = pin->dot->net->load - pin_load_calc(m, pin);
  if (!cell->group) return fail(m, " ?? no more replaceable PCD for module ", pin);
  const std::vector<Class*>& members = cell->group->members;
  for (std::size_t i = member_index(members, cell->cls); i < members.size(); ++i) {
    const Pin* cp = corresponding_class_pin(members[i], pin->number);
    if (cp && cp->min_load - pin_load_calc(m, cp) <= load)
      return replace_cell(m, pin, members[i]) ? 1 : 0;
  }
  return fail(m, " ?? no more replaceable PCD for module ", pin);
}

// The driver of a net for delay buffers: the last output of a library cell or input of the top
// module in dot order; null (with the message) when the net cannot take one.
Pin* delay_driver(Model& m, Net* net, bool* clock) {
  // Later matches overwrite earlier ones, so the result depends on the dot order; slow_down sorts
  // the dots first for that reason. The clock flag is set but not cleared here, so the caller must
  // start it at false.
  Pin* driver = nullptr;
  for (Dot* d = net->dots; d; d = d->next) {
    Pin* p = d->pin;
    const Module* owner = p->owner_module();
    if (!owner) continue;
    if (p->type == kTristate) {
      std::fprintf(m.out, " ?? buffer insertion impossible for tristate pin ");
      print_module_name(m, owner);
      std::fprintf(m.out, " %s\n", p->name->name.c_str());
      return nullptr;
    }
    if (p->note == kNoteClock) *clock = true;
    if ((owner->kind == kPcdModule && p->type == kOutput) ||
        (owner == m.top_module && p->type == kInput))
      driver = p;
  }
  if (!driver) std::fprintf(m.out, " ?? illegal net structure\n");
  return driver;
}

// Repairs a hold failure by chaining delay buffers behind the net's driver until the earliest
// arrival at the pin reaches the target. It relies on delay_improve having just searched the path,
// since the shared path list is extended and recalculated here.
int slow_down(Model& m, Pin* pin, double target, char edge, int mode) {
  if (!pin->dot) {
    std::fprintf(m.out, "    not found\n");
    return 0;
  }
  dot_sort(pin->dot->net);
  bool clock = false;
  Pin* driver = delay_driver(m, pin->dot->net, &clock);
  if (!driver) return 0;
  std::uint16_t pf = pin->owner_module()->freeze, df = driver->owner_module()->freeze;
  if (pf != 0 && pf == df) {
    std::fprintf(m.out, " ?? buffer insertion impossible in frozen module\n");
    return 0;
  }
  const std::vector<Class*>* group = clock ? get_clock_driver(m) : get_driver(m);
  Class* cls = nullptr;
  for (std::size_t i = 0; group && i < group->size() && !cls; ++i) {
    Class* c = (*group)[i];
    if (class_output_capacity(m, c) <= 0) continue;
    // The buffer must have an arc that keeps the edge, because the constraint is on the arrival of
    // this one edge at the pin. The first usable class in the group's order is taken.
    for (const auto& d : c->delays)
      if (d->from_edge == edge && d->to_edge == edge) cls = c;
  }
  if (!cls) {
    std::fprintf(m.out, clock ? " ?? clock buffer PCD not found\n" : " ?? buffer PCD not found\n");
    return 0;
  }
  if (mode != 2) return 0;
  int e = edge_index(edge);
  auto& path = delay_list_root();
  std::size_t before = path.size();  // the arc added last stands here
  int i = 0;
  double previous = 0;
  for (;; ++i) {
    if (OPT_quit) break;
    // The path must be recalculated before the arrival is read, or the buffer added in the last
    // round would not show in it.
    path_recalc(m, 2);
    double current = earliest(pin->dot->net, e);
    std::fprintf(m.out, "      current value %11.5e\n", current);
    if (current >= target) break;
    // From the second round on, a buffer that did not move the arrival later ends the loop; more
    // of the same class could otherwise be added up to the limit without reaching the target.
    if (i > 0 && !(current > previous)) {
      std::fprintf(m.out, " ?? delay buffer adds no delay: insertion stopped\n");
      break;
    }
    if (i == kDelayBufferLimit) {
      std::fprintf(m.out, " ?? %d delay buffers inserted: insertion stopped\n", i);
      break;
    }
    previous = current;
    ModArc a = insert_delay_buffer(m, driver, i, cls, edge);
    if (a.module) {
      // New arcs go in at the old end of the path, ahead of the buffers added earlier. With 4 arcs
      // at the start, buffer 0 lands at index 4; buffer 1 then takes index 4 and pushes buffer 0
      // to index 5.
      path.insert(path.begin() + static_cast<std::ptrdiff_t>(before), a);
    }
  }
  std::fprintf(m.out, i == 0 ? "    already improved\n" : "    improved\n");
  // Any inserted buffer counts as a change, even when the target was not reached, so that opt
  // recalculates the design.
  return i > 0 ? 1 : 0;
}

// The delay of the arc at `a` in the path if its cell were `member`: from the time before the
// arc (through the preceding arc with the member's input load) over the member's own arc.
struct Estimate {
  bool found = false;
  double time = 0;
};

// The netlist is not touched: both affected loads are worked out by taking off the present pin's
// load and adding the member's. A member without an arc between the same pin numbers and edges
// leaves found false and is passed over by the caller.
Estimate estimate_swap(Model& m, const std::vector<ModArc>& path, const ModArc& a,
                       const Class* member) {
  Estimate r;
  const Pin* from = a.from_pin();
  const Pin* to = a.to_pin();
  const std::vector<Pin*> pins = class_pins_in_module_order(member);
  const ClassArcs& ca = class_arcs(member);
  const ClassArc* arc = nullptr;
  for (const ClassArc& c : ca.arcs)
    if (c.from_edge == a.arc->from_edge && c.to_edge == a.arc->to_edge &&
        pins[c.from]->number == from->number && pins[c.to]->number == to->number) {
      arc = &c;
      break;
    }
  if (!arc) return r;
  Net* fn = from->dot->net;
  Net* tn = to->dot->net;
  // This start time holds when no arc of the path ends on the input net. Otherwise the arc before
  // is timed again, because a larger input pin slows its driver: a net load of 8 with the old pin
  // at 1 and the new one at 1.5 becomes 8.5.
  double start = latest(fn, edge_index(a.arc->from_edge));
  for (const ModArc& b : path) {
    if (b.to_pin()->dot->net != fn) continue;
    double load = fn->load - pin_load_calc(m, from) + pin_load_calc(m, pins[arc->from]);
    start = latest(b.from_pin()->dot->net, edge_index(b.arc->from_edge)) +
            arc_delay_at_load(m, *b.arc, load);
    break;
  }
  double load = tn->load - pin_load_calc(m, to) + pin_load_calc(m, pins[arc->to]);
  r.found = true;
  r.time = start + arc_delay_at_load(m, *arc, load);
  return r;
}

// Mode 1 brings the latest arrival down to the target by swapping cells on the path; mode 2 hands
// over to slow_down when delay_flag allows it. The path is the shared list, which path_search
// refills in place.
int delay_improve(Model& m, Pin* pin, double target, char edge, int mode, int delay_flag) {
  if (!pin->dot) {
    std::fprintf(m.out, "    not found\n");
    return 0;
  }
  std::fprintf(m.out, "      target  value %11.5e    ", target);
  print_module_name(m, pin->owner_module());
  std::fprintf(m.out, " %c%s\n", edge, pin->name->name.c_str());
  int e = edge_index(edge);
  auto& path = delay_list_root();
  path_search(m, pin->dot->net, e, mode);
  // A path that does not begin at a source rests on times not yet calculated. All delays are then
  // calculated once and the search is repeated.
  if (pin->dot->net->state != kSource &&
      (path.empty() || path.front().from_pin()->dot->net->state != kSource)) {
    delay_calc(m, 0);
    if (OPT_quit) return 0;
    std::fprintf(m.out, "        all delay calculated\n");
    path_search(m, pin->dot->net, e, mode);
  }
  if (mode == 2) {
    if (delay_flag) return slow_down(m, pin, target, edge, 2);
    std::fprintf(m.out, " ?? no support (use 'opt delay' command)\n");
    return 0;
  }
  if (path.empty()) {
    std::fprintf(m.out, " ?? improve impossible\n");
    return 0;
  }
  int flag = 0;
  // One cell is swapped per round and the path is timed again. A swap moves a cell forward in its
  // group and not back, so the rounds come to an end even if the target stays out of reach.
  for (;;) {
    if (OPT_quit) return flag;
    path_recalc(m, 1);
    double current = latest(pin->dot->net, e);
    std::fprintf(m.out, "      current value %11.5e\n", current);
    if (current <= target) break;
    std::vector<const ModArc*> order;
    for (const ModArc& a : path) order.push_back(&a);
    sort_list(order, [](const ModArc* a, const ModArc* b) {
      return a->to_pin()->dot->net->load > b->to_pin()->dot->net->load ? 1 : 2;
    });
    Module* chosen_module = nullptr;
    const ClassArc* chosen_arc = nullptr;
    Class* chosen = nullptr;
    for (const ModArc* a : order) {
      Module* mod = a->module;
      if (mod->freeze || !mod->group) continue;
      const std::vector<Class*>& members = mod->group->members;
      double present = latest(a->to_pin()->dot->net, edge_index(a->arc->to_edge));
      // The search begins past the present class and takes the first member that beats the present
      // arrival at the arc's output, not the best one; later rounds can go further.
      for (std::size_t i = member_index(members, mod->cls) + 1; i < members.size(); ++i) {
        Estimate est = estimate_swap(m, path, *a, members[i]);
        if (est.found && est.time < present) {
          chosen = members[i];
          break;
        }
      }
      if (chosen) {
        chosen_module = mod;
        chosen_arc = a->arc;
        break;
      }
    }
    if (!chosen) {
      std::fprintf(m.out, " ?? no more replaceable PCD in this delay path\n");
      return flag;
    }
    // This search rebuilds the path, after which the pointers in order must not be used. The
    // choice was therefore kept as module and class arc, and is looked up again; if the arc is no
    // longer on the path, the work stops.
    path_search(m, pin->dot->net, e, 1);
    std::size_t at = path.size();
    for (std::size_t i = 0; i < path.size(); ++i)
      if (path[i].module == chosen_module && path[i].arc == chosen_arc) at = i;
    if (at == path.size()) {
      std::fprintf(m.out, " ?? improve impossible\n");
      return flag;
    }
    ModArc arc = path[at];
    // A refused swap would be chosen again and again: the path is left as it is.
    if (!replace_cell(m, arc, chosen)) return flag;
    // The arc is handed over as a copy and written back afterwards, so that the next path_recalc
    // works with the arc as replace_cell left it.
    if (at < path.size()) path[at] = arc;
    flag = 1;
  }
  std::fprintf(m.out, flag ? "    replace success\n" : "    already improved\n");
  return flag;
}

// Mode 5 asks for a weaker driver, any other mode for more drive. Just an unfrozen cell with a
// group, outside the top module, may be swapped or copied; other drivers can be helped by buffers
// alone.
int power_improve(Model& m, Pin* pin, int mode, int n) {
  if (!pin->dot) {
    std::fprintf(m.out, "    not found\n");
    return 0;
  }
  dot_sort(pin->dot->net);
  Module* cell = pin->owner_module();
  if (mode == 5) return power_down(m, pin);
  if (cell != m.top_module && !cell->freeze && cell->group) return power_up_cell(m, pin, n);
  return power_up_fixed(m, pin);
}

// The key sorts the groups before the pass, type selects the constraints to check, kind names the
// failure list and the repair, and the label goes before each message.
struct Pass {
  const char* key;
  const char* type;
  int kind;
  const char* label;
};

// Power-up stands twice because the first round changes loads and may leave a driver half
// repaired; the second collects its failures from the recalculated values. The drive passes follow
// once the loads are settled.
constexpr Pass kPasses[] = {
    {"load", "max", kPowerUp, "   [power up]"},
    {"load", "max", kPowerUp, "   [power up]"},
    {"drive", "setup", kSpeedUp, "   [speed up]"},
    {"drive", "hold", kSpeedDown, "   [speed down]"},
    {"load_min", "min", kPowerDown, "   [power down]"},
};

}  // namespace

void opt(Model& m, int delay_flag, int n) {
  remove_garbage_pin(m);
  for (const Pass& pass : kPasses) {
    if (OPT_quit) return;
    lib_sort(m, pass.key);
    collect_failures(m, m.top_module, pass.kind, pass.type);
    std::vector<Failure> list;
    // The shared list is emptied into a local one, so the loop does not depend on what the repairs
    // do to it.
    list.swap(failure_list(pass.kind));
    bool changed = false;
    for (const Failure& f : list) {
      if (OPT_quit) break;
      // An earlier repair in this pass may have taken the pin off its net.
      if (!f.pin->dot) continue;
      std::fprintf(m.out, "%s", pass.label);
      int r = 0;
      switch (pass.kind) {
        case kPowerUp: r = power_improve(m, f.pin, 4, n); break;
        case kPowerDown: r = power_improve(m, f.pin, 5, n); break;
        case kSpeedUp: r = delay_improve(m, f.pin, f.target, f.edge, 1, delay_flag); break;
        default: r = delay_improve(m, f.pin, f.target, f.edge, 2, delay_flag); break;
      }
      if (r == 1) changed = true;
    }
    // Loads come before delays, since an arc's delay depends on the load it drives. This also runs
    // when the user stops in the middle of a pass, so the changes already made are still accounted
    // for.
    if (changed) {
      remove_garbage_pin(m);
      load_calc(m);
      delay_calc(m, 0);
    }
  }
}

}  // namespace velquor::cellfit
