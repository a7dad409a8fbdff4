// The PCD cell reader: pins and temps first, then functions, each parsed into gate records,
// normalised (inversions pushed into storage and tristate codes, buffers bypassed) and converted
// into a function program of {code, a, b} cells that the compiler turns into evaluation arrays.
// A file is read twice: the first pass fixes the number of pins, temps and companions, which
// the second needs to number the values of intermediate gates.
#include <cstring>

#include "test/vectora/circuit.h"
#include "test/vectora/tg.h"
#include "test/vectora/lexer.h"

namespace velquor::vectora {

namespace {


// Sources share one number space: a value below 10000 is a pin or memory pin number, and a value
// from 10000 up is a gate id whose index in `gates` is the value minus 10000. Pin numbers must
// therefore stay under this base.
constexpr int kGateBase = 10000;
constexpr int kMaxGates = 64;
constexpr int kMaxInputs = 65;

// These range tests need the four codes of a family to be consecutive, from e0d0 to e1d1, which
// parse_expression also relies on when it computes a code from two polarity bits.
bool is_storage(int f) { return f >= kCQe0d0 && f <= kCQe1d1; }
bool is_tristate(int f) { return f >= kCZe0d0 && f <= kCZe1d1; }
bool is_free_reg(int f) { return f == kCQend0 || f == kCQend1; }

struct Input {
  int inv;
  int source;  // pin number, or a gate id
};

// One node of the expression tree of a single output. A `target` of -1 means the gate has no value
// number yet; otherwise it is the number its result is stored under. A gate that is merged or
// bypassed stays in the vector with `in_use` cleared, so ids keep matching indexes.
struct Gate {
  int id;
  bool in_use = true;
  int func = kCBuf;
  int out_inv = 0;
  int target = -1;
  std::vector<Input> in;
};

Gate make_gate(int id) {
  Gate g;
  g.id = id;
  return g;
}

// What an operand hands back to its reader: polarity, pin number or gate id, and `order`, the
// highest pin number seen while parsing it, which is later compared with the number of the pin
// being written.
struct Operand {
  int inv = 0;
  int source = 0;
  int order = 0;
  int const_mark = 0;
};

// Reads one cell in one pass. `gates` is scratch space, cleared for each output pin or port
// operand, with gate 0 as the root that stands for the output. With `dry` set, everything is
// parsed and numbered but no program is built.
struct CellReader {
  Session& s;
  bool dry;
  Token* cell = nullptr;
  Session::PcdCounts& counts;
  std::vector<Gate> gates;
  uint32_t operand_flag = kFlagFunctionRead;

  // The text is cut to 1023 characters, which snprintf ends with a null.
  std::string fmt(const char* f, const char* arg) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, f, arg);
    return buf;
  }

  // Valid for gate ids only, so callers test for kGateBase first. The reference dies when `gates`
  // grows, so it must not be kept across a call that parses.
  Gate& gate_of(int source) { return gates[static_cast<std::size_t>(source - kGateBase)]; }

  // ---- Parsing ----

  Operand parse_operand() {
    // Leading '^' marks toggle the polarity, so two of them cancel. After them comes a
    // parenthesised expression, a memory read `port[n]`, or a pin name.
    Operand op;
    Token* t = lextok(s, cell->scope);
    while (t->kind == '^') {
      op.inv ^= 1;
      t = lextok(s, cell->scope);
    }
    if (t->kind == '(') {
      // The polarity read so far is saved because the expression's result overwrites `op`; the two
      // are then combined by xor.
      const int inv = op.inv;
      op = parse_expression();
      op.inv ^= inv;
      chk_char(s, ')');
      return op;
    }
    if (t->kind == kMemPort) {
      Token* port = t;
      if (chk_char(s, '[')) return op;
      Token* n = lextok(s, 0);
      if (n->kind != kNumber) {
        e_claim(s, n, "mem ID number expected.\n");
        return op;
      }
      if (static_cast<int>(n->value) > port->data_width - 1) {
        e_claim(s, n, "pin name expected\n");
        return op;
      }
      chk_char(s, ']');
      // Port pins are laid out as address, write enable, data in, read enable, data out, so the
      // data outputs start at offset aw + dw + 2. With aw 4, dw 8 and n 3 the source is value_base
      // + 17.
      op.source = port->value_base + port->addr_width + port->data_width + 2 +
                  static_cast<int>(n->value);
      // Order 0 keeps a memory read from ever failing the pin order check, as its value number is
      // unrelated to the order of the pins.
      op.order = 0;
      return op;
    }
    const uint32_t k = t->kind;
    if (k == kPinBidirect || k == kPinTristate || k == kPinIn || k == kPinOut || k == kPinTemp ||
        k == kPinOpenCollector) {
      // The pin's own number serves as its order, so an output can only read pins declared no
      // later than itself.
      op.source = op.order = t->number;
      // `operand_flag` is set by the form being read; it is 0 for the write side of a memory port,
      // so pins read there do not gain the function-read mark.
      t->flags |= operand_flag;
      t->flags2 |= kFlag2Operand;
      return op;
    }
    // End of input is pushed back so that the callers' own loops and checks meet it too.
    if (k == kEndOfInput) ungettok(s, t);
    e_claim(s, t, "pin name expected\n");
    return op;
  }

