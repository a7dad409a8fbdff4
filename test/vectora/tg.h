// The test generator of vectora: the test-generation programs derived from each cell output,
// their evaluation arrays and operations, the two-stage pattern generator with its fault list
// and pattern store, compaction, and the TPD writer and verifier.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "test/vectora/circuit.h"

namespace velquor::vectora {

class ConeSim;

// A gate record of a cell's output function as the PCD reader leaves it after normalisation:
// record 0 drives the pin; an input source from kTgGateBase up names the output of record
// (source - kTgGateBase).
struct TgInput {
  int inv;
  int source;
};
struct TgGate {
  bool in_use;
  int func;
  int out_inv;
  int target;
  std::vector<TgInput> in;
};
inline constexpr int kTgGateBase = 10000;

// Program slots of a cell output besides its function (slot 1).
enum TgSlot : int { kSlotInitial = 2, kSlotInpath = 3, kSlotOtpath = 4, kSlotDetect = 5 };

// Builds the initial, inpath, otpath and detect chains of `pin` from its gate records.
void cnv_outpin_logic_to_tg_exp(Session& s, Token* pin, const std::vector<TgGate>& gates);

// One stored test pattern. Inputs and outputs pack 2 bits a pin, pin i in byte i / 4 at bits
// 2 (i mod 4): 0 '0', 3 '1', 1 and 2 unknown.
struct TestPattern {
  uint32_t number = 0;
  uint32_t detections = 0;
  std::vector<uint8_t> inputs;   // empty: no control bytes
  std::vector<uint8_t> outputs;  // empty until the final compaction pass keeps the pattern
  bool has_outputs = false;
};

// The arrays and the state of the test generator, one per session.
struct TestGen {
  // The four chains of each cell-type output pin (slots 2 to 5; empty: no such program).
  struct Chains {
    std::vector<ProgCell> slot[4];
    bool has[4] = {false, false, false, false};
  };
  std::unordered_map<const Token*, Chains> chains;
  // Evaluation arrays (net-mode operands, the test operations of tg_eval.cc).
  std::vector<uint32_t> initial, detect;
  std::vector<std::vector<uint32_t>> inpath, otpath, outnet;  // one per level
  // Selection tables: row n (1..50) holds n words.
  std::vector<std::vector<uint32_t>> pat_and, pat_or;
  uint32_t pat_eor2[2] = {0, 0};
  uint32_t use_gate_num = 0, gate_no_inc = 1;
  int max_funout = 16;
  uint32_t random_count = 0;

  // Run state.
  long fault_total = 0, detected = 0, valid_patterns = 0;
  int inp_count = 0, inp_bytes = 0, out_count = 0, out_bytes = 0;
  int stage_no = 0, report_no = 1;
  long last_reported = 0;
  long assign_limit = 30000;
  bool generated = false;
  long start_time = 0, exec_time = 0;
  uint32_t next_patt_no = 1;               // `vectora_data_patt_no`
  std::vector<TestPattern> patterns;       // index 0 unused
  std::vector<Token*> fault_pins;          // ring members that are not excluded, in walk order
  // The fault pins in walk order that may still take a credit, with their detect slot and net;
  // rebuilt when credits are cleared, thinned as pins are found fully detected.
  struct LivePin {
    Token* pin;
    uint32_t index, net;
  };
  std::vector<LivePin> live;
  bool live_valid = false;
  std::vector<uint8_t> slot_ctrl[16], slot_obs[16];
  int slot_patt[16] = {};
  int slot_count[16] = {};
  std::unordered_map<const Token*, std::vector<int>> candidates;  // per component
  std::size_t shared_position = 1;
  // Faults the complete search proved redundant: bit 1 << fault per pin.
  std::unordered_map<const Token*, uint8_t> redundant;
  long redundant_count = 0;
  std::shared_ptr<ConeSim> cone;  // built on first use
};

TestGen& tg_state(Session& s);

// Selection tables; at start-up.
void make_inpat_and(Session& s);
// The test-generation array families of the levelled module; called after the function logic.
void make_tg_logic(Session& s);

// Executes one test operation at `w` (the word after the code) and advances it; false for a
// code it does not know.
bool eval_test_dim(Session& s, uint32_t code, const uint32_t*& w);
void vectoraini_simulation(Session& s);
void detect_simulation(Session& s);
void inpath_simulation(Session& s, int level);
int otpath_simulation(Session& s, int level);

// Bidirect, tristate, output and open-collector pins.
inline bool is_output_like(const Token* p) {
  return p->kind == kPinBidirect || p->kind == kPinTristate || p->kind == kPinOut ||
         p->kind == kPinOpenCollector;
}

// Engine pieces shared with compaction.
struct StopRun {};
void load_batch(Session& s);
void restore_fixed_nets(Session& s);
void batch_fault_simulation(Session& s, const std::vector<Token*>& pins);
void print_stage_header(Session& s);
void print_totals(Session& s);
uint8_t pattern_code(const std::vector<uint8_t>& bytes, int i);
void set_pattern_code(std::vector<uint8_t>& bytes, int i, uint8_t code);
// Compaction; `after_serial` runs after the last pass, before its totals.
void compaction(Session& s, const std::function<void()>& after_serial = {});

// The pin of a free-register component that a fault on `pin` reaches as well (its output and
// the companion that observes its data input are one cut point), or null.
const Token* paired_pin(const Token* pin);
// Injects or removes a stuck-at fault on a pin and on its paired pin.
void set_fault(Session& s, const Token* pin, uint32_t value);
void reset_fault(Session& s, const Token* pin);

// The loaded batch simulated without a fault: the control values applied and the observed
// values, one per observation point.
struct BatchValues {
  std::vector<Bind> controls, expected;
};
void good_batch_values(Session& s, BatchValues& v);
// The cone-limited fault simulator of the loaded logic, or null where it cannot stand in for a
// whole simulation.
ConeSim* usable_cone_sim(Session& s);
// Packs the observed values of every slot into its observation buffer.
void keep_batch_outputs(Session& s, const BatchValues& v);
// Injects every fault of `pins` that is not credited yet and that `wanted` selects into the
// batch of `v`, one at a time, and hands the lowest slot whose observation differs to
// `credit` (slots are taken in order up to the first one numbered -1).
void serial_fault_simulation(Session& s, const BatchValues& v, const std::vector<Token*>& pins,
                             const std::function<bool(const Token*, int)>& wanted,
                             const std::function<void(Token*, int, int)>& credit);
// The same over a list of faults in order, which loses the faults credited.
struct FaultRef {
  Token* pin;
  int fault;
};
void serial_fault_simulation(Session& s, const BatchValues& v, std::vector<FaultRef>& faults,
                             const std::function<void(Token*, int, int)>& credit);

// Commands.
void c_vectora(Session& s);
void c_vectora_rest(Session& s);
void c_vectora_data(Session& s);
void c_vectora_verify(Session& s);
void c_tpdread(Session& s);

}  // namespace velquor::vectora
