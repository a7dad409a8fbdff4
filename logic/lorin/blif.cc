/*
 * Reads a network in BLIF form into the gate structures held in GL, and writes such a network back
 * as BLIF. The reader takes the header first, then turns each .names block into a placeholder gate
 * that knows its inputs only as signal numbers, so a block may use a signal defined further down.
 * Once the blocks are read, the placeholders become basic gates in place and are linked; a
 * BlifRead carries the name, gate and constant tables between these steps. The writer gives
 * inputs, outputs and gates one range of numbers and maps them back to names as it prints.
 */
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/files.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/listing.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/network.h"
#include "logic/lorin/read_lines.h"

namespace velquor::lorin {
namespace {

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    const size_t start = p;
    while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
    // Trailing blanks leave an empty stretch at the end, which must not count as a word.
    if (p > start) words.push_back(line.substr(start, p - start));
  }
  return words;
}

bool starts_word(const std::string& line, const char* key) {
  const size_t n = std::strlen(key);
  // The key has to end at a blank or at the end of the line, so ".inputs2" does not pass as
  // ".inputs".
  return line.compare(0, n, key) == 0 && (line.size() == n || line[n] == ' ' || line[n] == '\t');
}


// The state of one BLIF read: signal numbers and the gates that carry them.
struct BlifRead {
  std::unordered_map<std::string, int> numbers;
  std::vector<Gate*> by_signal{nullptr};  // index: signal number
  std::vector<int> constant{-1};          // 0 or 1 for the output of a block without inputs
  std::unordered_map<Gate*, Gate*> inverter;  // input gate -> its NOT gate

  // Gives a name its number on first sight and the same number afterwards. by_signal and constant
  // grow together, so one number indexes both; their filler entry makes 1 the first number.
  int number(const std::string& name) {
    auto it = numbers.find(name);
    if (it != numbers.end()) return it->second;
    const int k = static_cast<int>(by_signal.size());
    numbers.emplace(name, k);
    by_signal.push_back(nullptr);
    constant.push_back(-1);
    return k;
  }

  // Call this only after the whole body is read: until then a signal defined further down has no
  // gate, and the lookup would end in an error.
  Gate* resolve(int signal) {
    if (constant[static_cast<size_t>(signal)] >= 0)
      report_error("a constant signal drives a gate input <inblif>");
    Gate* g = by_signal[static_cast<size_t>(signal)];
    if (g == nullptr) report_error("no such gate <inblif>");
    return g;
  }

  // A connection from the signal, through a NOT gate when complemented.
  void connect(int signal, Gate* dst, bool complemented) {
    Gate* src = resolve(signal);
    if (complemented) {
      Gate* inv = nullptr;
      // Complements of a network input share one NOT gate; a complemented gate output gets a new
      // NOT gate for each use.
      if (src->is_input()) {
        auto it = inverter.find(src);
        if (it != inverter.end()) inv = it->second;
      }
      if (inv == nullptr) {
        inv = activate_free_gate(kNot);
        inv->id = 0;
        connect_append(src, inv);
        if (src->is_input()) inverter.emplace(src, inv);
      }
      src = inv;
    }
    connect_append(src, dst);
  }
};

// A cube keeps one bit per variable in each of l0 and l1: both set is a positive literal, both
// clear a negative one, and only l1 set means the variable does not occur.
int negative_literals(const Cube& q, int k) {
  int count = 0;
  for (int i = 0; i < k; ++i)
    if (!(q.l0 & bit(i)) && !(q.l1 & bit(i))) ++count;
  return count;
}

// Turns a block into one gate, from its ON cube if that is the only one, otherwise from its first
// OFF cube. Constant blocks never get here, so off[0] exists.
void make_simple_gate(BlifRead& r, Gate* g) {
  const Func& f = *g->local;
  const int k = static_cast<int>(g->pla_in.size());
  auto input = [&](int i) { return g->pla_in[static_cast<size_t>(i)]; };
  auto lit = [](const Cube& q, int i, bool& positive) {
    const bool p = q.l0 & bit(i), m = q.l1 & bit(i);
    positive = p && m;
    return p == m;
  };
  int32_t type;
  if (f.on.size() == 1 && negative_literals(f.on[0], k) == 0) {
    type = kAnd;
    for (int i = 0; i < k; ++i) {
      bool pos;
      if (lit(f.on[0], i, pos)) r.connect(input(i), g, false);
    }
  } else if (f.on.size() == 1) {
    // By De Morgan a product with a negative literal is a NOR of complemented literals: "10 1"
    // becomes NOR(NOT a, b), so the positive literals are the ones that go through a NOT gate.
    type = kNor;
    for (int i = 0; i < k; ++i) {
      bool pos;
      if (lit(f.on[0], i, pos)) r.connect(input(i), g, pos);
    }
  } else if (f.off[0].l0 & ((k >= 32 ? kAllOnes : bit(k) - 1) & f.off[0].l1)) {
    // The OFF cube has a positive literal: "10 0" makes the output 0 only for a=1, b=0, which is
    // NAND(a, NOT b).
    type = kNand;
    for (int i = 0; i < k; ++i) {
      bool pos;
      if (lit(f.off[0], i, pos)) r.connect(input(i), g, !pos);
    }
  } else {
    // The OFF cube has no positive literal: "00 0" is OR(a, b) and needs no NOT gate.
    type = kOr;
    for (int i = 0; i < k; ++i) {
      bool pos;
      if (lit(f.off[0], i, pos) && !pos) r.connect(input(i), g, false);
    }
  }
  // With a single fan-in, NAND and NOR both invert while AND and OR both pass the value on, so one
  // type stands for each pair.
  if (g->fanin.size() == 1) type = (type == kNand || type == kNor) ? kNor : kAnd;
  g->type = type;
}