  // Returns null when the word is no temp. Given `after`, it also claims a temp numbered below
  // that operand's order, since a temp has to be declared after whatever it is compared with; the
  // temp is still returned then.
  Token* temp_name(const Operand* after) {
    Token* t = lextok(s, cell->scope);
    if (t->kind != kPinTemp) {
      e_claim(s, t, "temp pin name expected\n");
      return nullptr;
    }
    if (after && t->number < after->order) e_claim(s, t, "out pin order incorrect at def-pin.\n");
    return t;
  }

  // Called with '(' already read, and leaves ')' for parse_operand to check. The gate is appended
  // before its operands are parsed, so nested gates get higher indexes, and it is reached through
  // `gi` because nested calls may reallocate the vector.
  Operand parse_expression() {
    Token* op_word = lextok(s, 8);
    if (static_cast<int>(gates.size()) >= kMaxGates) e_claim(s, op_word, "PCD max gate over\n");
    const int gi = static_cast<int>(gates.size());
    gates.push_back(make_gate(kGateBase + gi));
    Operand result;
    result.source = kGateBase + gi;
    // Appends an input and raises the result's order to the largest one seen. The constant mark is
    // overwritten instead, so the last operand added decides it.
    auto add = [&](const Operand& o) {
      if (gates[gi].in.size() >= kMaxInputs) {
        e_claim(s, op_word, "PCD max gate input over (65)\n");
        return;
      }
      gates[gi].in.push_back({o.inv, o.source});
      result.order = std::max(result.order, o.order);
      result.const_mark = o.const_mark;
    };
    switch (op_word->kind) {
      case kOpAnd:
      case kOpOr:
      case kOpEor: {
        gates[gi].func = op_word->kind == kOpAnd ? kCAnd : op_word->kind == kOpOr ? kCOr : kCEor;
        while (next_key(s, cell->scope) != ')' && next_key(s, cell->scope) != kEndOfInput) {
          add(parse_operand());
          // A failed operand ends the list, as the loop would otherwise wait for a ')' that the
          // parser may not reach.
          if (s.skip_err) break;
        }
        // A single operand makes the three functions equal to a plain copy, and as a buffer the
        // gate can be bypassed during normalisation.
        if (gates[gi].in.size() == 1) gates[gi].func = kCBuf;
        if (gates[gi].in.empty()) e_claim(s, op_word, fmt("unknown function(dry=%s)\n", dry ? "1" : "0"));
        break;
      }
      case kOpNot:
        gates[gi].func = kCNot;
        add(parse_operand());
        break;
      case kOpBuffer:
      case kOpClockBuf:
        gates[gi].func = kCBuf;
        add(parse_operand());
        break;
      case kOpTrue:
        gates[gi].func = kCImd;
        gates[gi].in.push_back({0, 1});
        // The mark travels up through `add` and ends in the output pin's `const_mark`.
        result.const_mark = 1;
        break;
      case kOpRegOut:
      case kOpTsBuf: {
        const Operand en = parse_operand();
        const Operand d = parse_operand();
        const int base = op_word->kind == kOpRegOut ? kCQe0d0 : kCZe0d0;
        // Both polarities are folded into the code: enable counts 2 and data 1, each when not
        // inverted. An inverted enable with plain data gives base + 1, and both plain give base +
        // 3. The inputs are then added with inversion 0, or the polarity would count twice.
        gates[gi].func = base + 2 * (en.inv ? 0 : 1) + (d.inv ? 0 : 1);
        add(Operand{0, en.source, en.order, en.const_mark});
        add(Operand{0, d.source, d.order, d.const_mark});
        break;
      }
      case kOpFreeReg: {
        const Operand v = parse_operand();
        gates[gi].func = v.inv ? kCQend0 : kCQend1;
        add(Operand{0, v.source, v.order, v.const_mark});
        Token* init = lextok(s, 0);
        // The initial value is optional. 2 is kept when it is left out or written as x or u, and a
        // token that is neither number nor word is pushed back for the caller.
        int value = 2;
        if (init->kind == kNumber) {
          if (init->value > 1) e_claim(s, init, "free_reg init value expected\n");
          value = static_cast<int>(init->value);
        } else if (init->kind == kWord) {
          const std::string& w = *init->name;
          if (w != "x" && w != "X" && w != "u" && w != "U") {
            e_claim(s, init, "free_reg init value expected\n");
          }
        } else {
          ungettok(s, init);
        }
        s.last_free_reg_init = value;
        break;
      }
      case kOpRise:
      case kOpFall: {
        gates[gi].func = op_word->kind == kOpRise ? kCRise : kCFall;
        const Operand v = parse_operand();
        add(v);
        // The temp is pushed directly and not through `add`, so its number does not raise the
        // result's order. convert_gate expects it as input 1, after the watched operand.
        if (Token* t = temp_name(&v)) gates[gi].in.push_back({0, t->number});
        break;
      }
      case '=': {
        Token* t = temp_name(nullptr);
        const Operand v = parse_operand();
        if (!t) break;
        if (v.source >= kGateBase && gate_of(v.source).target == -1 && !v.inv) {
          gate_of(v.source).target = t->number;
          gates.pop_back();
          Operand o = v;
          o.order = std::max(v.order, t->number);
          return o;
        }
        // A plain pin, an inverted operand or a gate that already has a target cannot take the
        // temp's number itself, so a buffer carries it.
        gates[gi].func = kCBuf;
        gates[gi].target = t->number;
        add(v);
        // With the order raised to the temp's number, an output declared before the temp it
        // depends on is refused by out_pin_logic.
        result.order = std::max(result.order, t->number);
        break;
      }
      default:
        if (op_word->kind == ')' || op_word->kind == kEndOfInput) ungettok(s, op_word);
        e_claim(s, op_word, fmt("unknown function(dry=%s)\n", dry ? "1" : "0"));
        break;
    }
    return result;
  }

