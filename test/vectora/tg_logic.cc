// Construction of the test-generation logic: from the gate records of every cell output four
// chains (initial values, justification towards the inputs, forward propagation, detection),
// then the per-level arrays of the loaded module built from them, and the selection tables
// that spread the justification choices over the sixteen parallel patterns.
#include <memory>

#include "test/vectora/tg.h"

namespace velquor::vectora {

namespace {

// Turns the gate records of a cell output into four chains of symbolic cells, and later expands
// these per instance into the word arrays the interpreter runs. cnv_outpin_logic_to_tg_exp lets
// ChainBuilder make the chains and stores them under the cell-type pin. make_tg_logic then walks
// the levelled nets; its Assembler finds each driver's chain through the pin's master, and
// NetEmitter replaces pin numbers by value indexes. The chains must therefore exist before
// make_tg_logic runs, since a pin without them adds no words. In a cell, a positive node operand
// is a scratch register, and zero or less is a negated pin number.
enum class GateKind { And, Or, Eor, Buffer, Not, Imd, NoLogic, Unknown };

GateKind kind_of(int f) {
  switch (f) {
    case kCAnd: return GateKind::And;
    case kCOr: return GateKind::Or;
    case kCEor: return GateKind::Eor;
    case kCLoad: case kCBuf: case kCQend1: return GateKind::Buffer;
    case kCNot: case kCQend0: return GateKind::Not;
    case kCImd: return GateKind::Imd;
    case kCRise: case kCFall: return GateKind::NoLogic;
    // NoLogic makes a builder give up its chain, whereas Unknown makes cnv_outpin_logic_to_tg_exp
    // turn down the whole pin.
    default: return f >= 170 && f <= 177 ? GateKind::NoLogic : GateKind::Unknown;
  }
}

constexpr int kNone = -1;

struct ChainBuilder {
  const std::vector<TgGate>& gates;
  std::vector<ProgCell> cells;

  // A source of 10002 resolves to gates[2].target, so records are linked through the node they
  // drive.
  int node(const TgInput& in) const {
    return in.source < kTgGateBase ? in.source
                                   : gates[static_cast<std::size_t>(in.source - kTgGateBase)].target;
  }
  void put(int code, int a, int b) { cells.push_back({code, a, b}); }

  // Walks from the output record inwards and hands a value and a target to the record behind each
  // input through the pending arrays. A record has to stand after those that read it, or the
  // hand-over comes too late.
  bool initial() {
    std::vector<int> pending_value(gates.size(), 0), pending_target(gates.size(), kNone);
    if (!gates.empty()) pending_target[0] = gates[0].target;
    auto cell = [&](int x, int v, int t, std::size_t pos) {
      if (x >= kTgGateBase) {
        pending_value[static_cast<std::size_t>(x - kTgGateBase)] = v;
        pending_target[static_cast<std::size_t>(x - kTgGateBase)] = t;
      } else if (t == kNone) {
        // With no output to copy from, the first input of a gate gets the varying code 207 and the
        // others 194. The operand is the complement of v, so v = 0 gives 1.
        put(pos == 0 ? 207 : 194, -x, v == 0 ? 1 : 0);
      } else {
        // v is the parity of the inversions between target and input: two inverters in a row give
        // 0 ^ 1 ^ 1 = 0 and therefore the plain copy 190.
        put(v == 0 ? 190 : 192, -x, -t);
      }
    };
    for (std::size_t g = 0; g < gates.size(); ++g) {
      const TgGate& r = gates[g];
      if (!r.in_use) continue;
      switch (kind_of(r.func)) {
        case GateKind::And: case GateKind::Or: case GateKind::Eor: {
          // Without inversions an And input gets v = 0 and operand 1, an Or input v = 1 and
          // operand 0, each the non-controlling value. An inversion at the input or output flips
          // it.
          const int c = r.func == kCOr ? 1 : 0;
          for (std::size_t k = 0; k < r.in.size(); ++k) cell(r.in[k].source, c ^ r.out_inv ^ r.in[k].inv, kNone, k);
          break;
        }
        case GateKind::Buffer:
        case GateKind::Not: {
          const int flip = kind_of(r.func) == GateKind::Not ? 1 : 0;
          cell(r.in[0].source, pending_value[g] ^ r.out_inv ^ r.in[0].inv ^ flip, pending_target[g], 0);
          break;
        }
        case GateKind::Imd: break;
        default: return false;
      }
    }
    return true;
  }

