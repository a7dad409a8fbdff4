/*
 * Reads a network of numbered cells into GL and gives each output its function. inmlif takes the
 * header lines, creates the input gates and output records, and then turns each cell line into one
 * or more gates whose inputs wait in a pending list. Links are made only after the last cell,
 * because a cell may name one that stands further down. Then come the cycle check and the forward
 * pass, whose results the outputs copy.
 */
#include <cstdio>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/files.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/listing.h"
#include "logic/lorin/network.h"
#include "logic/lorin/read_lines.h"

namespace velquor::lorin {
namespace {

// A line shorter than the prefix compares unequal, so callers need no length check.
bool starts(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// A gate input as read: a signal number of the file, or a member gate that the line made.
// Output signals of the constant words.
constexpr int kConst0 = -1, kConst1 = -2;

// When member is set the signal is ignored; a member has no number in the file, so only the
// pointer can name it.
struct PendingInput {
  int signal = 0;
  Gate* member = nullptr;
};

struct PendingGate {
  Gate* gate;
  std::vector<PendingInput> inputs;
};

std::vector<PendingInput> signals(const std::vector<int>& numbers) {
  std::vector<PendingInput> v;
  for (int s : numbers) v.push_back(PendingInput{s, nullptr});
  return v;
}

}  // namespace

void inmlif(std::FILE* in, const std::string& file, bool listing) {
  LineReader reader(in, "This line is too long", true, true);
  create_gate_list(true);
  std::string line;
  int n = 0, m = 0, cells = 0;
  bool have_no = false, have_module = false, have_in_names = false, have_out_names = false;
  std::string in_names, out_names;
  std::vector<int> out_signals;
  for (;;) {
    if (!reader.next(line)) reader.fail(line, "incomplete input file");
    if (starts(line, ".gates") || starts(line, ".end")) break;
    if (starts(line, ".network")) {
      size_t p = 8;
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      GL.module = line.substr(p);
      have_module = true;
    } else if (starts(line, ".no")) {
      if (std::sscanf(line.c_str(), ".no %d %d %d", &n, &m, &cells) != 3 || n < 0 || m < 0 ||
          cells < 0)
        reader.fail(line, "first line of input file is incorrect");
      if (n > kMaxInputs) report_error("there are too many inputs");
      if (m > kMaxOutputs) report_error("there are too many outputs");
      have_no = true;
    } else if (starts(line, ".input_names")) {
      in_names = line, have_in_names = true;
    } else if (starts(line, ".output_names")) {
      out_names = line, have_out_names = true;
    } else if (starts(line, ".outputs")) {
      // The .no line has to come before this one: until then m is 0 and no output line would be
      // taken here.
      for (int j = 0; j < m; ++j) {
        int f = 0, s = 0;
        char word[8] = "";
        if (!reader.next(line)) reader.fail(line, "unknown output terminal");
        // The writer gives a constant output the word Const0 or Const1 in place of a number.
        if (std::sscanf(line.c_str(), "f%d %7s", &f, word) == 2 && std::strcmp(word, "Const0") == 0)
          s = kConst0;
        else if (std::strcmp(word, "Const1") == 0)
          s = kConst1;
        else if (std::sscanf(line.c_str(), "f%d %d", &f, &s) != 2)
          reader.fail(line, "unknown output terminal");
        // Outputs go by the order of their lines; the number after f is read but does not place
        // them.
        out_signals.push_back(s);
      }
    }
  }
  if (!have_no) reader.fail(line, "first line of input file is incorrect");
  if (!have_module) GL.module = module_from_file(file);
  GL.inames = have_in_names ? create_expin_list(in_names, n, false) : create_expin_num(n, false);
  GL.onames = have_out_names ? create_expin_list(out_names, m, true) : create_expin_num(m, true);
  for (int i = 0; i < n; ++i) GL.igates.push_back(new_input_gate(i));
  // An output without a line gets signal 0. No gate is registered under 0, so the lookup below
  // reports it as not found.
  for (int j = 0; j < m; ++j) new_output_record()->signal = j < static_cast<int>(out_signals.size()) ? out_signals[static_cast<size_t>(j)] : 0;
  std::vector<PendingGate> pending;
  bool at_gates = starts(line, ".gates");
  for (int c = 0; c < cells && at_gates; ++c) {
    if (!reader.next(line)) reader.fail(line, "incomplete input file");
    std::istringstream is(line);
    int number = 0;
    std::string word;
    // Zero is kept for member gates, so cell numbers start at 1.
    if (!(is >> number >> word) || number < 1) reader.fail(line, "unknown gate");
    // Signal numbers are positive: inputs 1 to n, then the numbers of the cells.
    auto numbers = [&](size_t count) {
      std::vector<int> v;
      for (size_t i = 0; i < count; ++i) {
        int s;
        if (!(is >> s) || s < 1) reader.fail(line, "unknown gate");
        v.push_back(s);
      }
      return v;
    };
    auto member = [&](int32_t type, const std::vector<int>& ins) {
      Gate* g = activate_free_gate(type);
      // The id 0 keeps the member out of by_number; only the root carries the cell's number.
      g->id = 0;
      pending.push_back({g, signals(ins)});
      return PendingInput{0, g};
    };
    if (starts(word, "INV") && word.size() == 4) {
      Gate* g = activate_free_gate(kNot);
      g->id = number;
      pending.push_back({g, signals(numbers(1))});
    } else if (starts(word, "NAND") || starts(word, "NOR")) {
      const bool nand = starts(word, "NAND");
      // NAND3 yields 3; a name without digits yields 0 and is refused.
      const int k = std::atoi(word.c_str() + (nand ? 4 : 3));
      if (k < 1) reader.fail(line, "unknown gate");
      Gate* g = activate_free_gate(nand ? kNand : kNor);
      g->id = number;
      pending.push_back({g, signals(numbers(static_cast<size_t>(k)))});
    } else if (starts(word, "AOI") || starts(word, "OAI")) {
      const bool aoi = starts(word, "AOI");
      const std::string shape = word.substr(3);
      static const char* const kShapes[] = {"21", "22", "31", "32", "33", "211", "221", "222"};
      bool known = false;
      for (const char* s : kShapes) known = known || shape == s;
      if (!known) reader.fail(line, "unknown gate");
      Gate* root = activate_free_gate(aoi ? kNor : kNand);
      root->id = number;
      // member() appends to pending and may move its storage, so the root's entry is reached by
      // index and not through a reference held across the calls.
      const size_t root_index = pending.size();
      pending.push_back({root, {}});
      for (char digit : shape) {
        // AOI21 with signals 1 2 3 reads two numbers and then one: the NOR root gets an AND member
        // of 1 and 2, and takes signal 3 directly.
        const std::vector<int> ins = numbers(static_cast<size_t>(digit - '0'));
        const PendingInput in =
            ins.size() == 1 ? PendingInput{ins[0], nullptr} : member(aoi ? kAnd : kOr, ins);
        pending[root_index].inputs.push_back(in);
      }
    } else if ((starts(word, "XOR") || starts(word, "XNR")) && word.size() == 4) {
      const bool x = starts(word, "XOR");
      std::vector<int> ab = numbers(2);
      // XOR = NOR(AND(a, b), NOR(a, b)); XNR = NAND(OR(a, b), NAND(a, b)).
      Gate* root = activate_free_gate(x ? kNor : kNand);
      root->id = number;
      const size_t root_index = pending.size();
      pending.push_back({root, {}});
      const PendingInput first = member(x ? kAnd : kOr, ab);
      const PendingInput second = member(x ? kNor : kNand, ab);
      pending[root_index].inputs = {first, second};
    } else {
      reader.fail(line, "unknown gate");
    }
  }
  for (size_t k = 0; k < GL.igates.size(); ++k) GL.igates[k]->id = static_cast<int32_t>(k + 1);
  std::unordered_map<int, Gate*> by_number;
  // The walk runs from the last active gate to the first, so when two gates carry the same number
  // the one earlier in the active list stays in the map.
  for (int i = GL.nactive - 1; i >= 0; --i)
    if (active(i)->id != 0) by_number[active(i)->id] = active(i);
  auto find = [&](int s) -> Gate* {
    if (s >= 1 && s <= n) return GL.igates[static_cast<size_t>(s - 1)];
    auto it = by_number.find(s);
    return it == by_number.end() ? nullptr : it->second;
  };
  for (PendingGate& p : pending)
    for (const PendingInput& in : p.inputs) {
      Gate* src = in.member != nullptr ? in.member : find(in.signal);
      if (src == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "gate %d at input of gate %d ", in.signal, p.gate->id);
        report_error("is not found");
      }
      connect_append(src, p.gate);
    }
  for (OutRec* r : GL.o) {
    if (r->signal == kConst0 || r->signal == kConst1) {
      // A constant has no gate, only a function. A default cube leaves every input free and so
      // covers everything: Const1 holds it in the on-set, Const0 in the off-set.
      r->gate = nullptr;
      r->spf = std::make_unique<Func>();
      (r->signal == kConst1 ? r->spf->on : r->spf->off).push_back(Cube{});
      continue;
    }
    Gate* g = find(r->signal);
    if (g == nullptr) {
      std::fflush(stdout);
      std::fprintf(stderr, "gate %d at an output terminal ", r->signal);
      report_error("is not found");
    }
    r->gate = g;
    g->posi = kExtPos;
  }
  number_inputs_internal();
  GL.ninputs = n;
  // The cycle check stands before the forward pass, which would have no order to follow in a
  // looped network.
  check_acyclic("the network has a cycle <inmlif>");
  if (listing) print_names(0);
  forward_1st();
  // Constant outputs are skipped, as they got their function above. The others take a copy, so the
  // record owns its function apart from the gate's outf.
  for (OutRec* r : GL.o)
    if (r->gate != nullptr) r->spf = copy_func(r->gate->outf.get());
  remove_read_buffers();
  for (int k = 0; k < GL.ninputs; ++k) GL.order[k] = k;
}

}  // namespace velquor::lorin