  // ---- Normalisation ----

  void root_collapse() {
    // Lets the root take over the function of the gate it reads, so that a storage or tristate
    // function ends up in gate 0, the one place push_inversions accepts it. The root keeps its id
    // and target.
    Gate& g0 = gates[0];
    if ((g0.func != kCBuf && g0.func != kCNot) || g0.in.empty()) return;
    const Input in = g0.in[0];
    if (in.source < kGateBase) return;
    Gate& g = gate_of(in.source);
    // A gate with a target of its own has to remain, because its value is stored under that number
    // and may be read elsewhere.
    if (g.target != -1) return;
    // The merge needs an even number of inversions between the two gates. An inverted output
    // reading an inverted operand gives 1 ^ 1 = 0 and merges; with one of them alone the root
    // stays a separate gate.
    if (((g0.func == kCNot) ^ g0.out_inv ^ g.out_inv ^ in.inv) != 0) return;
    const int id = g0.id, target = g0.target;
    Gate copy = g;
    g.in_use = false;
    gates[0] = copy;
    gates[0].id = id;
    gates[0].target = target;
    gates[0].out_inv = 0;
    gates[0].in_use = true;
  }

  // Works from the root down: inversions on inputs move to the output of the gate being read,
  // where that gate can absorb them into its own code, and then the inputs are visited. It also
  // reports the pin class through `pin_class`, which keeps its old value for plain logic.
  void push_inversions(int gi, int& pin_class) {
    Gate& g = gates[static_cast<std::size_t>(gi)];
    // Storage, tristate and free-register functions may stand only at the root, which is why
    // root_collapse has to run first.
    if (gi != 0 && (is_storage(g.func) || is_tristate(g.func) || is_free_reg(g.func))) {
      e_claim(s, nullptr, "illegal register function define \n");
      return;
    }
    for (Input& in : g.in) {
      if (in.source < kGateBase) continue;
      Gate& h = gate_of(in.source);
      // A gate with a target keeps its polarity, since the stored value must not change to suit
      // one reader; the inversion then stays on the input.
      if (h.target == -1) {
        h.out_inv ^= in.inv;
        in.inv = 0;
      }
    }
    if (is_tristate(g.func) && g.out_inv) {
      // The lowest bit of the code's offset is the data polarity, so xor with 1 flips the data
      // sense and leaves the enable alone.
      g.func ^= 1;
      g.out_inv = 0;
    } else if (is_free_reg(g.func)) {
      pin_class = kClassFreeRegOut;
      if (g.out_inv) g.func = g.func == kCQend0 ? kCQend1 : kCQend0;
      g.out_inv = 0;
    } else if (is_storage(g.func)) {
      pin_class = kClassRegisterOut;
      if (g.out_inv) g.func ^= 1;
      g.out_inv = 0;
    } else if (g.func == kCNot || g.func == kCLoad || g.func == kCBuf) {
      // The gate becomes an inverter or a buffer by the parity of output, input and its own
      // function. A kCNot reading an inverted pin with a plain output gives 0 ^ 1 ^ 1 = 0, a
      // buffer.
      const int f = g.out_inv ^ (g.in.empty() ? 0 : g.in[0].inv) ^ (g.func == kCNot ? 1 : 0);
      g.func = f ? kCNot : kCBuf;
      g.out_inv = 0;
      if (!g.in.empty()) g.in[0].inv = 0;
    }
    for (std::size_t i = 0; i < gates[static_cast<std::size_t>(gi)].in.size(); ++i) {
      Input& in = gates[static_cast<std::size_t>(gi)].in[i];
      if (in.source < kGateBase) continue;
      const int hi = in.source - kGateBase;
      // The gate below is finished before it is tested for bypassing, so a chain of buffers folds
      // from the inside out and the reader ends up on the real source.
      push_inversions(hi, pin_class);
      Gate& h = gates[static_cast<std::size_t>(hi)];
      // A buffer without a target of its own is bypassed.
      Input& again = gates[static_cast<std::size_t>(gi)].in[i];
      if (h.func == kCBuf && h.target == -1 && !h.in.empty()) {
        again.source = h.in[0].source;
        again.inv ^= h.in[0].inv;
        h.in_use = false;
      }
    }
  }

