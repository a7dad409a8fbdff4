// Levelisation: control and observation points, registers cut, every net given an order (its
// level) from the outputs back towards the inputs, loops detected, and the per-level lists the
// compiler walks. Evaluation runs from the highest order down; register outputs and constant
// sources are forced to the highest order so they come first.
#include <algorithm>
#include <cstring>

#include "test/vectora/circuit.h"

namespace velquor::vectora {

namespace {

// Highest order a net may get. Orders index `net_ord_tbl` directly, so the table needs one more
// entry than this.
constexpr int kMaxOrder = 1024;
constexpr uint32_t kNetChained = 0x1;
constexpr uint32_t kPointFlags = kFlagClock | kFlagScan | kFlagConstHigh | kFlagConstLow;

bool owner_is_register(const Token* pin) {
  return pin->owner && (pin->owner->kind == kInstReg || pin->owner->kind == kInstFreeReg);
}

// Inserts before the first element that does not sort below `pin`, so the list stays ordered by
// `cmp_vectora_pin` after each call and needs no separate sort. Among equals the newcomer goes
// first.
void insert_sorted(std::vector<Token*>& list, Token* pin) {
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Token* e) { return cmp_vectora_pin(e, pin) >= 0; });
  list.insert(it, pin);
}

// The first matching test decides, so a pin lands in one list only: a register output flagged as a
// clock goes to `ckp_cp` and not to `inp_reg`.
void classify_control(Session& s, Token* pin) {
  if (pin->flags & kFlagClock) insert_sorted(s.ckp_cp, pin);
  else if (pin->flags & kFlagScan) insert_sorted(s.scn_cp, pin);
  else if (pin->flags & kFlagConstHigh) insert_sorted(s.high_cp, pin);
  else if (pin->flags & kFlagConstLow) insert_sorted(s.low_cp, pin);
  else if (owner_is_register(pin)) insert_sorted(s.inp_reg, pin);
  else insert_sorted(s.inp_cp, pin);
}

void classify_observe(Session& s, Token* pin) {
  if (pin->flags & kPointFlags) return;
  if (owner_is_register(pin)) insert_sorted(s.out_reg, pin);
  else insert_sorted(s.out_cp, pin);
}

bool is_driving_type(const Token* type) {
  if (!type) return false;
  const uint32_t k = type->kind;
  return k == kInputType || k == kGlobalType || k == kClockNote || k == kInputDriving;
}

[[noreturn]] void fatal_net(Session& s, const char* text, const Token* net) {
  say(s.claimfp, text, "system down : ");
  if (net) claim_a_net(s, net);
  fatal_stop(s);
}

