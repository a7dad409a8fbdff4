// Compiled logic: the levelled module turned into flat arrays of operation codes and value
// indexes, one array per level, then the register next-state logic and the loop checks.
// Operands name an instance's own slots; the index map `vIc` ties each own slot to the slot of
// its net (or of its own driver value) at run time, so a fault can later redirect one input.
#include <algorithm>

#include "test/vectora/circuit.h"
#include "test/vectora/tg.h"

namespace velquor::vectora {

namespace {


// Value slot that holds a loop output's earlier value during its check. `create_evaluate_proc`
// allocates at least 257 values, so the slot exists even in a small circuit.
constexpr uint32_t kLoopSave = 140;
// First word of each array; `take` puts it back whenever a new array is begun.
constexpr uint32_t kCategoryFunction = 1;

struct Emitter {
  Session& s;
  std::vector<uint32_t>& words;
  const Token* inst = nullptr;

  // Positive operands are value slots as they stand. Zero and negative ones count from the
  // instance's base: with base 200, operand -3 becomes slot 203, the slot `get_self_vix` gives for
  // pin number 3.
  uint32_t resolve(int x) const {
    if (x > 0) return static_cast<uint32_t>(x);
    return static_cast<uint32_t>(inst->value_base - x);
  }

  // Translates one pin's program. A nonzero `loop_value` wraps it in a save before and a
  // comparison after, which is how the same program serves both the levels and the loop checks.
  void emit_program(uint32_t loop_value, const std::vector<ProgCell>& prog) {
    auto put = [&](std::initializer_list<uint32_t> ws) { words.insert(words.end(), ws); };
    if (loop_value) put({kCStore, loop_value, kLoopSave});
    for (std::size_t i = 0; i < prog.size(); ++i) {
      const ProgCell& c = prog[i];
      switch (c.code) {
        case kCAnd:
          // Two-operand form: `a` is both an input and the result.
          put({kCAnd1, resolve(c.a), resolve(c.b)});
          break;
        case kCOr:
          put({kCOr1, resolve(c.a), resolve(c.b)});
          break;
        case kCLoad: {
          std::size_t n = 0;
          const int follow = i + 1 < prog.size() ? prog[i + 1].code : 0;
          // A load followed by a run of the same operation on the same target becomes one
          // operation with many inputs. Loading s1 into t, then AND with s2 and s3, gives the
          // words AND, 2, s1, s2, s3, t. The count is one less than the number of inputs.
          if (follow == kCAnd || follow == kCOr) {
            while (i + 1 + n < prog.size() && prog[i + 1 + n].code == follow &&
                   prog[i + 1 + n].a == c.a)
              ++n;
          }
          if (n == 0) {
            // A load names its target in `a`, while a store takes its source first, hence the
            // swap.
            put({kCStore, resolve(c.b), resolve(c.a)});
            break;
          }
          put({static_cast<uint32_t>(follow), static_cast<uint32_t>(n), resolve(c.b)});
          for (std::size_t k = 1; k <= n; ++k) words.push_back(resolve(prog[i + k].b));
          words.push_back(resolve(c.a));
          // The merged cells are used up; without this step they would be emitted a second time.
          i += n;
          break;
        }
        case kCEor:
        case kCStore:
        case kCRise:
        case kCFall:
          put({static_cast<uint32_t>(c.code), resolve(c.a), resolve(c.b)});
          break;
        case kCNot:
          if (c.a == c.b) put({kCNotInPlace, resolve(c.a)});
          else put({kCNot, resolve(c.a), resolve(c.b)});
          break;
        case kCImd:
          // `b` is a literal value here, not a slot, so it is not resolved.
          put({kCImd, static_cast<uint32_t>(c.b), resolve(c.a)});
          break;
        case 170: case 171: case 172: case 173: case 178: case 179:
        case 174: case 175: case 176: case 177: {
          const bool tristate = c.code >= 174 && c.code <= 177;
          if (i + 1 >= prog.size() || prog[i + 1].code != kCStore) {
            say(s.out, tristate ? "eva f_3st error \n" : "eva f_ff error \n");
            break;
          }
          // These operations have no target of their own: they take it from the store that
          // follows, and that store is consumed with them. Codes 178 and 179 carry one input, the
          // others two.
          const uint32_t t = resolve(prog[i + 1].b);
          ++i;
          if (c.code == 178 || c.code == 179) put({static_cast<uint32_t>(c.code), t, resolve(c.b)});
          else put({static_cast<uint32_t>(c.code), t, resolve(c.b), resolve(c.a)});
          break;
        }
        default:
          say(s.out, "unknown type sim_log (opc = %d)\n", c.code);
          fatal_stop(s);
      }
    }
    if (loop_value) put({kCComp, kLoopSave, loop_value});
  }
};

struct Compiler {
  Session& s;
  std::vector<uint32_t> words;
  // Value slots of the drivers gathered so far; the combine functions join them in this order.
  std::vector<uint32_t> outvix;
  std::vector<uint32_t> starts;  // piece offsets of the array being built