  // Buffer and inverter: which code copies the value unchanged.
  static bool straight(const TgGate& r) {
    const bool equal = r.out_inv == r.in[0].inv;
    return kind_of(r.func) == GateKind::Not ? !equal : equal;
  }

  // Records are taken from the output inwards, so the target of a gate has received its value
  // before that value is passed on to the gate's inputs.
  bool inpath() {
    for (const TgGate& r : gates) {
      if (!r.in_use) continue;
      const GateKind k = kind_of(r.func);
      if (k == GateKind::Buffer || k == GateKind::Not) {
        if (straight(r)) put(211, -r.target, -node(r.in[0]));
        else put(212, -node(r.in[0]), -r.target);
      } else if (k == GateKind::And || k == GateKind::Or || k == GateKind::Eor) {
        const int code = k == GateKind::And ? 213 : k == GateKind::Or ? 214 : 215;
        // The output inversion is undone into register 1, which then replaces the target as the
        // source of the group, so the target's net keeps its value.
        if (r.out_inv) put(192, 1, -r.target);
        // emit takes as many following cells as this header counts and reads the code from the
        // first of them, so the group must stay contiguous and have at least one input.
        put(210, static_cast<int>(r.in.size()), r.out_inv ? 1 : -r.target);
        for (const TgInput& in : r.in) put(code, in.inv, -node(in));
      } else if (k != GateKind::Imd) {
        return false;
      }
    }
    return true;
  }

  bool otpath() {
    // Runs from the last record to record 0, the reverse of inpath, because a gate can only be
    // evaluated after the records that feed it.
    for (std::size_t g = gates.size(); g-- > 0;) {
      const TgGate& r = gates[g];
      if (!r.in_use) continue;
      const GateKind k = kind_of(r.func);
      if (k == GateKind::Buffer || k == GateKind::Not) {
        if (straight(r)) put(222, -node(r.in[0]), -r.target);
        else put(223, -r.target, -node(r.in[0]));
      } else if (k == GateKind::And || k == GateKind::Or || k == GateKind::Eor) {
        const int code = k == GateKind::And ? 224 : k == GateKind::Or ? 225 : 226;
        put(220, static_cast<int>(r.in.size()), 0);
        for (const TgInput& in : r.in) put(code, in.inv, -node(in));
        put(221, r.out_inv, -r.target);
      } else if (k != GateKind::Imd) {
        return false;
      }
    }
    return true;
  }

  // Expects register 1 to hold the condition prepared for input x. The target is applied to it
  // before the result goes to the input, and the register is then free for the next input.
  void detect_input(const TgGate& r, int x) {
    put(202, 1, -r.target);
    put(201, 1, x);
  }

  bool detect() {
    for (const TgGate& r : gates) {
      if (!r.in_use) continue;
      const GateKind k = kind_of(r.func);
      if (k == GateKind::Buffer || k == GateKind::Not || k == GateKind::Eor) {
        for (const TgInput& in : r.in) {
          // Buffers, inverters and exclusive-or gates have no controlling value, so no condition
          // on the other inputs is built here.
          put(190, 1, -node(in));
          detect_input(r, -node(in));
        }
      } else if (k == GateKind::And || k == GateKind::Or) {
        // For each input the other inputs are first combined in register 1. With inputs a, b, c
        // and input a under test, b is copied, c is combined with it by the gate's own function,
        // and a is joined last by 203 or 204. At least two inputs are needed, since only another
        // input loads register 1.
        for (std::size_t i = 0; i < r.in.size(); ++i) {
          bool first = true;
          for (std::size_t j = 0; j < r.in.size(); ++j) {
            if (j == i) continue;
            const TgInput& y = r.in[j];
            if (first) {
              put(y.inv ? 192 : 190, 1, -node(y));
              first = false;
            } else if (y.inv) {
              // Register 2 holds the inverted copy, so that neither the input's net nor the
              // condition in register 1 is disturbed.
              put(192, 2, -node(y));
              put(r.func, 1, 2);
            } else {
              put(r.func, 1, -node(y));
            }
          }
          const int combine = k == GateKind::And ? 203 : 204;
          if (r.in[i].inv) {
            put(192, 2, -node(r.in[i]));
            put(combine, 1, 2);
          } else {
            put(combine, 1, -node(r.in[i]));
          }
          detect_input(r, -node(r.in[i]));
        }
      } else if (k != GateKind::Imd) {
        return false;
      }
    }
    return true;
  }
};

// Compiles the chains of one instance into words: operands in net mode (a listed pin is its
// net's value index) except where a code reads a pin's own value.
struct NetEmitter {
  std::vector<uint32_t>& words;
  const Token* inst;
  std::vector<uint32_t> pin_value;

