// The test generation engine: the fault list of the loaded module (two stuck-at faults on every
// net-ring member that is not excluded), the pattern store, the sixteen pattern slots, the
// batch fault simulation over the detect arrays, and the two generation stages: stage 1
// justifies gate outputs level by level, stage 2 aims at each remaining fault on its own.
#include <algorithm>
#include <bit>
#include <csignal>
#include <ctime>

#include "test/vectora/fault_search.h"
#include "test/vectora/shell.h"
#include "test/vectora/tg.h"

namespace velquor::vectora {

namespace {

// The handler does nothing but set this flag; `report` polls it and leaves the run by throwing
// StopRun from ordinary code, since a signal handler may not throw or print.
volatile std::sig_atomic_t g_interrupted = 0;

void on_interrupt(int) { g_interrupted = 1; }

// A slot owns one bit in each half of a value word. Slot 3 gives 0x00080008: both bits set is a 1,
// both clear is a 0, and two bits that differ are no definite value.
constexpr uint32_t both_rails(int slot) { return (1u << slot) | (1u << (slot + 16)); }

bool excluded(const Token* p) { return (p->flags & kFlagExcluded) != 0; }
// A detect word holds the number of the pattern that detects the fault, index 0 for stuck-at 0 and
// 1 for stuck-at 1. Pattern numbers start at 1, so zero means undetected.
bool fully_detected(const Token* p) { return p->detect[0] && p->detect[1]; }

template <typename F>
void for_each_ring_member(Session& s, F&& f) {
  for (Token* module : s.root_modcls->members) {
    if (module->kind != kModule) continue;
    for (Token* net : module->members) {
      if (net->kind != kNet) continue;
      for (Token* m : net->members) f(net, m);
    }
  }
}

// Excludes everything a clock, scan or constant source reaches through gates that it controls;
// `constant` follows a component only when at most one other input of it is still targeted.
void mark_from(Token* net, const Token* entry_pin, bool constant, std::vector<const Token*>& seen) {
  // `seen` is shared by the calls for all sources, so a net is walked once, under the rule of the
  // source that reached it first. It also ends the recursion where gates form a loop.
  if (!net || std::find(seen.begin(), seen.end(), net) != seen.end()) return;
  seen.push_back(net);
  for (Token* m : net->members) {
    m->flags |= kFlagExcluded;
    // The mark is set before this test, so the pin through which the walk came in is excluded too;
    // it is only not followed back into its own component.
    if (m == entry_pin || (m->kind != kPinIn && m->kind != kPinBidirect) || !m->owner) continue;
    Token* comp = m->owner;
    // Registers and memories stop the walk: the input reached is excluded, but their other pins
    // stay targets.
    if (comp->kind == kInstReg || comp->kind == kInstMem || comp->kind == kInstFreeReg) continue;
    if (constant) {
      int open = 0;
      for (const Token* p : comp->pins) {
        // The pin being followed was marked above and is not counted. With one constant input, a
        // two-input gate leaves 1 open and is followed, while a three-input gate leaves 2 and
        // keeps its remaining faults.
        if ((p->kind == kPinIn || p->kind == kPinBidirect) && !excluded(p)) ++open;
      }
      if (open > 1) continue;
    }
    for (Token* p : comp->pins) p->flags |= kFlagExcluded;
    for (Token* p : comp->pins) {
      if (p != m && is_output_like(p)) mark_from(p->net, p, constant, seen);
    }
  }
}

// Stores the slot's control bytes as the next pattern of the store.
void register_slot(TestGen& tg, int slot) {
  TestPattern rec;
  rec.number = tg.next_patt_no;
  rec.inputs = tg.slot_ctrl[slot];
  if (tg.patterns.size() <= tg.next_patt_no) tg.patterns.resize(tg.next_patt_no + 1);
  tg.patterns[tg.next_patt_no] = std::move(rec);
  // `slot_patt` has three states: negative for a slot without a pattern, 0 for a pattern not yet
  // stored, and positive for its number in the store. Numbering from 1 keeps the last two apart.
  tg.slot_patt[slot] = static_cast<int>(tg.next_patt_no++);
}

void pack_slots(Session& s, TestGen& tg) {
  for (int slot = 0; slot < s.select_max; ++slot) {
    for (int i = 0; i < tg.inp_count; ++i) {
      const uint32_t w = s.v_v[s.inp_cp[static_cast<std::size_t>(i)]->value];
      const uint32_t h = (w >> (slot + 16)) & 1, l = (w >> slot) & 1;
      // Where the two bits differ, the code already in the slot stays. Stage 2 relies on this: the
      // stored pattern loaded by `fill_slots` supplies each input that justification left open.
      if (h == l) set_pattern_code(tg.slot_ctrl[slot], i, h ? 3 : 0);
    }
    // The new contents count as a fresh pattern, to be stored only if the simulation that follows
    // credits it with a fault.
    tg.slot_patt[slot] = 0;
    tg.slot_count[slot] = 0;
  }
}

void report(Session& s, TestGen& tg) {
  // Without new detections nothing is printed and the interrupt flag is not looked at, so an
  // interrupt ends the run at the next report that shows progress.
  if (tg.detected == tg.last_reported) return;
  say(s.listfp, "<<< Report %3d >>>    ", tg.report_no);
  say(s.listfp, "[ list up point = %ld (%ld) ]\n", tg.detected, tg.fault_total);
  ++tg.report_no;
  tg.last_reported = tg.detected;
  if (tg.detected == tg.fault_total) throw StopRun{};
  if (g_interrupted) {
    g_interrupted = 0;
    throw StopRun{};
  }
}

void set_slot_value(uint32_t& w, int slot, bool one) {
  w = (w & ~both_rails(slot)) | (one ? both_rails(slot) : 0);
}

struct Generator {
  Session& s;
  TestGen& tg;