  // The pin's value is noted before the early returns, so a module pin or register output is
  // listed without any code being emitted for it. A pin whose master has no program is not listed
  // at all.
  void make_out_pin_log(Token* pin) {
    Token* master = pin->master;
    if (!master || !master->has_program) return;
    outvix.push_back(pin->value);
    Token* inst = pin->owner;
    if (!inst || pin->kind == kModulePin) return;
    switch (inst->kind) {
      case kInstReg:
        if (master->pin_class == kClassRegisterOut || master->pin_class == kClassFreeRegOut) return;
        break;
      case kInstComp:
      case kInstMem:
      case kInstFreeReg:
        break;
      default:
        say(s.claimfp, "unknown comp %s(%s) \n", inst->name->c_str(), tok_name(inst->kind));
        fatal_stop(s);
    }
    Emitter{s, words, inst}.emit_program(0, master->program);
  }

  // Register outputs are held back here, so they are neither computed nor combined with the other
  // drivers of a net.
  void make_driver_log(Token* pin) {
    if (!pin->owner || pin->pin_class == kClassRegisterOut || pin->pin_class == kClassFreeRegOut)
      return;
    make_out_pin_log(pin);
  }

  // Returns the slot that holds the joint value, or 0 when there are no drivers. A single driver
  // needs no code. For more, the result goes into the slot just after the last driver's, which the
  // numbering must have left free.
  uint32_t combine_outputs() {
    const std::size_t k = outvix.size();
    if (k == 0) return 0;
    if (k == 1) return outvix[0];
    const uint32_t result = outvix.back() + 1;
    words.push_back(kCWout);
    words.push_back(static_cast<uint32_t>(k));
    words.insert(words.end(), outvix.begin(), outvix.end());
    words.push_back(result);
    return result;
  }

  // Same return rule as `combine_outputs`, but pairwise, with slot 1 as the running value. Drivers
  // 30 to 33 give 30 with 31 into slot 1, then 32 into slot 1, then slot 1 with 33 into slot 34.
  uint32_t combine_tristates(const Token* net) {
    const std::size_t k = outvix.size();
    if (k == 0) return 0;
    const uint32_t n = net->value;
    if (k == 1) {
      // Beside other drivers the value is only passed back, and `compile_net` joins it in; as the
      // sole driver it is written to the net at once.
      if (net->driver_count != 1) return outvix[0];
      words.insert(words.end(), {kC3sto, n, outvix[0]});
      return n;
    }
    const uint32_t result = outvix.back() + 1;
    if (k == 2) {
      words.insert(words.end(), {kC3st, result, outvix[0], outvix[1], n});
      return result;
    }
    words.insert(words.end(), {kC3st, 1, outvix[0], outvix[1], n});
    for (std::size_t i = 2; i + 1 < k; ++i) words.insert(words.end(), {kC3ste, 1, outvix[i], n});
    words.insert(words.end(), {kC3st, result, 1, outvix.back(), n});
    return result;
  }

  // Emits all code for one net as one piece. Plain and tristate drivers are gathered and combined
  // separately, then joined into the net's value if it has two or more drivers.
  void compile_net(Session& s2, Token* net) {
    starts.push_back(static_cast<uint32_t>(words.size()));
    const NetRoles roles = lup_outpin_and_vix_set(s2, net, false, 0);
    outvix.clear();
    for (Token* p : roles.outputs) make_driver_log(p);
    const uint32_t g3 = combine_outputs();
    outvix.clear();
    for (Token* p : roles.tristates) make_driver_log(p);
    const uint32_t g5 = combine_tristates(net);
    if (net->driver_count >= 2) {
      if (g3 && g5) words.insert(words.end(), {kC3st, net->value, g3, g5, net->value});
      else if (g3) words.insert(words.end(), {kCStore, g3, net->value});
      else if (g5) words.insert(words.end(), {kCWtst, net->value, g5});
    }
  }