  NetEmitter(std::vector<uint32_t>& w, const Token* instance) : words(w), inst(instance) {
    pin_value.assign(static_cast<std::size_t>(std::max(instance->pin_count, 0)), 0);
    for (const Token* p : instance->pins) {
      if (p->number >= 0 && p->number < instance->pin_count) {
        // A pin whose value index is 0 falls back to its own place in the instance's value block.
        pin_value[static_cast<std::size_t>(p->number)] =
            p->value ? p->value : static_cast<uint32_t>(instance->value_base + p->number);
      }
    }
  }
  uint32_t own(int x) const {
    return x > 0 ? static_cast<uint32_t>(x) : static_cast<uint32_t>(inst->value_base - x);
  }
  uint32_t net(int x) const {
    if (x > 0) return static_cast<uint32_t>(x);
    const int p = -x;
    // Numbers from pin_count up are nodes inside the cell. They have no net and use the instance's
    // own value block.
    return p < inst->pin_count ? pin_value[static_cast<std::size_t>(p)] : own(x);
  }
  void put(std::initializer_list<uint32_t> ws) { words.insert(words.end(), ws); }

  void emit(const std::vector<ProgCell>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const ProgCell& c = cells[i];
      switch (c.code) {
        case 207: case 194: put({static_cast<uint32_t>(c.code), static_cast<uint32_t>(c.b), net(c.a)}); break;
        // The cell names the destination first, the word form the source first, hence the swapped
        // operands.
        case 190: put({191, net(c.b), net(c.a)}); break;
        case 192:
          if (c.a == c.b) put({193, net(c.a)});
          else put({192, net(c.a), net(c.b)});
          break;
        case 201:
          // Where the pin's own value is also the net's value, the short form 200 with two
          // operands does.
          if (net(c.b) == own(c.b)) put({200, net(c.a), net(c.b)});
          else put({201, net(c.a), net(c.b), own(c.b)});
          break;
        case 202: case 203: case 204: put({static_cast<uint32_t>(c.code), net(c.a), net(c.b)}); break;
        case kCAnd: put({131, net(c.a), net(c.b)}); break;
        case kCOr: put({132, net(c.a), net(c.b)}); break;
        case 210: {
          const std::size_t n = static_cast<std::size_t>(c.a);
          put({static_cast<uint32_t>(cells[i + 1].code), net(c.b), static_cast<uint32_t>(n)});
          for (std::size_t k = 1; k <= n; ++k) put({static_cast<uint32_t>(cells[i + k].a), net(cells[i + k].b)});
          // Skips the input cells just consumed. Left to the loop, they would fall into the
          // default case and vanish without a message.
          i += n;
          break;
        }
        case 211: put({211, net(c.a), 0, net(c.b)}); break;
        case 212: put({211, net(c.b), 1, net(c.a)}); break;
        case 220: {
          const std::size_t n = static_cast<std::size_t>(c.a);
          put({static_cast<uint32_t>(cells[i + 1].code), static_cast<uint32_t>(n)});
          for (std::size_t k = 1; k <= n; ++k) {
            const ProgCell& f = cells[i + k];
            // The stage reads the pin's own value, which the outnet copy may have left unknown for
            // this branch, but writes a chosen input value back to the net.
            put({static_cast<uint32_t>(f.a), own(f.b), net(f.b)});
          }
          const ProgCell& out = cells[i + n + 1];
          put({static_cast<uint32_t>(out.a), net(out.b)});
          i += n + 1;
          break;
        }
        case 222: put({222, own(c.a), net(c.b)}); break;
        case 223: put({223, net(c.a), own(c.b)}); break;
        default: break;
      }
    }
  }
};

struct Assembler {
  Session& s;
  TestGen& tg;
  const char* routine;