// Gives a net one more than the highest order among the output nets of the components that read
// it, by recursing towards the outputs. A net read only by a module output gets 1; one feeding two
// gates whose output nets have orders 1 and 3 gets 4. `start` is a net or a pin on it; a start pin
// is left out of the walk, so a driving bidirectional pin does not count as its own load.
int order_net(Session& s, Token* start, int forced, int depth = 0) {
  Token* net = start->kind == kNet ? start : start->net;
  if (!net) return 1;
  // Order 0 means not visited, -1 means being worked on and a positive value is final. A net that
  // has its order keeps it, even when this call passes another one in `forced`.
  if (net->order != 0) return net->order;
  // A path deeper than the highest order cannot be ordered; stop before the stack runs out.
  if (depth > kMaxOrder) {
    say(s.claimfp, "%s exceed max order (%d).\n", "system down : ", kMaxOrder);
    fatal_stop(s);
  }
  // Marks the net as being on the current path; meeting -1 again further down is how a loop is
  // recognised.
  net->order = -1;
  int candidate = 1;
  for (Token* m : net->members) {
    if (m == start) continue;
    switch (m->kind) {
      case kModulePin: {
        const uint32_t k = m->type ? m->type->kind : 0;
        if (k == kOutputType || k == kTristateType || k == 309 || k == kOutputObserved) {
          classify_observe(s, m);
        }
        break;
      }
      case kPinIn:
      case kPinBidirect: {
        Token* inst = m->owner;
        // A register input ends the path: it is recorded as an observation point and does not
        // raise the order, which is what cuts the circuit at its registers.
        if (inst->kind == kInstReg) {
          classify_observe(s, m);
          break;
        }
        if (inst->kind == kInstFreeReg || inst->kind == kInstMem) break;
        int stage = 0;
        bool any = false;
        for (Token* q : inst->pins) {
          const uint32_t k = q->kind;
          if (q == m || !q->net ||
              (k != kPinBidirect && k != kPinTristate && k != kPinOut && k != kPinOpenCollector))
            continue;
          any = true;
          int o = q->net->order;
          // The net is already on the path, so recursing would not end. The loop is cut here by
          // counting that net as order 1, and the instance is noted in `loop_cp`.
          if (o == -1) {
            say(s.claimfp, "%s loop net detect.\n  at ", "warning : ");
            claim_a_net(s, q->net);
            s.loop_cp.push_back(inst);
            o = 1;
          } else if (o == 0) {
            o = order_net(s, q->net, 0, depth + 1);
          }
          stage = std::max(stage, o);
        }
        if (!any) {
          say(s.claimfp, "!!! No connected component detect.\n  at ");
          claim_a_net(s, net);
        }
        // A component without a connected output still counts as one stage, so a net that feeds it
        // gets at least 2.
        candidate = std::max(candidate, std::max(stage, 1) + 1);
        break;
      }
      case kPinTristate:
      case kPinOut:
      case kPinOpenCollector:
        break;
      default:
        say(s.claimfp, "%s unknown pin detect. (", "warning : ");
        claim_symbol(s, m);
        say(s.claimfp, ") type = %s \n  at ", tok_name(m->kind));
        claim_a_net(s, net);
        break;
    }
  }
  if (net->order != -1) fatal_net(s, "%s illegal net order decision.\n  at ", net);
  // A forced order replaces only the number. The members have been walked all the same, so the
  // nets behind this one are ordered and its observers recorded.
  const int order = forced ? forced : candidate;
  if (net->flags & kNetChained) fatal_net(s, "%s duplicate net order detect.\n  at ", net);
  if (order > kMaxOrder) {
    say(s.claimfp, "%s exceed max order (%d).\n", "system down : ", kMaxOrder);
    fatal_stop(s);
  }
  s.max_order = std::max(s.max_order, order);
  // The net becomes the head of the chain for its order. The flag guards that chain: linking a net
  // a second time would overwrite its `order_link` and break the list.
  net->flags |= kNetChained;
  net->order_link = s.net_ord_tbl[static_cast<std::size_t>(order)];
  s.net_ord_tbl[static_cast<std::size_t>(order)] = net;
  net->order = order;
  return order;
}

// Starts the ordering from the driving module ports first, then from the outputs of the instances,
// and last reports the nets that neither pass has reached.
void order_module(Session& s, Token* module) {
  for (Token* m : module->members) {
    if (m->kind != kModulePin) continue;
    if (is_driving_type(m->type)) {
      // A net with fewer than two members connects the port to nothing else, so the port is
      // excluded instead of becoming a control point.
      if (m->net && m->net->members.size() >= 2) {
        classify_control(s, m);
        order_net(s, m, 0);
      } else {
        m->flags |= kFlagExcluded;
      }
    } else if (!m->type) {
      m->flags |= kFlagExcluded;
    }
  }
  for (Token* cell : module->members) {
    if (!is_cell_type(cell->kind) || cell->kind == kMemoryCell) continue;
    for (Token* inst : cell->instances) {
      for (Token* pin : inst->pins) {
        const uint32_t k = pin->kind;
        const bool driver = k == kPinOut || k == kPinOpenCollector || k == kPinBidirect ||
                            k == kPinTristate || k == kPinCompanion;
        if (!driver) continue;
        if (cell->kind == kDefComp) {
          // An ordinary component output is ordered when a net in front of it is walked; only one
          // with a constant mark has to be a starting point of its own.
          if (pin->const_mark != 0) order_net(s, pin, kMaxOrder);
        } else if (cell->kind == kRegisterCell) {
          if (pin->net) classify_control(s, pin);
          order_net(s, pin, kMaxOrder);
        } else {
          if (pin->pin_class == kClassFreeRegOut) {
            s.freg_out_cp.push_back(pin);
            classify_control(s, pin);
          } else if (pin->pin_class == kClassCompanion) {
            classify_observe(s, pin);
          }
          order_net(s, pin, kMaxOrder);
        }
      }
    }
  }
  for (Token* net : module->members) {
    if (net->kind != kNet) continue;
    if (net->order == -1) {
      say(s.claimfp, "-1 net detect.\n  at ");
      claim_a_net(s, net);
    } else if (net->order == 0) {
      say(s.claimfp, "no use net\n at ");
      claim_a_net(s, net);
    }
  }
}