  void simulate_all() { batch_fault_simulation(s, tg.fault_pins); }

  // Spreads the open faults of one level over the slots, one pin value per slot in rotation, and
  // returns the number of values set; 0 tells the caller to skip the level.
  int assign_level(int level) {
    set_u_at_all_vdim(s);
    const int from = s.gate_ix_list[static_cast<std::size_t>(level)];
    const int to = s.gate_ix_list[static_cast<std::size_t>(level) + 1];
    int slot = 0;
    long count = 0;
    auto walk = [&](bool until_wrap) {
      for (int i = from; i < to; ++i) {
        Token* pin = s.gate_out_list[static_cast<std::size_t>(i)];
        if (excluded(pin)) continue;
        bool one;
        // A stuck-at 0 shows only while the pin is 1, so a missing detect[0] asks for a one. A pin
        // lacking both faults aims at stuck-at 0 first and at the other on a later visit.
        if (!pin->detect[0]) one = true;
        else if (!pin->detect[1]) one = false;
        else continue;
        set_slot_value(s.v_v[pin->value], slot, one);
        ++count;
        if (++slot == s.select_max) {
          slot = 0;
          if (until_wrap) return;
        }
        if (count >= tg.assign_limit) return;
      }
    };
    // One full walk serves every open pin, then further walks fill the slots left over. With 16
    // slots, 20 open pins end at slot 4 and the second walk reuses the first 12 pins; 3 open pins
    // are repeated until slot 15 is filled.
    walk(false);
    while (count > 0 && slot != 0 && count < tg.assign_limit) walk(true);
    return static_cast<int>(count);
  }

  // A forward pass justifies each level from the inputs' side; a backward pass first
  // propagates each level's targets towards the outputs. Returns the new detections.
  long level_pass(bool forward) {
    const long before = tg.detected;
    const int levels = s.net_order_level;
    for (int i = 0; i < levels; ++i) {
      const int level = forward ? i : levels - 1 - i;
      if (assign_level(level) == 0) continue;
      if (forward) {
        inpath_simulation(s, level);
      } else {
        otpath_simulation(s, level);
        inpath_simulation(s, levels - 1);
      }
      // This reports what earlier simulations found, before the new batch is simulated. StopRun
      // can therefore end the run here without spending another simulation, and the last batch of
      // a pass is reported by a later call.
      report(s, tg);
      pack_slots(s, tg);
      simulate_all();
    }
    tg.gate_no_inc += 1;
    return tg.detected - before;
  }