  void pin_program(std::vector<uint32_t>& words, const Token* pin, int slot) {
    if (!pin->owner || pin->kind == kModulePin || !pin->master) return;
    if (pin->owner->kind == kInstMem) {
      say(s.claimfp, "%s NMEM error \n", routine);
      return;
    }
    auto it = tg.chains.find(pin->master);
    // Chains belong to the cell type, so all instances share them. Slots 2 to 5 map to indexes 0
    // to 3, and a missing chain is passed over silently.
    if (it == tg.chains.end() || !it->second.has[slot - 2]) return;
    NetEmitter(words, pin->owner).emit(it->second.slot[slot - 2]);
  }

  void driver(std::vector<uint32_t>& words, const Token* pin, int slot) {
    // Register outputs are kept out of the net levels; reg_level calls pin_program directly and
    // does not apply this filter.
    if (!pin->owner || pin->pin_class == kClassRegisterOut || pin->pin_class == kClassFreeRegOut) return;
    pin_program(words, pin, slot);
  }

  void net_level(std::vector<uint32_t>& words, int level, int slot) {
    for (Token* net : s.level_nets[static_cast<std::size_t>(level)]) {
      if (net->driver_count == 0) continue;
      // A net with several drivers is only reported; the chains of all its listed outputs and
      // tristates are still added.
      if (net->driver_count != 1) say(s.claimfp, "%s or_cnt = %d error \n", routine, net->driver_count);
      const NetRoles roles = lup_outpin_and_vix_set(s, net, false, 0);
      for (const Token* p : roles.outputs) driver(words, p, slot);
      for (const Token* p : roles.tristates) driver(words, p, slot);
    }
  }

  void reg_level(std::vector<uint32_t>& words, int slot) {
    const int last = s.net_order_level - 1;
    const int from = s.gate_ix_list[static_cast<std::size_t>(last)];
    // Reads one entry past the last level, so gate_ix_list needs net_order_level + 1 entries.
    const int to = s.gate_ix_list[static_cast<std::size_t>(last) + 1];
    for (int i = from; i < to; ++i) pin_program(words, s.gate_out_list[static_cast<std::size_t>(i)], slot);
  }
};

// Every array starts with the word 1 and ends with 0. Even without any operation it has two words,
// and run_arrays then does not take it for one that was never built.
std::vector<uint32_t> fresh() { return {1}; }
void close(std::vector<uint32_t>& w) { w.push_back(0); }

}  // namespace

TestGen& tg_state(Session& s) {
  if (!s.tg) s.tg = std::make_shared<TestGen>();
  return *s.tg;
}

void cnv_outpin_logic_to_tg_exp(Session& s, Token* pin, const std::vector<TgGate>& gates) {
  TestGen::Chains& chains = tg_state(s).chains[pin];
  for (const TgGate& g : gates) {
    // All records are checked before any builder runs, so an unknown function leaves the chains of
    // this pin untouched.
    if (g.in_use && kind_of(g.func) == GateKind::Unknown) {
      say(s.claimfp, "error unknown func = %s\n", func_name(g.func));
      return;
    }
  }
  using Build = bool (ChainBuilder::*)();
  // The order has to match TgSlot: index k is slot k + 2.
  const Build builders[4] = {&ChainBuilder::initial, &ChainBuilder::inpath, &ChainBuilder::otpath,
                             &ChainBuilder::detect};
  for (int k = 0; k < 4; ++k) {
    ChainBuilder b{gates, {}};
    chains.has[k] = (b.*builders[k])();
    // A builder that gives up may have produced some cells already. They are dropped, so no
    // partial chain is ever emitted.
    chains.slot[k] = chains.has[k] ? std::move(b.cells) : std::vector<ProgCell>{};
  }
}

void make_inpat_and(Session& s) {
  TestGen& tg = tg_state(s);
  constexpr int kRows = 50;
  tg.pat_and.assign(kRows + 1, {});
  tg.pat_or.assign(kRows + 1, {});
  for (int n = 1; n <= kRows; ++n) {
    for (int j = 0; j < n; ++j) {
      uint32_t a = 0, o = 0;
      for (int i = 0; i < 16; ++i) {
        const uint32_t both = (1u << i) | (1u << (i + 16));
        // Row n picks each slot in exactly one of its n words. For n = 3 and j = 0, slots 0, 3, 6,
        // 9, 12 and 15 are set in pat_or and clear in pat_and; j = 1 picks slots 2, 5, 8, 11 and
        // 14.
        if ((i + j) % n != 0) a |= both;
        else o |= both;
      }
      tg.pat_and[static_cast<std::size_t>(n)].push_back(a);
      tg.pat_or[static_cast<std::size_t>(n)].push_back(o);
    }
  }
  for (int j = 0; j < 2; ++j) {
    uint32_t e = 0;
    for (int i = 0; i < 16; ++i) {
      // Gives 0x5555 in both halves for j = 0 and 0xAAAA for j = 1, so successive gates alternate
      // the choice in every slot when use_gate_num advances by one.
      if ((i + j) % 2 == 0) e |= (1u << i) | (1u << (i + 16));
    }
    tg.pat_eor2[j] = e;
  }
  tg.max_funout = s.select_max;
  s.net_fun_out = s.select_max;
}