// Turns the order chains into dense levels, highest order first. Unused orders take no level: with
// nets at orders 1024, 3 and 1 only, the levels are 0, 1 and 2. The drivers of level i start at
// `gate_ix_list[i]` in `gate_out_list` and end where level i+1 starts.
void build_level_lists(Session& s) {
  s.net_order_level = 0;
  s.net_fun_out = s.select_max;
  s.gate_out_list.clear();
  s.gate_ix_list.clear();
  s.net_order_top.clear();
  s.level_nets.clear();
  for (int order = s.max_order; order >= 1; --order) {
    Token* chain = s.net_ord_tbl[static_cast<std::size_t>(order)];
    if (!chain) continue;
    s.net_order_top.push_back(chain);
    s.gate_ix_list.push_back(static_cast<int>(s.gate_out_list.size()));
    std::vector<Token*> nets;
    for (Token* net = chain; net; net = net->order_link) {
      nets.push_back(net);
      int loads = 0;
      for (Token* m : net->members) {
        switch (m->kind) {
          case kModulePin:
            if (!m->type || order == 1) break;
            if (is_driving_type(m->type)) s.gate_out_list.push_back(m);
            ++loads;
            break;
          case kPinBidirect:
            ++loads;
            s.gate_out_list.push_back(m);
            break;
          case kPinTristate:
          case kPinOut:
          case kPinOpenCollector:
            s.gate_out_list.push_back(m);
            break;
          case kPinIn:
            ++loads;
            break;
          default:
            break;
        }
      }
      // One net contributes at most 50, and the result does not drop below `select_max`: with
      // `select_max` 4, a net of 7 loads gives 7 and one of 80 gives 50.
      s.net_fun_out = std::max(s.net_fun_out, std::min(std::max(loads, s.select_max), 50));
    }
    s.level_nets.push_back(std::move(nets));
    ++s.net_order_level;
  }
  const int total = static_cast<int>(s.gate_out_list.size());
  // Closing entries, so that the end of the last level can be read like that of the others. The
  // second is overwritten when the companion level is added.
  s.gate_ix_list.push_back(total);
  s.gate_ix_list.push_back(total);
  s.net_order_top.push_back(nullptr);
  s.net_order_top.push_back(nullptr);
}

// Appends the companion pins as one more level behind those of `build_level_lists`, which must
// have run before. The level is added even when there are no such pins, and its net list is empty.
void add_companion_level(Session& s, Token* module) {
  for (Token* cell : module->members) {
    if (cell->kind != kRegisterCell && cell->kind != kFreeRegCell) continue;
    for (Token* inst : cell->instances) {
      for (Token* pin : inst->pins) {
        if (pin->kind != kPinCompanion) continue;
        if (!pin->master) {
          say(s.claimfp, "undefine : out pin(%s.%s) by free_logic\n", inst->name->c_str(),
              pin->name->c_str());
          fatal_stop(s);
        }
        s.gate_out_list.push_back(pin);
      }
    }
  }
  ++s.net_order_level;
  s.level_nets.emplace_back();
  const int total = static_cast<int>(s.gate_out_list.size());
  // The old closing entry becomes the start of the new level and the next one its end. With 3
  // levels, 10 drivers and 2 companion pins, entry 3 stays 10 and entries 4 to 6 become 12.
  s.gate_ix_list.resize(static_cast<std::size_t>(s.net_order_level) + 3, total);
  s.gate_ix_list[static_cast<std::size_t>(s.net_order_level)] = total;
}

}  // namespace

// Module pins sort before component pins. Indices are compared as numbers, so bit 2 of a bus comes
// before bit 10; the owner's index decides only when all else is equal.
int cmp_vectora_pin(const Token* a, const Token* b) {
  const bool am = a->kind == kModulePin, bm = b->kind == kModulePin;
  if (am != bm) return am ? -1 : 1;
  if (am) {
    if (int c = a->name->compare(*b->name)) return c;
    return a->index - b->index;
  }
  if (int c = a->owner->name->compare(*b->owner->name)) return c;
  if (int c = a->name->compare(*b->name)) return c;
  if (a->index != b->index) return a->index - b->index;
  return a->owner->index - b->owner->index;
}

void ord_root(Session& s, Token* first) {
  s.net_ord_tbl.assign(kMaxOrder + 1, nullptr);
  s.max_order = 1;
  bool started = false;
  for (Token* module : s.root_modcls->members) {
    if (module == first) started = true;
    if (!started || module->kind != kModule) continue;
    order_module(s, module);
    // The counts are taken before the register pins are merged in, so they cover only the points
    // that do not belong to registers, while the lists then hold both kinds in one sorted
    // sequence.
    s.out_pin_count = static_cast<int>(s.out_cp.size());
    for (Token* pin : s.out_reg) insert_sorted(s.out_cp, pin);
    s.inp_pin_count = static_cast<int>(s.inp_cp.size());
    for (Token* pin : s.inp_reg) insert_sorted(s.inp_cp, pin);
    build_level_lists(s);
    add_companion_level(s, module);
  }
}

}  // namespace velquor::vectora