  // Closes the current array with a 0 word and starts a new one. The piece offsets are filed at
  // the same time, so `pieces` stays parallel to `levels`.
  std::vector<uint32_t> take(Session& s2) {
    s2.logic.pieces.push_back(std::move(starts));
    starts.clear();
    words.push_back(0);
    std::vector<uint32_t> done = std::move(words);
    words = {kCategoryFunction};
    return done;
  }
};

}  // namespace

// Builds one array per net level, then one for the remaining gate outputs, then the loop checks. A
// level without driven nets still gets an array, which keeps the level numbers in step.
void make_sml_logic(Session& s) {
  Compiler c{s, {kCategoryFunction}, {}, {}};
  s.logic.levels.clear();
  s.logic.loops.clear();
  s.logic.pieces.clear();
  const int net_levels = s.net_order_level - 1;
  for (int k = 0; k < net_levels; ++k) {
    for (Token* net : s.level_nets[static_cast<std::size_t>(k)]) {
      if (net->driver_count != 0) c.compile_net(s, net);
    }
    s.logic.levels.push_back(c.take(s));
  }
  const int from = s.gate_ix_list[static_cast<std::size_t>(net_levels)];
  for (std::size_t i = static_cast<std::size_t>(from); i < s.gate_out_list.size(); ++i) {
    c.starts.push_back(static_cast<uint32_t>(c.words.size()));
    c.make_out_pin_log(s.gate_out_list[i]);
  }
  s.logic.levels.push_back(c.take(s));
  // Loop checks: every output of an instance on a loop is computed again after all levels and
  // compared with its value before; a change makes the interpreter start over.
  std::vector<Token*> seen;
  for (Token* inst : s.loop_cp) {
    // An instance can be listed more than once; its outputs are checked once.
    if (std::find(seen.begin(), seen.end(), inst) != seen.end()) continue;
    seen.push_back(inst);
    for (Token* pin : inst->pins) {
      const uint32_t k = pin->kind;
      const bool out = k == kPinTemp || ((k == kPinBidirect || k == kPinTristate || k == kPinOut ||
                                          k == kPinOpenCollector) && pin->net);
      if (!out) continue;
      if (!pin->master) {
        say(s.claimfp, "undefine : out pin(%s.%s) by loop_relogic\n", inst->name->c_str(),
            pin->name->c_str());
        fatal_stop(s);
      }
      if (!pin->master->has_program) {
        say(s.claimfp, "2.(exp cp == NULL) : out pin(%s.%s) in NCOMP\n", inst->name->c_str(),
            pin->name->c_str());
        fatal_stop(s);
      }
      Emitter{s, c.words, inst}.emit_program(pin->value, pin->master->program);
    }
  }
  // An array of one word holds only the category, so `loops` stays empty when there is nothing to
  // check.
  if (c.words.size() > 1) {
    s.logic.loops = c.take(s);
    // `take` also filed offsets for the loop array, which is not a level; dropping them keeps both
    // lists the same length, as `ConeSim` requires.
    s.logic.pieces.pop_back();
  }
  make_tg_logic(s);
}

// Pins have a slot of their own, apart from the value they are connected to; anything else has
// just its value.
uint32_t get_self_vix(const Token* t) {
  switch (t->kind) {
    case kModulePin:
    case kPinBidirect:
    case kPinTristate:
    case kPinIn:
    case kPinOut:
    case kPinTemp:
    case kPinOpenCollector:
    case kPinCompanion:
      return static_cast<uint32_t>(t->owner->value_base + t->number);
    default:
      return t->value;
  }
}

void create_evaluate_proc(Session& s) {
  if (s.attach_sim) return;
  const std::size_t size = std::max<std::size_t>(s.num_source + 1, 257);
  s.v_v.assign(size, kAllUnknown);
  s.p_p.assign(size, kAllUnknown);
  s.vIc.resize(size);
  // Each slot first refers to itself, and the loops below redirect only connected pins. A pin
  // whose value is 0 goes on reading its own slot.
  for (std::size_t i = 0; i < size; ++i) s.vIc[i] = static_cast<uint32_t>(i);
  for (const auto& nets : s.level_nets) {
    for (const Token* net : nets) {
      for (const Token* m : net->members) s.vIc[get_self_vix(m)] = m->value;
    }
  }
  for (Token* module : s.root_modcls->members) {
    for (Token* cell : module->members) {
      if (cell->kind != kDefComp && cell->kind != kRegisterCell && cell->kind != kFreeRegCell)
        continue;
      for (Token* inst : cell->instances) {
        for (Token* pin : inst->pins) {
          if (pin->value) s.vIc[get_self_vix(pin)] = pin->value;
        }
      }
    }
  }
  s.attach_sim = true;
}

}  // namespace velquor::vectora