  void stage1() {
    tg.use_gate_num = 0;
    tg.gate_no_inc = 1;
    print_stage_header(s);
    set_ini_rand_at_all_vdim(s);
    vectoraini_simulation(s);
    for (int slot = 0; slot < s.select_max; ++slot) {
      for (int i = 0; i < tg.inp_count; ++i) {
        // These are only starting codes. `pack_slots` below overwrites them at each input whose
        // two bits agree, so the zeros of slot 0 and the ones of slot 1 remain just where the
        // initial simulation left no definite value.
        uint8_t code = slot == 0 ? 0 : 3;
        if (slot >= 2) {
          const uint32_t w = s.v_v[s.inp_cp[static_cast<std::size_t>(i)]->value];
          const uint32_t h = (w >> (slot + 16)) & 1, l = (w >> slot) & 1;
          code = h != l ? 1 : h ? 3 : 0;
        }
        set_pattern_code(tg.slot_ctrl[slot], i, code);
      }
    }
    pack_slots(s, tg);
    simulate_all();
    report(s, tg);
    print_stage_header(s);
    // Each further round needs at least one new detection, and detections are bounded by the fault
    // total, so the loop ends.
    for (;;) {
      const long f = level_pass(true);
      const long b = level_pass(false);
      if (f + b == 0) break;
    }
  }

  // ---- Complete search ----

  bool is_redundant(const Token* pin, int fault) const {
    // Bit 0 of the entry stands for stuck-at 0 and bit 1 for stuck-at 1, so 3 means both are
    // redundant. The lookup uses `find` so that asking adds no entry.
    auto it = tg.redundant.find(pin);
    return it != tg.redundant.end() && (it->second & (1u << fault));
  }

  struct Target {
    Token* pin;
    int fault;
    int slot;
  };

  // Simulates a batch of searched patterns and keeps those that detect something. During
  // generation the fast batch simulation drops faults and only the targets it misses are
  // injected one by one; after compaction (`final`) every fault left is injected, and the kept
  // patterns get their expected outputs, as the last compaction pass gives them.
  void flush(std::vector<Target>& batch, bool final) {
    if (batch.empty()) return;
    for (int slot = 0; slot < s.select_max; ++slot) {
      // Slots past the end of a partly filled batch still hold old control bytes; -1 keeps the
      // batch simulation from crediting them.
      tg.slot_patt[slot] = slot < static_cast<int>(batch.size()) ? 0 : -1;
      tg.slot_count[slot] = 0;
    }
    std::vector<Token*> pins;
    if (final) {
      pins = tg.fault_pins;
    } else {
      batch_fault_simulation(s, tg.fault_pins);
      for (const Target& t : batch) {
        if (!t.pin->detect[t.fault]) pins.push_back(t.pin);
      }
    }
    if (!pins.empty()) {
      BatchValues values;
      good_batch_values(s, values);
      if (final) keep_batch_outputs(s, values);
      auto target = [&](const Token* pin, int fault) {
        if (final) return !excluded(pin) && !is_redundant(pin, fault);
        for (const Target& t : batch) {
          if (t.pin == pin && t.fault == fault) return true;
        }
        return false;
      };
      serial_fault_simulation(s, values, pins, target, [&](Token* pin, int fault, int slot) {
        // Any patterns the fast simulation kept have already been counted there. A slot still at 0
        // is stored and counted at its first detection, and further detections reuse the same
        // record.
        if (tg.slot_patt[slot] == 0) {
          register_slot(tg, slot);
          ++tg.valid_patterns;
        }
        // The reference is taken after `register_slot`, because growing the store can move its
        // records.
        TestPattern& rec = tg.patterns[static_cast<std::size_t>(tg.slot_patt[slot])];
        pin->detect[fault] = static_cast<uint32_t>(tg.slot_patt[slot]);
        ++tg.detected;
        ++tg.slot_count[slot];
        // The count goes on from what the fast simulation credited to this slot, so the record
        // holds the sum of both.
        rec.detections = static_cast<uint32_t>(tg.slot_count[slot]);
        if (final) {
          rec.outputs = tg.slot_obs[slot];
          rec.has_outputs = true;
        }
      });
    }
    batch.clear();
    // The final call runs outside the try block that catches StopRun, so it must not report.
    if (!final) report(s, tg);
  }