  // Moves output inversions that no gate could absorb back onto the reading input, leaving gates
  // without a target at `out_inv` 0, as out_pin_logic checks later. This is sound because the
  // gates form a tree: a gate without a target has one reader.
  void sink_inversions(int gi) {
    for (Input& in : gates[static_cast<std::size_t>(gi)].in) {
      if (in.source < kGateBase) continue;
      Gate& h = gate_of(in.source);
      if (h.target == -1) {
        in.inv ^= h.out_inv;
        h.out_inv = 0;
      }
      sink_inversions(in.source - kGateBase);
    }
  }

  // The order matters: merging brings storage to the root, pushing lets codes absorb inversions,
  // and sinking moves what is left to the inputs.
  int normalise() {
    int pin_class = kClassPlain;
    root_collapse();
    push_inversions(0, pin_class);
    sink_inversions(0);
    return pin_class;
  }

  // ---- Conversion into the function program ----

  std::vector<ProgCell> prog;

  // Returns where the value can be read: a register as a positive number, or a pin as its negated
  // number. Plain pin 5 emits nothing and gives -5; inverted, it emits {kCNot, r, -5} and gives r.
  int operand(const Input& in, int r) {
    if (in.source < kGateBase) {
      if (in.inv) {
        prog.push_back({kCNot, r, -in.source});
        return r;
      }
      return -in.source;
    }
    convert_gate(in.source - kGateBase, r);
    if (in.inv) prog.push_back({kCNot, r, r});
    return r;
  }

  void load(const Input& in, int r) {
    const int x = operand(in, r);
    // Zero counts as a pin here, being pin 0 negated. A value already in a register needs no load.
    if (x <= 0) prog.push_back({kCLoad, r, x});
  }

  // Leaves the result of a gate in register r and may use registers above r as scratch, never
  // those below, which hold the partial results of the callers.
  void convert_gate(int gi, int r) {
    const Gate g = gates[static_cast<std::size_t>(gi)];
    switch (g.func) {
      case kCAnd:
      case kCOr:
      case kCEor:
        // The first input is brought into r and the others are folded in one at a time through r +
        // 1. An AND of pin 3 and inverted pin 4 at r = 1 becomes {kCLoad, 1, -3}, {kCNot, 2, -4},
        // {kCAnd, 1, 2}.
        load(g.in[0], r);
        for (std::size_t i = 1; i < g.in.size(); ++i) {
          const int x = operand(g.in[i], r + 1);
          prog.push_back({g.func, r, x});
        }
        break;
      case kCBuf:
        load(g.in[0], r);
        break;
      case kCNot:
        // The inversion is handed to the operand, so NOT of plain pin 5 is one cell, {kCNot, r,
        // -5}, and NOT of an inverted pin is a plain load.
        load(Input{g.in[0].inv ^ 1, g.in[0].source}, r);
        break;
      case kCImd:
        prog.push_back({kCImd, r, 1});
        break;
      case kCRise:
      case kCFall:
        load(g.in[0], r);
        prog.push_back({g.func, r, -g.in[1].source});
        break;
      default:
        if (is_storage(g.func) || is_tristate(g.func) || is_free_reg(g.func)) {
          if (g.out_inv) {
            e_claim(s, nullptr, is_free_reg(g.func) ? "cnv_gate_logic_to_exp f.ff out inv error\n"
                                                    : "cnv_gate_logic_to_exp ff out inv error\n");
          }
          if (is_free_reg(g.func)) {
            const int v = operand(g.in[0], r);
            prog.push_back({g.func, v, v});
          } else {
            const int e = operand(g.in[0], r);
            // Data moves to r + 1 only when the enable occupies r; an enable read straight from a
            // pin leaves r free. The cell names just its two inputs, and convert adds the store of
            // the root's result.
            const int d = operand(g.in[1], e == r ? r + 1 : r);
            prog.push_back({g.func, e, d});
          }
          if (gi != 0) prog.push_back({kCStore, r, g.target < kGateBase ? -g.target : r});
          return;
        }
        e_claim(s, nullptr, fmt("error unknown func = %s\n", func_name(g.func)));
        return;
    }
    if (g.out_inv) prog.push_back({kCNot, r, r});
    // Intermediate gates with a target are stored so that other functions can read them. The root
    // is left to convert, which knows the final destination.
    if (gi != 0 && g.target >= 0) prog.push_back({kCStore, r, -g.target});
  }