void make_tg_logic(Session& s) {
  TestGen& tg = tg_state(s);
  if (tg.pat_and.empty()) make_inpat_and(s);
  const int levels = s.net_order_level;
  const int last = levels - 1;
  // Without levels the arrays keep their earlier contents, although the selection tables are in
  // place by now.
  if (levels <= 0) return;

  Assembler reverse{s, tg, "put_vectora_reverse_logic()"};
  // Both arrays run from the last level down to level 0. The initial chains need this order, as
  // their copies read an output net that must have its value before it reaches the inputs.
  for (int slot : {static_cast<int>(kSlotInitial), static_cast<int>(kSlotDetect)}) {
    std::vector<uint32_t> words = fresh();
    reverse.reg_level(words, slot);
    for (int level = last - 1; level >= 0; --level) reverse.net_level(words, level, slot);
    close(words);
    (slot == kSlotInitial ? tg.initial : tg.detect) = std::move(words);
  }

  Assembler in{s, tg, "put_inpath_logic()"};
  // Inpath and otpath get one array per level, so that a simulation can start at a chosen level,
  // which the single initial and detect arrays do not allow.
  tg.inpath.assign(static_cast<std::size_t>(levels), {});
  tg.inpath[static_cast<std::size_t>(last)] = fresh();
  in.reg_level(tg.inpath[static_cast<std::size_t>(last)], kSlotInpath);
  close(tg.inpath[static_cast<std::size_t>(last)]);
  for (int level = last - 1; level >= 0; --level) {
    auto& words = tg.inpath[static_cast<std::size_t>(level)] = fresh();
    in.net_level(words, level, kSlotInpath);
    close(words);
  }

  Assembler ot{s, tg, "put_otpath_logic()"};
  tg.otpath.assign(static_cast<std::size_t>(levels), {});
  for (int level = 0; level < last; ++level) {
    auto& words = tg.otpath[static_cast<std::size_t>(level)] = fresh();
    ot.net_level(words, level, kSlotOtpath);
    close(words);
  }
  tg.otpath[static_cast<std::size_t>(last)] = fresh();
  ot.reg_level(tg.otpath[static_cast<std::size_t>(last)], kSlotOtpath);
  close(tg.otpath[static_cast<std::size_t>(last)]);

  // Output nets: the value of a net copied to each reader's own value, one reader per pattern
  // where the net has several.
  tg.outnet.assign(static_cast<std::size_t>(levels), {});
  for (int level = 0; level < levels; ++level) {
    auto& words = tg.outnet[static_cast<std::size_t>(level)] = fresh();
    for (Token* net : s.level_nets[static_cast<std::size_t>(level)]) {
      if (net->driver_count == 0) continue;
      if (net->driver_count != 1) say(s.claimfp, "put_otpath_net_logic() or_cnt = %d error \n", net->driver_count);
      const NetRoles roles = lup_outpin_and_vix_set(s, net, false, 0);
      std::vector<uint32_t> readers;
      for (const Token* p : roles.inputs) readers.push_back(get_self_vix(p));
      if (readers.empty()) continue;
      // The copy is repeated for each module driver and each output. With several readers, every
      // repeat of 227 advances use_gate_num and so shifts which reader a slot serves.
      const std::size_t copies = roles.module_drivers.size() + roles.outputs.size();
      for (std::size_t c = 0; c < copies; ++c) {
        if (readers.size() == 1) {
          words.insert(words.end(), {191, net->value, readers[0]});
        } else {
          // For a net with two readers this gives 227, the net's index, 2 and the two reader
          // indexes.
          words.insert(words.end(), {227, net->value, static_cast<uint32_t>(readers.size())});
          words.insert(words.end(), readers.begin(), readers.end());
        }
      }
    }
    close(words);
  }
}

}  // namespace velquor::vectora