bool both_vars(const Cover& c) {
  if (c.size() != 2) return false;
  for (const Cube& q : c)
    if ((q.literals() & 3u) != 3u) return false;
  return true;
}

// Builds two levels from the cover with fewer literals; a tie takes the OFF cover. ON cubes become
// ORs under a NAND: for a=1, b=0 the member is OR(NOT a, b), which is 0 just there and forces the
// NAND to 1. OFF cubes become ANDs under a NOR, where a true AND forces 0.
void make_two_level(BlifRead& r, Gate* g) {
  const Func& f = *g->local;
  const int k = static_cast<int>(g->pla_in.size());
  const bool use_on = count_lit(f.on, k) < count_lit(f.off, k);
  const Cover& cover = use_on ? f.on : f.off;
  g->type = use_on ? kNand : kNor;
  for (const Cube& q : cover) {
    Gate* member = activate_free_gate(use_on ? kOr : kAnd);
    member->id = 0;
    for (int i = 0; i < k; ++i) {
      const bool p = q.l0 & bit(i), m = q.l1 & bit(i);
      if (p != m) continue;
      const bool positive = p && m;
      // An OR term of a NAND takes the complement of each literal of its cube.
      r.connect(g->pla_in[static_cast<size_t>(i)], member, use_on ? positive : !positive);
    }
    connect_append(member, g);
  }
}

}  // namespace