  // Builds the program of the current gates from register 1 and directs the result to `target`. If
  // the last cell is a load, inversion, buffer or immediate, its destination is replaced: {kCLoad,
  // 1, -3} for target 7 becomes {kCLoad, -7, -3}. Other last cells, such as an AND, get a store
  // from register 1 appended.
  std::vector<ProgCell> convert(int target) {
    prog.clear();
    convert_gate(0, 1);
    const int last = prog.empty() ? 0 : prog.back().code;
    if (last == kCLoad || last == kCNot || last == kCBuf || last == kCImd) {
      prog.back().a = -target;
    } else {
      prog.push_back({kCStore, 1, -target});
    }
    return prog;
  }

  // ---- Memory ports ----

  // One operand of a memory port: a one-gate function writing port pin `target`, appended to
  // `program` (intermediate results stay in registers).
  void port_operand(int target, std::vector<ProgCell>& program) {
    gates.clear();
    gates.push_back(make_gate(kGateBase));
    gates[0].target = target;
    const Operand op = parse_operand();
    if (s.skip_err) return;
    gates[0].in.push_back({op.inv, op.source});
    normalise();
    if (!dry) {
      const std::vector<ProgCell> cells = convert(target);
      program.insert(program.end(), cells.begin(), cells.end());
    }
  }

  int number(const char* missing, const char* illegal, bool positive) {
    Token* t = lextok(s, 0);
    if (t->kind != kNumber) {
      e_claim(s, t, missing);
      return 0;
    }
    // The largest 32-bit value is refused in all cases, since it would turn into -1 in the
    // returned int. Zero is refused for widths but allowed for the memory ID.
    if ((positive && t->value == 0) || t->value == 0xFFFFFFFFu) e_claim(s, t, illegal);
    return static_cast<int>(t->value);
  }

  // "(def-logic P (mem (ID AW DW) (ADDR...) WE (DIN...) RE))"
  void memory_port(Token* name) {
    // Copied by value because it serves, after many more tokens are read, as the pattern for the
    // port token and as the position for claims.
    const Token port_name = *name;
    if (chk_char(s, '(')) return;
    Token* mem = lextok(s, 8);
    if (mem->kind != kMemoryCell) {
      e_claim(s, mem, "mem function expected\n");
      return;
    }
    if (chk_char(s, '(')) return;
    const int id = number("mem ID number expected.\n", "illegal mem ID\n", false);
    const int aw = number("mem address width expected.\n", "illegal mem address width\n", true);
    const int dw = number("mem data width expected.\n", "illegal mem data width\n", true);
    if (chk_char(s, ')')) return;
    // Ports naming the same ID share one memory cell token, created by the first of them; later
    // ports must agree on both widths.
    Token* cellmem = s.find(static_cast<uint32_t>(cell->scope), s.intern("mcell-_"), id);
    if (!cellmem) {
      Token probe;
      probe.kind = kMemCell;
      probe.name = s.intern("mcell-_");
      probe.index = id;
      cellmem = s.store(static_cast<uint32_t>(cell->scope), probe);
      cellmem->addr_width = aw;
      cellmem->data_width = dw;
      cell->pins.push_back(cellmem);
    } else if (cellmem->data_width != dw) {
      e_claim(s, &port_name, "duplicate mem data width\n");
      return;
    } else if (cellmem->addr_width != aw) {
      e_claim(s, &port_name, "duplicate mem address width\n");
      return;
    }
    cell->kind = kMemoryCell;
    Token probe = port_name;
    probe.kind = kMemPort;
    // The port gets a scope of its own, so its pins, which all share one name and differ by index,
    // do not clash with those of other ports.
    s.scope_counter += 1;
    probe.scope = s.scope_counter;
    Token* port = s.store(static_cast<uint32_t>(cell->scope), probe);
    port->addr_width = aw;
    port->data_width = dw;
    // The pins below are numbered without gaps from this base, so offset k is value number base +
    // k. The loop covers address, write enable, data in, read enable and data out: 4 address and 8
    // data bits take 22 numbers.
    port->value_base = counts.mem_pins;
    cellmem->members.push_back(port);
    for (int k = 0; k < aw + 2 * dw + 2; ++k) {
      Token pin;
      pin.kind = kMemPin;
      pin.name = s.intern("mpin-_");
      pin.index = k;
      pin.number = counts.mem_pins++;
      port->pins.push_back(s.store(static_cast<uint32_t>(port->scope), pin));
    }
    const int base = port->value_base;
    operand_flag = kFlagFunctionRead;
    if (chk_char(s, '(')) return;
    for (int k = 0; k < aw; ++k) port_operand(base + k, port->program);
    if (chk_char(s, ')')) return;
    // Write enable and data in go to `write_program` and are read without the function-read mark,
    // while address and read enable go to `program` with it.
    operand_flag = 0;
    port_operand(base + aw, port->write_program);
    if (chk_char(s, '(')) return;
    for (int k = 0; k < dw; ++k) port_operand(base + aw + 1 + k, port->write_program);
    if (chk_char(s, ')')) return;
    operand_flag = kFlagFunctionRead;
    port_operand(base + aw + dw + 1, port->program);
    if (chk_char(s, ')')) return;
    // Programs are filled in the second pass alone, so an empty one means nothing during the
    // first.
    if (!dry && port->program.empty()) e_claim(s, &port_name, "error : no memory read logic in PCD.\n");
    if (!dry && port->write_program.empty()) {
      e_claim(s, &port_name, "error : no memory write logic in PCD.\n");
    }
  }