  // Every fault the simulation-driven passes left gets one question to the satisfiability
  // search, first with a small effort and then, for the undecided ones, with a large one.
  // After compaction a second call covers what the fast batch simulation had credited wrongly.
  void complete_search(bool final) {
    FaultSearch search(s);
    // The model is not usable when the circuit has loops; the remaining faults are then left to
    // stage 2.
    if (!search.usable()) return;
    std::vector<Target> batch;
    std::vector<uint8_t> inputs;
    std::unordered_map<const Token*, uint8_t> undecided;
    for (const long limit : {1000L, 30000L}) {
      for (Token* pin : tg.fault_pins) {
        if (excluded(pin)) continue;
        for (int fault = 0; fault < 2; ++fault) {
          // Tested afresh for each fault, because a flush in the middle of this loop also credits
          // faults that were never asked about.
          if (pin->detect[fault] || is_redundant(pin, fault)) continue;
          // The second round takes only faults marked undecided. One that got a pattern in the
          // first round is not asked again, even if simulation did not confirm it.
          if (limit > 1000 && !(undecided[pin] & (1u << fault))) continue;
          bool pending = false;
          for (const Target& t : batch) pending = pending || (t.pin == pin && t.fault == fault);
          if (pending) continue;
          switch (search.search(pin, fault, limit, inputs)) {
            case FaultSearch::kTest:
              // The batch size before the push is the slot number, so entry k of the batch always
              // has its inputs in slot k.
              tg.slot_ctrl[batch.size()] = inputs;
              batch.push_back({pin, fault, static_cast<int>(batch.size())});
              if (static_cast<int>(batch.size()) == s.select_max) flush(batch, final);
              break;
            case FaultSearch::kRedundant:
              tg.redundant[pin] = static_cast<uint8_t>(tg.redundant[pin] | (1u << fault));
              ++tg.redundant_count;
              break;
            case FaultSearch::kUndecided:
              undecided[pin] = static_cast<uint8_t>(undecided[pin] | (1u << fault));
              break;
          }
        }
      }
      // The last, partly filled batch is simulated before the limit is raised, so faults it
      // detects are not searched for again.
      flush(batch, final);
    }
  }

  // ---- Stage 2 ----

  struct Rest {
    Token* pin;
    int level;
  };
  std::vector<Rest> rest;
  std::vector<Token*> rest_pins;

  void seek_rest_pins() {
    rest.clear();
    for (int level = 0; level < s.net_order_level; ++level) {
      for (Token* net : s.level_nets[static_cast<std::size_t>(level)]) {
        for (Token* m : net->members) {
          if (excluded(m) || fully_detected(m)) continue;
          const bool kind_ok = m->kind == kModulePin || m->kind == kPinBidirect ||
                               m->kind == kPinTristate || m->kind == kPinIn ||
                               m->kind == kPinOut || m->kind == kPinOpenCollector;
          if (!kind_ok) continue;
          // Each listed pin lacks at least one detection, so the list cannot be longer than the
          // number of undetected faults. With 5 faults left, a sixth pin means the counters and
          // the detect words disagree, and the run stops.
          if (static_cast<long>(rest.size()) >= tg.fault_total - tg.detected) {
            say(s.claimfp, "seek_rest_pin() data over\n");
            fatal_stop(s);
          }
          rest.push_back({m, level});
        }
      }
    }
  }

  void add_candidate(const Token* comp, uint32_t number) {
    // Zero is not a pattern but an undetected neighbour fault.
    if (number == 0) return;
    std::vector<int>& list = tg.candidates[comp];
    // The cap makes the order of calls matter: patterns found through the pin's net go in before
    // those of the component's own pins.
    if (list.size() >= 16) return;
    if (std::find(list.begin(), list.end(), static_cast<int>(number)) != list.end()) return;
    list.push_back(static_cast<int>(number));
  }

  // Gathers, per component, patterns that already detect something next to an open fault: the same
  // fault on another member of the net, or either fault on a pin of the component. They serve as
  // fillings for `try_value`. Module pins have no component and get no list.
  void collect_candidates() {
    for (const Rest& r : rest) {
      const Token* pin = r.pin;
      if (pin->kind == kModulePin || !pin->owner) continue;
      if (pin->net) {
        for (const Token* m : pin->net->members) {
          if (m == pin) continue;
          if (!pin->detect[0]) add_candidate(pin->owner, m->detect[0]);
          if (!pin->detect[1]) add_candidate(pin->owner, m->detect[1]);
        }
      }
      for (const Token* p : pin->owner->pins) {
        add_candidate(pin->owner, p->detect[0]);
        add_candidate(pin->owner, p->detect[1]);
      }
    }
  }