void inblif(std::FILE* in, const std::string& file, bool listing) {
  LineReader reader(in, "This line is too long");
  BlifRead r;
  create_gate_list(true);
  GL.module.clear();
  bool have_model = false;
  std::string line;
  std::vector<std::string> input_names, output_names;
  std::vector<int> output_signals;
  for (;;) {
    // Only a .names or .end line leaves this loop normally. Header lines of other kinds are passed
    // over.
    if (!reader.next(line)) reader.fail(line, "incomplete input file");
    if (starts_word(line, ".names") || starts_word(line, ".end")) break;
    if (starts_word(line, ".model")) {
      size_t p = 6;
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      GL.module = line.substr(p);
      have_model = true;
    } else if (starts_word(line, ".inputs")) {
      // Several lines add up, as BLIF means them.
      for (const std::string& w : words_of(line.substr(7))) input_names.push_back(w);
    } else if (starts_word(line, ".outputs")) {
      for (const std::string& w : words_of(line.substr(8))) output_names.push_back(w);
    }
  }
  if (!have_model) GL.module = module_from_file(file);
  if (input_names.size() > static_cast<size_t>(kMaxInputs)) report_error("there are too many inputs");
  for (const std::string& name : input_names) {
    const int s = r.number(name);
    if (r.by_signal[static_cast<size_t>(s)] != nullptr) continue;
    Gate* g = new_input_gate(static_cast<int>(GL.igates.size()));
    GL.igates.push_back(g);
    r.by_signal[static_cast<size_t>(s)] = g;
  }
  GL.inames = input_names;
  GL.onames = output_names;
  for (const std::string& name : output_names) {
    new_output_record()->signal = r.number(name);
  }
  // Body: .names blocks up to .end.
  std::vector<Gate*> pla_gates;
  bool more = !starts_word(line, ".end");
  while (more) {
    if (!starts_word(line, ".names")) reader.fail(line, "Unknown case");
    const std::vector<std::string> names = words_of(line.substr(6));
    if (names.empty()) reader.fail(line, "Unknown case");
    const int k = static_cast<int>(names.size()) - 1;
    // Cubes hold one bit per input in 32-bit words, so a wider block cannot be represented.
    if (k > 32) report_error("more than 32 inputs in PLA description <inblif>");
    const int out_signal = r.number(names.back());
    // Network inputs already have their gate, so a block that defines an input is refused just
    // like a second block for the same signal.
    if (r.by_signal[static_cast<size_t>(out_signal)] != nullptr ||
        r.constant[static_cast<size_t>(out_signal)] >= 0) {
      std::fflush(stdout);
      std::fprintf(stderr, "[Error!!] signal %s is defined twice <inblif>\n", names.back().c_str());
      end_program();
    }
    Gate* g = activate_free_gate(kPla);
    g->id = out_signal;
    for (int i = 0; i < k; ++i) g->pla_in.push_back(r.number(names[static_cast<size_t>(i)]));
    Cover on, off, dc;
    // Stays false if the lines run out inside the block, so the end of the file closes the body as
    // .end does.
    more = false;
    bool any_row = false;
    while (reader.next(line)) {
      if (line[0] == '.') {
        more = !starts_word(line, ".end");
        break;
      }
      any_row = true;
      // Input 0 is the lowest bit: the row "1-0" leaves the three low bits of l0 as 001 and those
      // of l1 as 011.
      Cube q;
      size_t p = 0;
      for (int i = 0; i < k; ++i) {
        const char ch = row_char(reader, line, p);
        if (ch == '1') q.l0 |= bit(i);
        else if (ch == '0') q.l1 &= ~bit(i);
        else if (ch != '-') reader.fail(line, "Unknown charactor");
      }
      if (k > 0) ++p;  // the separator after the input part
      const char ch = row_char(reader, line, p);
      if (ch == '1') on.push_back(q);
      else if (ch == '0') off.push_back(q);
      else if (ch == '2' || ch == '-') dc.push_back(q);
      else if (ch != '~') reader.fail(line, "Unknown charactor");
    }
    // If rows give both sides, both are kept. If they give one, the other becomes all that neither
    // it nor the don't-care rows cover: "11 1" alone puts 00, 01 and 10 in OFF.
    auto f = std::make_unique<Func>();
    if (!on.empty() && !off.empty()) {
      f->on = std::move(on);
      f->off = std::move(off);
    } else if (!on.empty()) {
      f->on = std::move(on);
      f->off = fNOT(fOR(f->on, dc), k);
    } else if (any_row) {
      f->off = std::move(off);
      f->on = fNOT(fOR(f->off, dc), k);
    } else {
      f->off = Cover{Cube{}};  // a block without rows is the constant 0
    }
    minimize(f->on, &f->off, MinMode::kFull, k);
    minimize(f->off, &f->on, MinMode::kFull, k);
    // A block with inputs is constant too when either cover is empty. Without inputs, a lone "1"
    // row leaves OFF empty and gives 1, while no row at all gives 0.
    if (k == 0 || f->on.empty() || f->off.empty()) {
      // A constant signal: it may only drive outputs.
      r.constant[static_cast<size_t>(out_signal)] = f->off.empty() ? 1 : 0;
      g->pla_in.clear();
      g->type = kFree;
      // Lowering the count gives up the newest active gate, so no other gate may be activated
      // between the start of this block and here.
      --GL.nactive;  // the gate goes back to the spare ones
      continue;
    }
    g->local = std::move(f);
    r.by_signal[static_cast<size_t>(out_signal)] = g;
    pla_gates.push_back(g);
  }
  // Basic gates in place of the blocks.
  for (Gate* g : pla_gates)
    if (g->pla_in.size() == 1) make_simple_gate(r, g);
  // The type stays kPla until a block is converted, which lets each pass skip blocks already done.
  // The passes walk pla_gates because converting adds further active gates.
  for (Gate* g : pla_gates)
    if (g->type == kPla && (g->local->on.size() == 1 || g->local->off.size() == 1))
      make_simple_gate(r, g);
  if (GL.mis)
    for (Gate* g : pla_gates)
      if (g->type == kPla && g->pla_in.size() == 2 && both_vars(g->local->on) &&
          both_vars(g->local->off)) {
        // Two adjacent minterms would have been minimized into one cube, so the two ON cubes are
        // opposite corners and the first one decides: 11 or 00 means XNR, 01 or 10 means XOR.
        const Cube& c = g->local->on[0];
        const bool same = (c.l0 & 3u) == 3u || (c.l1 & 3u) == 0u;
        g->type = same ? kXnr : kXor;
        r.connect(g->pla_in[0], g, false);
        r.connect(g->pla_in[1], g, false);
      }
  for (Gate* g : pla_gates)
    if (g->type == kPla) make_two_level(r, g);
  for (OutRec* o : GL.o) {
    const int c = r.constant[static_cast<size_t>(o->signal)];
    // A constant output has no gate, just a function with the full cube on one side. It leaves
    // GL.o below because the later steps follow o->gate; outblif prints such records from
    // GL.givenf.
    if (c >= 0) {
      o->gate = nullptr;
      o->spf = std::make_unique<Func>();
      (c == 1 ? o->spf->on : o->spf->off).push_back(Cube{});
      continue;
    }
    o->gate = r.resolve(o->signal);
    o->gate->posi = kExtPos;
  }
  std::erase_if(GL.o, [](const OutRec* o) { return o->gate == nullptr; });
  for (Gate* g : pla_gates) {
    g->pla_in.clear();
    g->local.reset();
  }
  GL.ninputs = static_cast<int32_t>(GL.igates.size());
  number_inputs_internal();
  // Blocks may refer to each other in any order, so a loop is possible and has to be ruled out
  // before functions are computed through the gates.
  check_acyclic("the network has a cycle <inblif>");
  if (listing) print_names(0);
  forward_1st();
  // Each output owns a copy, so its function as read survives later changes to the gate.
  for (OutRec* o : GL.o) o->spf = copy_func(o->gate->outf.get());
  remove_read_buffers();
  for (int k = 0; k < GL.ninputs; ++k) GL.order[k] = k;
}

