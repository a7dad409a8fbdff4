// Compaction: the stored patterns fault-simulated again with fault dropping, first in reverse
// order and then by detections, and a last pass that injects every fault serially so that each
// is credited to the first pattern of the final order that truly detects it. Only the patterns
// that keep a credit get expected outputs and are written.
#include <algorithm>
#include <ctime>

#include "test/vectora/cone_sim.h"
#include "test/vectora/tg.h"

namespace velquor::vectora {

namespace {


// Yields record indexes; -1 when none is left.
struct Order {
  TestGen& tg;
  bool by_detections;
  bool started = false;
  int cursor = 0;

  // The first call fixes the order and each later call takes one step. Sorting moves the records
  // themselves, so an index kept from an earlier pass may name another pattern afterwards; within
  // a pass indexes hold, because the sort runs once. Record 0 is never yielded.
  int next() {
    const int last = static_cast<int>(tg.next_patt_no) - 1;
    if (!started) {
      started = true;
      if (by_detections) {
        std::sort(tg.patterns.begin() + 1, tg.patterns.begin() + 1 + last,
                  [](const TestPattern& a, const TestPattern& b) {
                    // Ties go to the higher number: counts 5, 9, 5 on patterns 1, 2, 3 give the
                    // order 2, 3, 1.
                    if (a.detections != b.detections) return a.detections > b.detections;
                    return a.number > b.number;
                  });
        cursor = 1;
      } else {
        // Only the unbroken run of records without detections at the end is skipped; one further
        // down is still yielded.
        cursor = last;
        while (cursor >= 1 && tg.patterns[static_cast<std::size_t>(cursor)].detections == 0) --cursor;
      }
    } else {
      cursor += by_detections ? 1 : -1;
    }
    // A record without inputs has nothing to load, so the cursor passes it in its own direction.
    while (cursor >= 1 && cursor <= last && tg.patterns[static_cast<std::size_t>(cursor)].inputs.empty())
      cursor += by_detections ? 1 : -1;
    return cursor >= 1 && cursor <= last ? cursor : -1;
  }
};

// Zero means "not credited", which works because pattern indexes start at 1. Each pass begins
// here, since credits from another order would keep faults from being simulated again.
void clear_credits(TestGen& tg) {
  for (Token* p : tg.fault_pins) p->detect[0] = p->detect[1] = 0;
  tg.live_valid = false;
  tg.detected = 0;
  tg.valid_patterns = 0;
}

// Fills the slots; false when no pattern was left to feed.
bool fill(Session& s, TestGen& tg, Order& order, int& pending) {
  // `pending` is one index taken from the order but not yet loaded, so the end is known before a
  // batch is started. With 16 slots and 40 patterns the batches hold 16, 16 and 8, and the fourth
  // call returns false.
  if (pending < 0) return false;
  for (int slot = 0; slot < s.select_max; ++slot) {
    tg.slot_count[slot] = 0;
    if (pending < 0) {
      // Empty slots always lie at the end of the batch, so readers may stop at the first -1. Their
      // old control values stay in place and must not be used.
      tg.slot_patt[slot] = -1;
      continue;
    }
    tg.slot_ctrl[slot] = tg.patterns[static_cast<std::size_t>(pending)].inputs;
    tg.slot_patt[slot] = pending;
    pending = order.next();
  }
  return true;
}

// Zeroes the patterns that were never simulated because the faults ran out first, starting with
// the one held in `pending`. Otherwise their counts from an earlier pass would still rank them in
// the next sort.
void drop_rest(TestGen& tg, Order& order, int& pending) {
  while (pending >= 0) {
    tg.patterns[static_cast<std::size_t>(pending)].detections = 0;
    pending = order.next();
  }
}

void simulation_pass(Session& s, TestGen& tg, bool by_detections) {
  clear_credits(tg);
  Order order{tg, by_detections};
  int pending = order.next();
  while (fill(s, tg, order, pending)) {
    batch_fault_simulation(s, tg.fault_pins);
    // Once every fault is credited, further patterns can add nothing.
    if (tg.detected == tg.fault_total) {
      drop_rest(tg, order, pending);
      break;
    }
  }
}

// A word holds one bit per slot in each half: slot 2 uses bits 18 and 2. Both set gives 3, both
// clear gives 0, and either mismatch gives 1.
uint8_t code_of(uint32_t w, int slot) {
  const uint32_t h = (w >> (slot + 16)) & 1, l = (w >> slot) & 1;
  return h != l ? 1 : h ? 3 : 0;
}

void serial_pass(Session& s, TestGen& tg) {
  clear_credits(tg);
  // Outputs are wiped from all records first, so a pattern that earns no credit below is left
  // without any.
  for (std::size_t i = 1; i < tg.next_patt_no; ++i) {
    tg.patterns[i].outputs.clear();
    tg.patterns[i].has_outputs = false;
  }
  Order order{tg, true};
  int pending = order.next();
  BatchValues values;
  // A fault the complete search proved redundant cannot be detected by any pattern: injecting
  // it into every batch would only repeat a simulation per batch for nothing. The list keeps
  // the fault order and loses each fault as it is credited.
  std::vector<FaultRef> faults;
  for (Token* pin : tg.fault_pins) {
    auto it = tg.redundant.find(pin);
    for (int fault = 0; fault < 2; ++fault) {
      // The stored mask has bit 0 for stuck at 0 and bit 1 for stuck at 1, so a mask of 2 leaves
      // out only the second fault of the pin.
      if (it == tg.redundant.end() || !(it->second & (1u << fault))) faults.push_back({pin, fault});
    }
  }
  while (fill(s, tg, order, pending)) {
    good_batch_values(s, values);
    keep_batch_outputs(s, values);
    serial_fault_simulation(s, values, faults,
                            [&](Token* pin, int fault, int slot) {
                              // This write also takes the fault off the list: the simulation keeps
                              // a fault for the next batch only while its `detect` entry is zero.
                              pin->detect[fault] = static_cast<uint32_t>(tg.slot_patt[slot]);
                              ++tg.detected;
                              ++tg.slot_count[slot];
                            });
    for (int slot = 0; slot < s.select_max; ++slot) {
      if (tg.slot_patt[slot] < 0) break;
      TestPattern& rec = tg.patterns[static_cast<std::size_t>(tg.slot_patt[slot])];
      // The count replaces the one the sort used, even when it is zero.
      rec.detections = static_cast<uint32_t>(tg.slot_count[slot]);
      if (!tg.slot_count[slot]) continue;
      ++tg.valid_patterns;
      rec.outputs = tg.slot_obs[slot];
      rec.has_outputs = true;
    }
    if (tg.detected == tg.fault_total) {
      drop_rest(tg, order, pending);
      break;
    }
  }
}

}  // namespace

// The controls are copied before the simulation so that they can be loaded again for each fault,
// and the expected values after it. Expected values follow the order of `out_cp`, and later code
// addresses them by that position.
void good_batch_values(Session& s, BatchValues& v) {
  load_batch(s);
  v.controls.clear();
  for (const Token* p : s.inp_cp) v.controls.push_back({s.v_v[p->value], p});
  func_simulation(s);
  v.expected.clear();
  for (const Token* p : s.out_cp) v.expected.push_back({s.v_v[s.vIc[get_self_vix(p)]], p});
}

// Finds the pin on the same free register instance whose master is the partner of this pin's
// master; null for other instances or when there is no partner.
const Token* paired_pin(const Token* pin) {
  const Token* owner = pin->owner;
  if (!owner || owner->kind != kInstFreeReg || !pin->master || !pin->master->partner) return nullptr;
  for (const Token* p : owner->pins) {
    if (p != pin && p->master == pin->master->partner) return p;
  }
  return nullptr;
}

// A paired pin takes the same stuck value, so `reset_fault` must be given the same pin to release
// both.
void set_fault(Session& s, const Token* pin, uint32_t value) {
  set_fix_data(s, pin, value);
  if (const Token* pair = paired_pin(pin)) set_fix_data(s, pair, value);
}

void reset_fault(Session& s, const Token* pin) {
  reset_fix_data(s, pin);
  if (const Token* pair = paired_pin(pin)) reset_fix_data(s, pair);
}

// Needs `v.expected` to hold at least `out_count` entries. Empty slots are coded too, but
// `serial_pass` does not copy them into a record.
void keep_batch_outputs(Session& s, const BatchValues& v) {
  TestGen& tg = tg_state(s);
  for (int i = 0; i < tg.out_count; ++i) {
    const uint32_t w = v.expected[static_cast<std::size_t>(i)].value;
    for (int slot = 0; slot < s.select_max; ++slot) set_pattern_code(tg.slot_obs[slot], i, code_of(w, slot));
  }
}

// Builds a private list of the uncredited faults that `wanted` accepts, stuck at 0 before stuck at
// 1 for each pin; the shortened list is not handed back.
void serial_fault_simulation(Session& s, const BatchValues& v, const std::vector<Token*>& pins,
                             const std::function<bool(const Token*, int)>& wanted,
                             const std::function<void(Token*, int, int)>& credit) {
  std::vector<FaultRef> faults;
  for (Token* pin : pins) {
    for (int fault = 0; fault < 2; ++fault) {
      if (!pin->detect[fault] && wanted(pin, fault)) faults.push_back({pin, fault});
    }
  }
  serial_fault_simulation(s, v, faults, credit);
}

void serial_fault_simulation(Session& s, const BatchValues& v, std::vector<FaultRef>& faults,
                             const std::function<void(Token*, int, int)>& credit) {
  const TestGen& tg = tg_state(s);
  auto restart = [&] {
    // The general reset goes first, so that the fixed nets and controls written after it stand.
    set_u_at_all_vdim(s);
    restore_fixed_nets(s);
    for (const Bind& b : v.controls) set_bind_data(s, b.pin, b.value);
  };
  // With the good values in place, each fault costs only what it reaches, and only the
  // observation points it reaches can differ from the expected (good) values.
  ConeSim* cone = usable_cone_sim(s);
  std::vector<Bind> reached;
  if (cone) {
    restart();
    func_simulation(s);
    std::vector<const Token*> observed;
    for (const Bind& b : v.expected) observed.push_back(b.pin);
    cone->observe(observed);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < faults.size(); ++i) {
    const auto [pin, fault] = faults[i];
    // A fault credited elsewhere leaves the list here, since skipping the rest also skips the line
    // that keeps it.
    if (pin->detect[fault]) continue;
    const uint32_t stuck = fault == 0 ? kAllZero : kAllOne;
    uint16_t differ;
    if (cone) {
      cone->run_fault(pin, stuck);
      reached.clear();
      for (int k : cone->changed_observed()) reached.push_back(v.expected[static_cast<std::size_t>(k)]);
      // The comparison has to come before `undo`, which puts the good values back.
      differ = cmp_ne_bind_data(s, reached);
      cone->undo();
    } else {
      restart();
      set_fault(s, pin, stuck);
      func_simulation(s);
      differ = cmp_ne_bind_data(s, v.expected);
      reset_fault(s, pin);
    }
    // Only the lowest differing slot is credited: with `differ` at binary 1010, slot 1 gets the
    // fault and slot 3 nothing. Slots follow the pattern order, so this is the earliest detecting
    // pattern.
    for (int slot = 0; slot < s.select_max; ++slot) {
      if (tg.slot_patt[slot] < 0) break;
      if (!(differ & (1u << slot))) continue;
      credit(pin, fault, slot);
      break;
    }
    // Survivors are moved down in place; `kept` never passes `i`, so no unread entry is
    // overwritten.
    if (!pin->detect[fault]) faults[kept++] = faults[i];
  }
  faults.resize(kept);
}

// The passes build on each other through the `detections` counts: the second sorts by what the
// first left, and the serial pass sorts again by what the second left.
void compaction(Session& s, const std::function<void()>& after_serial) {
  TestGen& tg = tg_state(s);
  long started = static_cast<long>(std::time(nullptr));
  print_stage_header(s);
  simulation_pass(s, tg, false);
  simulation_pass(s, tg, true);
  print_totals(s);
  say(s.listfp, "stage time       = %ld (sec) \n", static_cast<long>(std::time(nullptr)) - started);
  started = static_cast<long>(std::time(nullptr));
  print_stage_header(s);
  serial_pass(s, tg);
  // Runs before the totals are printed, so any credits it changes are included.
  if (after_serial) after_serial();
  print_totals(s);
  say(s.listfp, "stage time       = %ld (sec) \n", static_cast<long>(std::time(nullptr)) - started);
}

}  // namespace velquor::vectora