  void shrink_rest() {
    std::erase_if(rest, [](const Rest& r) { return fully_detected(r.pin); });
    // `rest_pins` is the list given to the batch simulation and must be rebuilt whenever `rest`
    // changes.
    rest_pins.clear();
    for (const Rest& r : rest) rest_pins.push_back(r.pin);
  }

  // Fills the slots from the chosen source; false when there is no stored pattern at all.
  bool fill_slots(const Token* pin, int offset) {
    // Number 0 is never a stored pattern, so a next number of 1 means the store is empty.
    if (tg.next_patt_no <= 1) return false;
    const std::vector<int>* list = nullptr;
    if (pin->kind != kModulePin && pin->owner) {
      auto it = tg.candidates.find(pin->owner);
      if (it != tg.candidates.end() && !it->second.empty()) list = &it->second;
    }
    if (list) {
      // With 8 slots and 12 candidates, offset 8 loads entries 8 to 11 and then 0 to 3. An offset
      // past the end starts again at 0, and a short list is repeated until all slots are filled.
      std::size_t at = static_cast<std::size_t>(offset) < list->size() ? static_cast<std::size_t>(offset) : 0;
      for (int slot = 0; slot < s.select_max; ++slot) {
        tg.slot_ctrl[slot] = tg.patterns[static_cast<std::size_t>((*list)[at])].inputs;
        at = (at + 1) % list->size();
      }
      return true;
    }
    for (int slot = 0; slot < s.select_max; ++slot) {
      for (std::size_t tries = 0; tries < tg.next_patt_no; ++tries) {
        // The position carries over between calls, so successive pins are tried with different
        // stored patterns. The bound on `tries` ends the search even if no record has inputs.
        if (tg.shared_position >= tg.next_patt_no) tg.shared_position = 1;
        const TestPattern& rec = tg.patterns[tg.shared_position++];
        if (rec.inputs.empty()) continue;
        tg.slot_ctrl[slot] = rec.inputs;
        break;
      }
    }
    return true;
  }

  void run_otpath_level(int k) {
    eval_sim_dim(s, tg.otpath[static_cast<std::size_t>(k)]);
  }

  void try_value(const Rest& r, bool one, int mode, int offset) {
    if (!fill_slots(r.pin, offset)) return;
    set_u_at_all_vdim(s);
    const uint32_t word = one ? kAllOne : kAllZero;
    // All slots aim at the same value here; they differ only in the stored pattern that fills the
    // open inputs. Both the pin's net value and its own value are set.
    s.v_v[r.pin->value] = word;
    s.v_v[get_self_vix(r.pin)] = word;
    const int levels = s.net_order_level;
    const int level = r.level;
    // The modes differ in how far the target is carried before justification: 0 goes one level on,
    // 1 runs towards the outputs and justifies once from the last level, and the remaining one
    // justifies after every level. On the last level mode 0 has no next level and only justifies.
    if (mode == 0) {
      if (level + 1 < levels) {
        run_otpath_level(level + 1);
        inpath_simulation(s, level + 1);
      } else {
        inpath_simulation(s, level);
      }
    } else if (mode == 1) {
      otpath_simulation(s, level);
      inpath_simulation(s, levels - 1);
    } else {
      for (int k = level + 1; k < levels; ++k) {
        run_otpath_level(k);
        eval_sim_dim(s, tg.outnet[static_cast<std::size_t>(k)]);
        inpath_simulation(s, k);
      }
    }
    pack_slots(s, tg);
    batch_fault_simulation(s, rest_pins);
    shrink_rest();
    tg.gate_no_inc += 1;
    report(s, tg);
  }

  void sweep(int mode, int offset) {
    // `try_value` removes pins from `rest`, so the sweep walks a copy. Detection is tested again
    // before each try, since an earlier one may have covered the pin.
    const std::vector<Rest> snapshot = rest;
    for (const Rest& r : snapshot) {
      if (!r.pin->detect[0] && !is_redundant(r.pin, 0)) try_value(r, true, mode, offset);
      if (!r.pin->detect[1] && !is_redundant(r.pin, 1)) try_value(r, false, mode, offset);
    }
  }