// With 3 inputs and 2 outputs, 1 to 3 are inputs, 4 and 5 are outputs, and 6 upwards print as
// plain numbers.
std::string id_name(int number, int ninputs, int noutputs) {
  if (number >= 1 && number <= ninputs && number <= static_cast<int>(GL.inames.size()))
    return GL.inames[static_cast<size_t>(number - 1)];
  if (number > ninputs && number <= ninputs + noutputs &&
      number - ninputs <= static_cast<int>(GL.onames.size()))
    return GL.onames[static_cast<size_t>(number - ninputs - 1)];
  return std::to_string(number);
}

void outblif(std::string& module) {
  std::FILE* out = GL.out;
  // This changes the caller's string: "../adder" becomes "xx/adder".
  for (size_t i = 0; i < 2 && i < module.size(); ++i)
    if (module[i] == '.') module[i] = 'x';
  std::fprintf(out, ".model %s\n", module.c_str());
  const int n = GL.ninputs;
  const int m = static_cast<int>(GL.givenf.size());
  number_inputs_external();
  // Gate ids start above the output numbers, so id_name gives no gate the name of an input or
  // output.
  for (int i = 0; i < GL.nactive; ++i) active(i)->id = n + m + 1 + i;
  std::fputs(".inputs  ", out);
  for (const std::string& s : GL.inames) std::fprintf(out, "%s ", s.c_str());
  std::fputs("\n.outputs ", out);
  for (const std::string& s : GL.onames) std::fprintf(out, "%s ", s.c_str());
  std::fputs("\n", out);
  for (int j = 1; j <= m; ++j) {
    const OutRec* r = GL.givenf[static_cast<size_t>(j - 1)].rec;
    const std::string name = id_name(n + j, n, m);
    if (r->gate != nullptr) {
      // An output that is the input of its own name is that signal already; a block
      // ".names a a" would define the input a second time.
      const std::string driver = id_name(r->gate->id, n, m);
      if (driver != name) std::fprintf(out, ".names %s %s\n1 1\n", driver.c_str(), name.c_str());
    } else {
      // A constant output is a block without inputs: one row "1" for 1, no row for 0.
      const bool one = r->spf && !r->spf->on.empty();
      std::fprintf(out, ".names %s\n%s", name.c_str(), one ? "1\n" : "");
    }
  }
  for (int i = 0; i < GL.nactive; ++i) {
    const Gate* g = active(i);
    std::fputs(".names", out);
    for (const Link& l : g->fanin) std::fprintf(out, " %s", id_name(l.gate->id, n, m).c_str());
    std::fprintf(out, " %s\n", id_name(g->id, n, m).c_str());
    // One row describes each of the first four types, since the last column tells the ON side from
    // the OFF side: a three-input OR is "000 0", and inblif derives the rest. The XOR and XNR rows
    // fit two inputs only.
    const std::string ones(g->fanin.size(), '1'), zeros(g->fanin.size(), '0');
    switch (g->type) {
      case kAnd: std::fprintf(out, "%s 1\n", ones.c_str()); break;
      case kOr: std::fprintf(out, "%s 0\n", zeros.c_str()); break;
      case kNand: std::fprintf(out, "%s 0\n", ones.c_str()); break;
      case kNor: std::fprintf(out, "%s 1\n", zeros.c_str()); break;
      case kNot: std::fputs("0 1\n", out); break;
      case kXor: std::fputs("01 1\n10 1\n", out); break;
      case kXnr: std::fputs("00 1\n11 1\n", out); break;
      default: break;
    }
  }
  std::fputs(".end\n", out);
  // The external input numbers serve the printing only; the gate ids set above are not put back.
  number_inputs_internal();
}

}  // namespace velquor::lorin