  // ---- Forms ----

  void def_pin() {
    Token* name = lextok(s, cell->scope);
    if (name->kind != kWord) {
      e_claim(s, name, "component pin symbol expected.\n");
      return;
    }
    const Token probe_name = *name;
    uint32_t kind = 0;
    Token* type = nullptr;
    uint32_t flags = 0;
    for (;;) {
      Token* t = lextok(s, 7);
      if (t->kind == ')' || t->kind == kEndOfInput) {
        ungettok(s, t);
        break;
      }
      if (t->kind == kTypeKey) {
        Token* w = lextok(s, 7);
        switch (w->kind) {
          case kInputType: kind = kPinIn; break;
          case kOutputType: kind = kPinOut; break;
          case kBidirectType: kind = kPinBidirect; break;
          case kTristateType: kind = kPinTristate; break;
          case kUnusedType:
          case kUndefinedType:
            // Such a pin is not stored and takes no number, so later pins move up.
            prs_skip(s);
            return;
          default:
            e_claim(s, w, "'type' key word missing\n");
            return;
        }
        if (!type) type = w;
      } else if (t->kind == kNoteKey) {
        Token* w = lextok(s, 7);
        if (w->kind == kClockNote) flags |= kFlagClock;
        else if (w->kind == kScanInNote || w->kind == kScanOutNote || w->kind == kScanEnbNote)
          flags |= kFlagScan;
        else {
          e_claim(s, w, "unknown note\n");
          return;
        }
        // A note replaces the type token, and a type that follows does not replace it back, as
        // `type` is then set. The direction still comes from the type attribute through `kind`.
        type = w;
      } else if (t->kind == kLoadKey) {
        skip_load_form();
      } else {
        e_claim(s, t, "'attr' key word missing\n");
        return;
      }
    }
    if (kind == 0) {
      e_claim(s, &probe_name, "no type specified.\n");
      return;
    }
    Token probe = probe_name;
    probe.kind = kind;
    Token* pin = s.store(cell->scope, probe);
    cell->pins.push_back(pin);
    pin->type = type;
    pin->flags |= flags;
    // Numbers follow declaration order, and the order checks on outputs and temps rest on that.
    pin->number = counts.pins++;
    pin->pin_class = kClassPlain;
  }

  // The load form after "load": a parenthesised form, or the words and marks of a bare one,
  // up to the next attribute or the pin's ")". Attributes after the load are read (the suite's
  // cell files may give the note last).
  void skip_load_form() {
    for (;;) {
      Token* t = lextok(s, 7);
      const uint32_t k = t->kind;
      if (k == ')' || k == kEndOfInput || k == kTypeKey || k == kNoteKey || k == kLoadKey) {
        ungettok(s, t);
        return;
      }
      if (k == '(') {
        prs_skip(s);
        chk_char(s, ')');
        return;
      }
    }
  }

  void def_temp() {
    Token* name = lextok(s, cell->scope);
    if (name->kind != kWord) {
      e_claim(s, name, "component pin symbol expected.\n");
      return;
    }
    Token probe = *name;
    probe.kind = kPinTemp;
    Token* pin = s.store(cell->scope, probe);
    cell->pins.push_back(pin);
    pin->type = temp_token();
    // Temps draw from the same counter as pins, so the two can be compared by number.
    pin->number = counts.pins++;
    pin->pin_class = kClassPlain;
  }

  Token* temp_token() {
    Token probe;
    probe.kind = kTempKey;
    probe.name = s.intern("temp");
    return s.store(7, probe);
  }