  void stage2() {
    seek_rest_pins();
    collect_candidates();
    // No pin drops out at this point; the call is needed because it builds `rest_pins`, which
    // `seek_rest_pins` leaves untouched.
    shrink_rest();
    tg.max_funout = s.net_fun_out;
    for (int mode : {0, 1, 10}) {
      print_stage_header(s);
      for (;;) {
        const long before = tg.detected;
        // With 16 slots this is one sweep per round; with 8 it is two, starting at candidates 0
        // and 8.
        for (int offset = 0; offset < 16; offset += s.select_max) sweep(mode, offset);
        if (tg.detected == before) break;
      }
    }
  }
};

}  // namespace

// Four codes share a byte, lowest bits first: input 5 is in bits 2 and 3 of byte 1. Code 0 is a
// zero, 3 a one, and stage 1 writes 1 for an undetermined input. Neither accessor checks the
// index, so the vector must already have its full size.
uint8_t pattern_code(const std::vector<uint8_t>& bytes, int i) {
  return static_cast<uint8_t>((bytes[static_cast<std::size_t>(i / 4)] >> (2 * (i % 4))) & 3);
}

void set_pattern_code(std::vector<uint8_t>& bytes, int i, uint8_t code) {
  uint8_t& b = bytes[static_cast<std::size_t>(i / 4)];
  const int shift = 2 * (i % 4);
  b = static_cast<uint8_t>((b & ~(3 << shift)) | ((code & 3) << shift));
}

// The fault search gives these nets the same constants, which its patterns depend on when they are
// simulated. It must run after `set_u_at_all_vdim`, which resets the values.
void restore_fixed_nets(Session& s) {
  for (const auto* list : {&s.ckp_cp, &s.high_cp}) {
    for (const Token* p : *list) s.v_v[p->value] = kAllOne;
  }
  for (const auto* list : {&s.scn_cp, &s.low_cp}) {
    for (const Token* p : *list) s.v_v[p->value] = kAllZero;
  }
}

void load_batch(Session& s) {
  TestGen& tg = tg_state(s);
  set_u_at_all_vdim(s);
  restore_fixed_nets(s);
  for (int i = 0; i < tg.inp_count; ++i) {
    uint32_t w = 0;
    for (int slot = 0; slot < 16; ++slot) {
      // Only code 3 loads a one. An undetermined input is simulated as 0, while the stored pattern
      // keeps its code.
      if (pattern_code(tg.slot_ctrl[slot], i) == 3) w |= both_rails(slot);
    }
    set_bind_data(s, s.inp_cp[static_cast<std::size_t>(i)], w);
  }
}

void batch_fault_simulation(Session& s, const std::vector<Token*>& pins) {
  TestGen& tg = tg_state(s);
  load_batch(s);
  // The order is fixed: the good values come first, then the observation points are seeded in the
  // cleared `p_p`, and the detection pass works back from both.
  func_simulation(s);
  clear_all_p_val(s);
  // An observation point that is a gate input (a register's data input) reads its net
  // directly, so whatever reaches that net is seen as well: the net is observable too, and
  // the gates that drive it pass observability further back. (Value indices of nets start at
  // 256; a pin with a lower value reads no net.)
  for (const Token* p : s.out_cp) {
    s.p_p[get_netvix_excp_gin(p)] = kAllZero;
    if (p->value > 255) s.p_p[p->value] = kAllZero;
  }
  detect_simulation(s);
  uint32_t usable = 0;  // slots that carry a pattern or take one at their first detection
  for (int slot = 0; slot < s.select_max; ++slot) {
    if (tg.slot_patt[slot] >= 0) usable |= 1u << slot;
  }
  // Credits the faults the pin's detectability shows, each to the lowest slot; true when the
  // pin is then detected for both faults.
  auto visit = [&](Token* pin, uint32_t index, uint32_t net) {
    const uint32_t d = cal_pis_path_detect_val_at(s, index, net);
    const uint32_t h = d >> 16, l = d & 0xFFFFu;
    // A slot counts only where both halves agree: both 0 shows stuck-at 1, both 1 shows stuck-at
    // 0. With four usable slots, h = 0101 and l = 0110 give slot 2 for stuck-at 0 and slot 3 for
    // stuck-at 1.
    uint32_t zero = ~h & ~l & usable, one = h & l & usable;
    if (!(zero | one)) return false;
    // A fault keeps the first pattern that detected it, so one already credited is taken out here
    // and not counted twice.
    if (pin->detect[1]) zero = 0;
    if (pin->detect[0]) one = 0;
    while (zero | one) {
      const int slot = std::countr_zero(zero | one);
      // No slot is in both masks, so the bit names one fault. Clearing that fault's whole mask
      // credits it once and limits the loop to two turns.
      const int fault = (zero >> slot) & 1 ? 1 : 0;
      (fault ? zero : one) = 0;
      // The pattern is stored only now, so one that detects nothing uses no number.
      if (tg.slot_patt[slot] == 0) register_slot(tg, slot);
      pin->detect[fault] = static_cast<uint32_t>(tg.slot_patt[slot]);
      ++tg.detected;
      ++tg.slot_count[slot];
    }
    return fully_detected(pin);
  };
  // The test compares addresses, not contents: only the engine's own fault list may use the cached
  // `live` list, and a copy of it takes the plain loop below.
  if (&pins == &tg.fault_pins) {
    // A pin already detected for both faults takes nothing; its detectability is still
    // computed (and stored back, which repeats to the same word), until it leaves the list.
    if (!tg.live_valid) {
      tg.live.clear();
      for (Token* pin : pins) {
        if (!excluded(pin) && !fully_detected(pin)) tg.live.push_back({pin, get_netvix_excp_gin(pin), pin->value});
      }
      tg.live_valid = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tg.live.size(); ++i) {
      const TestGen::LivePin& p = tg.live[i];
      if (visit(p.pin, p.index, p.net)) continue;
      // Survivors move down over the dropped entries, which keeps their order and needs no second
      // list.
      tg.live[kept++] = p;
    }
    tg.live.resize(kept);
  } else {
    for (Token* pin : pins) {
      if (excluded(pin) || fully_detected(pin)) continue;
      visit(pin, get_netvix_excp_gin(pin), pin->value);
    }
  }
  for (int slot = 0; slot < s.select_max; ++slot) {
    // Slots without a pattern are set only from the end of a batch onwards, so the first negative
    // one ends the loop.
    if (tg.slot_patt[slot] < 0) break;
    if (tg.slot_patt[slot] == 0) continue;
    tg.patterns[static_cast<std::size_t>(tg.slot_patt[slot])].detections =
        static_cast<uint32_t>(tg.slot_count[slot]);
    if (tg.slot_count[slot]) ++tg.valid_patterns;
  }
}

void print_stage_header(Session& s) {
  TestGen& tg = tg_state(s);
  say(s.out, "\n/*** ----- No %d stage ----- ***/\n", ++tg.stage_no);
}

void print_totals(Session& s) {
  TestGen& tg = tg_state(s);
  say(s.listfp, "total_test_set   = %ld (%ld)", tg.detected, tg.fault_total);
  const double ratio =
      tg.fault_total ? static_cast<float>(tg.detected) * 100.0 / static_cast<double>(tg.fault_total) : 0.0;
  say(s.listfp, "  detection ratio = %6.2f %% \n", ratio);
  say(s.listfp, "valid_patt_cnt   = %ld \n", tg.valid_patterns);
}

void c_vectora(Session& s) {
  if (chk_nld_exist(s)) return;
  TestGen& tg = tg_state(s);
  if (tg.generated) return;
  tg.start_time = static_cast<long>(std::time(nullptr));
  s.flg_p_reset = false;
  tg.max_funout = s.select_max;
  for_each_ring_member(s, [](Token*, Token* m) { m->detect[0] = m->detect[1] = 0; });
  // The detect words were just cleared, so pins dropped from the cached list are targets again and
  // it must be rebuilt.
  tg.live_valid = false;
  tg.inp_count = static_cast<int>(s.inp_cp.size());
  tg.out_count = static_cast<int>(s.out_cp.size());
  // Rounded up to whole bytes at four codes each: 9 inputs take 3 bytes.
  tg.inp_bytes = (tg.inp_count + 3) / 4;
  tg.out_bytes = (tg.out_count + 3) / 4;
  if (tg.inp_count == 0 || tg.out_count == 0) {
    say(s.claimfp, tg.inp_count == 0 ? "no control pin.\n" : "no observation pin.\n");
    fatal_stop(s);
  }
  // All 16 slots are sized whatever `select_max` is, because `load_batch` reads all of them.
  for (int slot = 0; slot < 16; ++slot) {
    tg.slot_ctrl[slot].assign(static_cast<std::size_t>(tg.inp_bytes), 0);
    tg.slot_obs[slot].assign(static_cast<std::size_t>(tg.out_bytes), 0);
    tg.slot_patt[slot] = 0;
    tg.slot_count[slot] = 0;
  }
  // Exclusion: whatever clock, scan and constant sources control, and the special pins.
  std::vector<const Token*> seen;
  // Clock and scan sources go first because their walk passes every combinational gate. A net they
  // reach is then already in `seen` when the more restrained constant walk starts.
  for (const auto* list : {&s.ckp_cp, &s.scn_cp}) {
    for (Token* p : *list) mark_from(p->net, nullptr, false, seen);
  }
  for (const auto* list : {&s.high_cp, &s.low_cp}) {
    for (Token* p : *list) mark_from(p->net, nullptr, true, seen);
  }
  tg.fault_pins.clear();
  for (Token* module : s.root_modcls->members) {
    if (module->kind != kModule) continue;
    for (Token* net : module->members) {
      if (net->kind != kNet) continue;
      if (net->members.size() <= 1) {
        say(s.claimfp, "nouse pin net\n");
        claim_a_net(s, net);
      }
      for (Token* m : net->members) {
        // These marks must be complete before the fault list is built below, which takes each
        // member not excluded by then.
        if (m->flags & (kFlagClock | kFlagScan | kFlagConstHigh | kFlagConstLow)) m->flags |= kFlagExcluded;
      }
    }
  }
  // Every targeted fault is counted once: the total is what can be credited.
  for_each_ring_member(s, [&](Token*, Token* m) {
    if (!excluded(m)) tg.fault_pins.push_back(m);
  });
  tg.fault_total = 2 * static_cast<long>(tg.fault_pins.size());
  tg.detected = tg.valid_patterns = 0;
  tg.last_reported = 0;
  tg.assign_limit = 30000;
  tg.next_patt_no = 1;
  // Record 0 is a placeholder that keeps the pattern number equal to the index in the store.
  tg.patterns.assign(1, TestPattern{});
  tg.stage_no = 0;
  tg.report_no = 1;
  tg.shared_position = 1;
  tg.candidates.clear();
  tg.redundant.clear();
  tg.redundant_count = 0;
  g_interrupted = 0;

  struct sigaction action {}, previous{};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
  Generator gen{s, tg, {}, {}};
  // StopRun skips the stages still to come, but the totals and the compaction below run all the
  // same.
  try {
    if (tg.fault_total > 0) {
      gen.stage1();
      gen.complete_search(false);
      gen.stage2();
    }
  } catch (const StopRun&) {
  }
  print_stage_header(s);
  print_totals(s);
  compaction(s, [&] {
    // The closing search is worth its cost only if some fault is neither detected nor proven
    // redundant after compaction.
    if (tg.fault_total > 0 && tg.detected + tg.redundant_count < tg.fault_total) gen.complete_search(true);
  });
  sigaction(SIGINT, &previous, nullptr);
  // An interrupt that arrived after the generation stages has only set the flag, and it is dropped
  // here.
  g_interrupted = 0;
  tg.generated = true;
  tg.exec_time = static_cast<long>(std::time(nullptr)) - tg.start_time;
  say(s.listfp, "exec time        = %ld (sec) \n", tg.exec_time);
}

void c_vectora_rest(Session& s) {
  long count = 0;
  for (const auto& nets : s.level_nets) {
    for (const Token* net : nets) {
      for (const Token* m : net->members) {
        if (excluded(m) || fully_detected(m)) continue;
        say(s.listfp, "%s  ", m->detect[0] ? "     " : "fix_0");
        say(s.listfp, "%s  ", m->detect[1] ? "     " : "fix_1");
        say(s.listfp, "%s\n", display_name(m).c_str());
        // A pin can add 0, 1 or 2. Redundant faults have no detecting pattern either, so they are
        // listed and counted among the rest.
        count += (m->detect[0] ? 0 : 1) + (m->detect[1] ? 0 : 1);
      }
    }
  }
  say(s.listfp, "rest cnt = %ld \n", count);
}

}  // namespace velquor::vectora