  void out_pin_logic(bool is_function) {
    operand_flag = kFlagFunctionRead;
    // Each form starts with the error skip cleared, so a failure in an earlier form does not stop
    // this one.
    s.skip_err = false;
    int inv = 0;
    Token* p = lextok(s, cell->scope);
    while (p->kind == '^') {
      inv ^= 1;
      p = lextok(s, cell->scope);
    }
    // In a def-logic form an undeclared name is not an error but the name of a new memory port.
    if (!is_function && p->kind == kWord) {
      memory_port(p);
      return;
    }
    const uint32_t k = p->kind;
    if (k != kPinBidirect && k != kPinTristate && k != kPinOut && k != kPinTemp &&
        k != kPinOpenCollector && k != kPinCompanion) {
      e_claim(s, p, "out pin expected\n");
      return;
    }
    if (p->flags & (kFlagClock | kFlagScan | kFlagConstHigh | kFlagConstLow)) {
      prs_skip(s);
      return;
    }
    // Logic takes precedence over a function: a function that follows logic is skipped quietly,
    // while logic that follows a function goes on and replaces it. Two definitions of the same
    // sort are claimed.
    if (p->flags2 & kFlag2HasLogic) {
      if (is_function) {
        prs_skip(s);
        return;
      }
      e_claim(s, p, "duplicate out pin logic detect.\n");
      return;
    }
    if ((p->flags2 & kFlag2HasFunction) && is_function) {
      e_claim(s, p, "duplicate out pin logic detect.\n");
      return;
    }
    gates.clear();
    gates.push_back(make_gate(kGateBase));
    gates[0].target = p->number;
    // Inversion marks before the output name become the root's output inversion, which normalise
    // then tries to absorb.
    gates[0].out_inv = inv;
    const Operand op = parse_operand();
    if (s.skip_err) return;
    gates[0].in.push_back({op.inv, op.source});
    p->const_mark = op.const_mark;
    if (p->number < op.order) {
      e_claim(s, p, "out pin order incorrect at def-pin.\n");
      return;
    }
    const int pin_class = normalise();
    if (pin_class == kClassFreeRegOut) {
      if (cell->kind == kFreeRegCell) {
        e_claim(s, p, "free_reg out define error (already done)\n");
        return;
      }
      // Once a cell has a memory port it remains a memory cell, whatever registers its outputs
      // contain.
      if (cell->kind != kMemoryCell) cell->kind = kFreeRegCell;
    } else if (pin_class == kClassRegisterOut && cell->kind != kMemoryCell) {
      cell->kind = kRegisterCell;
    }
    p->pin_class = pin_class;
    // Live gates that write no pin or temp get value numbers of their own here. In the second pass
    // these start above the pins and memory pins, so the numbers do not overlap.
    for (Gate& g : gates) {
      if (!g.in_use || g.target >= 0) continue;
      if (g.out_inv) e_claim(s, p, "add_vix_for_each_gate_out() gate out pole error\n");
      g.target = counts.gate_values++;
    }
    p->flags2 |= is_function ? kFlag2HasFunction : kFlag2HasLogic;
    Token* writer = p;
    if (pin_class == kClassFreeRegOut || pin_class == kClassRegisterOut) {
      // A storage output is computed into a companion pin linked to it in both directions. The
      // companion is made once per output and reused if the output is defined again.
      Token* comp = p->partner;
      if (!comp) {
        char buf[160];
        // The name is limited to 124 characters, which together with the suffix fits the buffer.
        std::snprintf(buf, sizeof buf, "%.124s-iN", p->name->c_str());
        Token probe;
        probe.kind = kPinCompanion;
        probe.name = s.intern(buf);
        probe.file = p->file;
        probe.line = p->line;
        probe.column = p->column;
        comp = s.store(cell->scope, probe);
        cell->pins.push_back(comp);
        comp->type = temp_token();
        comp->flags2 |= kFlag2Operand;
        comp->number = counts.pins++;
        comp->pin_class = kClassCompanion;
        comp->partner = p;
        p->partner = comp;
      }
      // The root was built to write the output pin, so its target is redirected to the companion,
      // as is the program already attached to the pin.
      for (Gate& g : gates) {
        if (g.target == p->number) g.target = comp->number;
      }
      comp->program = std::move(p->program);
      comp->has_program = p->has_program;
      p->program.clear();
      p->has_program = false;
      writer = comp;
    }
    p->init_value = s.last_free_reg_init;
    if (!dry) {
      writer->program = convert(writer->number);
      writer->has_program = true;
      std::vector<TgGate> records;
      // Unused gates are copied too, flagged as such, because inputs refer to gates by id and the
      // position in `records` has to match.
      for (const Gate& g : gates) records.push_back({g.in_use, g.func, g.out_inv, g.target, {}});
      for (std::size_t i = 0; i < gates.size(); ++i) {
        for (const Input& in : gates[i].in) records[i].in.push_back({in.inv, in.source});
      }
      cnv_outpin_logic_to_tg_exp(s, writer, records);
    }
  }

  Token* body() {
    Token* name = lextok(s, 4);
    if (name->kind == kDefComp) return name;
    if (name->kind != kWord) {
      e_claim(s, name, "not symbol\n");
      return nullptr;
    }
    Token probe = *name;
    probe.kind = kDefComp;
    s.scope_counter += 2;
    probe.scope = s.scope_counter;
    // The first pass stores the cell under scope 16. Under scope 4 the second pass would find the
    // name already defined above and return at once without reading the body.
    cell = s.store(dry ? 16 : 4, probe);
    for (;;) {
      const uint32_t k = next_key(s, 6);
      if (k == '(') break;
      if (k == kEndOfInput) return nullptr;
      lextok(s, 6);
    }
    s.begin_blk(cell);
    // Pin and temp definitions are accepted until the first other form; after that they fall
    // through to the invalid key word claim, so all declared pins are numbered before any logic is
    // read.
    bool pins_phase = true;
    while (true) {
      if (next_key(s, 6) == ')') break;
      if (chk_char(s, '(')) break;
      Token* key = lextok(s, 6);
      if (pins_phase && (key->kind == kDefPin || key->kind == kTempKey)) {
        if (key->kind == kDefPin) def_pin();
        else def_temp();
      } else {
        pins_phase = false;
        switch (key->kind) {
          case kDefFunction: out_pin_logic(true); break;
          case kDefLogic: out_pin_logic(false); break;
          case kDefDelay:
          case kDefConstraint:
          case kDefSymbol: prs_skip(s); break;
          case kEndOfInput:
            e_claim(s, key, "input file past end\n");
            e_claim(s, key, "invalid key word\n");
            break;
          default: e_claim(s, key, "invalid key word\n"); break;
        }
      }
      if (s.parser_err && s.skip_err && next_key(s, 6) == kEndOfInput) break;
      if (chk_char(s, ')')) break;
    }
    // In the second pass the counters continue from the pins through the memory pins to the gate
    // values, so these are the ends of those ranges and not separate counts.
    cell->value_count = counts.gate_values;
    cell->pin_count = counts.mem_pins;
    s.end_blk();
    return cell;
  }

  // Reads one module form and returns its cell, or null for an empty file, a missing key word or
  // any parse error. Both error flags are cleared first, so the result reflects this pass alone;
  // read_pcd restores the caller's flags.
  Token* read_file() {
    s.skip_err = false;
    s.parser_err = false;
    s.begin_blk(s.root_compcls);
    Token* result = nullptr;
    Token* t = lextok(s, 0);
    if (t->kind == kEndOfInput) {
      s.end_blk();
      return nullptr;
    }
    if (t->kind != '(') e_claim(s, t, "'(' expected\n");
    Token* key = lextok(s, 6);
    if (key->kind != kDefModule) {
      say(s.claimfp, "key word 'def-module' missing.\n");
      s.failed = true;
      s.end_blk();
      return nullptr;
    }
    result = body();
    chk_char(s, ')');
    s.end_blk();
    return s.parser_err ? nullptr : result;
  }
};

}  // namespace

const char* func_name(int code) {
  switch (code) {
    case kCAnd: return "C_AND ";
    case kCOr: return "C_OR  ";
    case kCEor: return "C_EOR ";
    case kCNot: return "C_NOT ";
    case kCBuf: return "C_BUF ";
    case kCLoad: return "C_LOAD";
    case kCImd: return "C_IMD ";
    case kCStore: return "C_STORE";
    case kCRise: return "C_RISE";
    case kCFall: return "C_FALL";
    default: {
      // The buffer is shared by calls on the same thread, so the text of one unknown code is
      // overwritten by the next. Storage and tristate codes have no name here and are printed this
      // way too.
      static thread_local char buf[32];
      // The escaped question marks keep the sequence from being read as a trigraph.
      std::snprintf(buf, sizeof buf, "C_\?\?\?(%d)", code);
      return buf;
    }
  }
}

Token* read_pcd(Session& s, const Token* name) {
  if (!s.root_compcls) {
    s.root_compcls = s.new_token();
    s.root_compcls->kind = kRoot;
    s.root_compcls->name = s.intern("compcls");
  }
  const std::string file = *name->name + ".pcd";
  const std::string* file_name = s.intern(file);
  // The lexer and error settings belong to the file being read by the caller, so they are saved
  // here and put back once the cell has been read.
  const bool saved_err = s.parser_err, saved_skip = s.skip_err;
  const bool saved_optype = s.ignore_optype, saved_nl = s.ignore_nl, saved_cmd = s.cmd_mode;
  s.ignore_optype = true;
  s.ignore_nl = true;
  s.cmd_mode = false;
  Session::PcdCounts pass1;
  Token* cell = nullptr;
  for (int pass = 1; pass <= 2; ++pass) {
    // The directory remembered is the netlist's, not the cell library's.
    s.keep_retain = true;
    const bool pushed = push_source(s, kSrcData, s.pcd_path, file_name);
    s.keep_retain = false;
    if (!pushed) fatal_stop(s);
    Session::PcdCounts counts;
    if (pass == 2) {
      // Second-pass numbering leaves room for everything counted in the first. With 6 as the pin
      // count and 22 as the memory pin count, memory pins start at 6 and gate values at 28.
      // Companions are included in the pin count although they appear only while logic is read.
      counts.mem_pins = pass1.pins;
      counts.gate_values = pass1.pins + pass1.mem_pins;
    }
    // The initialiser follows the order in which the members are declared, so adding or moving a
    // member means changing this line.
    CellReader reader{s, pass == 1, nullptr, counts, {}, kFlagFunctionRead, {}};
    cell = reader.read_file();
    pop_source(s);
    if (pass == 1) pass1 = counts;
    if (!cell) break;
  }
  // A failed read leaves both error flags set for the caller; a good one restores what they were
  // before.
  s.parser_err = saved_err || cell == nullptr;
  s.skip_err = saved_skip || cell == nullptr;
  s.ignore_optype = saved_optype;
  s.ignore_nl = saved_nl;
  s.cmd_mode = saved_cmd;
  return cell;
}

}  // namespace velquor::vectora
