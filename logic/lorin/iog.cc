/*
 * Writes the gate network as .iog text, reads that form back, and draws the network as a table of
 * levels. Inputs have two numberings: 0-based places, which index cube bits, and 1-based numbers
 * in the original input order for text; Xoutput switches to the second and back again. Both
 * writers label the gate levels before they print from the active gate list. Xinput creates the
 * gates first, links them once their numbers are known, and then derives the required function of
 * each output from the network it has read.
 */
#include "logic/lorin/iog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "logic/lorin/edit.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/levels.h"
#include "logic/lorin/listing.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/read_lines.h"

namespace velquor::lorin {

void number_inputs_external() {
  // order[k] is the original input now at place k, as sort_var leaves it; with order 1, 2, 0 the
  // inputs print as 2, 3, 1.
  for (size_t k = 0; k < GL.igates.size(); ++k) GL.igates[k]->id = GL.order[k] + 1;
}

void number_inputs_internal() {
  // This numbering must be in force wherever bit(in->id) is used, as in fact_network.
  for (size_t k = 0; k < GL.igates.size(); ++k) GL.igates[k]->id = static_cast<int32_t>(k);
}

namespace {

const char* type_word(int32_t type) {
  switch (type) {
    case kExt: return "ext  ";
    case kAnd: return "and  ";
    case kOr: return "or   ";
    case kNand: return "nand ";
    case kNor: return "nor  ";
    case kNot: return "not  ";
    case kXor: return "xor  ";
    case kXnr: return "xnor ";
    case kFree: return "undef  ";
    default: return nullptr;
  }
}

void print_table_cube(std::FILE* out, const Cube& q) {
  for (int i = 0; i < GL.ninputs; ++i) {
    const bool p = q.l0 & bit(i), m = q.l1 & bit(i);
    std::fputc(p && m ? '1' : (!p && !m ? '0' : '-'), out);
  }
}

void print_table(std::FILE* out, const Func* f, const Func* s) {
  static const Cover kNone;
  // A missing function shows as an empty column, and short columns are padded with blanks so that
  // the four stay aligned.
  const Cover* cols[4] = {f ? &f->on : &kNone, f ? &f->off : &kNone, s ? &s->on : &kNone,
                          s ? &s->off : &kNone};
  size_t rows = 0;
  for (const Cover* c : cols) rows = std::max(rows, c->size());
  for (size_t r = 0; r < rows; ++r) {
    std::fputs("#  ", out);
    for (const Cover* c : cols) {
      std::fputs("  ", out);
      if (r < c->size())
        print_table_cube(out, (*c)[r]);
      else
        for (size_t k = 0; k < GL.igates.size(); ++k) std::fputc(' ', out);
    }
    std::fputc('\n', out);
  }
}

}  // namespace

void print_gate(Gate* g, const char* detail) {
  std::FILE* out = GL.out;
  // The number of '1' characters sets the detail: one gives the gate line, two add the L and C
  // values, and three or more add the function tables, so "111" and "1111" print the same.
  const int ones = static_cast<int>(std::count(detail, detail + std::strlen(detail), '1'));
  if (ones >= 1) {
    const char* word = type_word(g->type);
    if (word == nullptr) {
      std::fputs("should not reach 001\n", out);
      end_program();
    }
    std::fprintf(out, "%s %d  %d I[ ", word, static_cast<int>(g->fanin.size()), g->id);
    for (Link& l : g->fanin) std::fprintf(out, l.flag == 1 ? "%d " : "%dc ", l.gate->id);
    std::fputs("] O[ ", out);
    // The readers of an input are found by scanning the active gates, those of a gate from its
    // fan-out list.
    if (g->is_input()) {
      for (int i = 0; i < GL.nactive; ++i)
        if (has_fanin_from(active(i), g)) std::fprintf(out, "%d ", active(i)->id);
    } else {
      for (Link& l : g->fanout) std::fprintf(out, "%d ", l.gate->id);
    }
    if (g->posi == kExtPos)
      for (OutRec* r : GL.o)
        if (r->gate == g) std::fputs(r->flag == 1 ? "ex " : "exc ", out);
    std::fputs(g->posi == kExtPos ? "]x" : "]", out);
  }
  if (ones >= 2) std::fprintf(out, "L1=%d,L0=%d; C1=%d,C0=%d", g->L1, g->L0, g->C1, g->C0);
  std::fputc('\n', out);
  if (ones >= 3) {
    std::fputs("#====== outf.on outf.of MSPf.on MSP.of ======\n", out);
    print_table(out, g->outf.get(), g->spf.get());
    for (Link& l : g->fanin) {
      std::fputs("#====== inpf.on inpf.of MSPf.on MSP.of ======\n", out);
      print_table(out, l.gate->outf.get(), l.spf.get());
      // Printing has a side effect here: mark grows by one for each input link whose function has
      // an empty on-set or off-set.
      if (l.spf && (l.spf->on.empty() || l.spf->off.empty())) ++g->mark;
    }
  }
}

void Xoutput(const char* detail) {
  label_gate_level();
  std::FILE* out = GL.out;
  number_inputs_external();
  // Gates are numbered by list place after the inputs: with 4 inputs the third gate becomes 7.
  // These ids stay after the call; just the input numbers are set back.
  for (int i = 0; i < GL.nactive; ++i) active(i)->id = GL.ninputs + 1 + i;
  std::fprintf(out, ".iog %d %d %d\n", GL.ninputs, static_cast<int>(GL.givenf.size()),
               GL.nactive);
  std::fputs(".out ", out);
  // Walks givenf rather than GL.o, because sort_func merges records and check_output drops
  // constant ones, while givenf still has an entry for each given output.
  for (const GivenRec& gr : GL.givenf) {
    const OutRec* r = gr.rec;
    if (r->gate != nullptr)
      std::fprintf(out, " %d", r->gate->id);
    else
      std::fprintf(out, " %s", r->spf && !r->spf->on.empty() ? "Const1" : "Const0");
  }
  std::fputc('\n', out);
  for (int i = 0; i < GL.nactive; ++i) print_gate(active(i), detail);
  std::fputs(".end\n", out);
  std::fflush(out);
  number_inputs_internal();
}

namespace {

// Reads the next decimal number after blanks; false at the end of the text or another character.
bool next_number(const char*& p, int& value) {
  while (*p == ' ' || *p == '\t') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;  // numbers are never negative
  char* end = nullptr;
  // Stops at the first character that is not a digit, so "12c" yields 12 and leaves the c to the
  // caller.
  value = static_cast<int>(std::strtol(p, &end, 10));
  if (end == p) return false;
  p = end;
  return true;
}

}  // namespace

void Xinput(std::FILE* in, const std::string& file, bool listing) {
  LineReader reader(in, "This input line is too long");
  GL.module = file;
  std::string line;
  do {
    if (!reader.next(line)) reader.fail(line, "incomplete input file");
  } while (line.compare(0, 4, ".iog") != 0);
  int n = 0, m = 0, g = 0;
  if (std::sscanf(line.c_str(), ".iog %d %d %d", &n, &m, &g) != 3)
    reader.fail(line, "first line is incorrect");
  if (n <= 0 || m <= 0 || g <= 0) report_error("I/O number is Unknow <xinput>");
  if (n > kMaxInputs) report_error("there are too many inputs");
  if (m > kMaxOutputs) report_error("there are too many outputs");
  GL.ninputs = n;
  create_gate_list(false);
  for (int i = 0; i < n; ++i) GL.igates.push_back(new_input_gate(i));
  for (int j = 0; j < m; ++j) new_output_record();
  GL.inames = create_expin_num(n, false);
  GL.onames = create_expin_num(m, true);
  if (listing) print_names(0);
  if (!reader.next(line)) reader.fail(line, "incomplete input file");
  {
    const char* p = line.c_str();
    if (std::strncmp(p, ".out", 4) == 0) p += 4;
    // Kept as bare numbers for now, since the gates they name have not been read yet.
    for (OutRec* r : GL.o)
      if (!next_number(p, r->signal)) reader.fail(line, "output is incorrect");
  }
  std::vector<std::vector<int>> inputs;
  std::vector<Gate*> made;
  for (int read = 0; read < g;) {
    if (!reader.next(line)) reader.fail(line, "incomplete input file");
    // Lines are counted, not gates: an ext or .end line uses up one of the g.
    ++read;
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (std::strncmp(p, "ext", 3) == 0 || std::strncmp(p, ".end", 4) == 0) continue;
    int32_t type;
    size_t len;
    if (std::strncmp(p, "nand", 4) == 0) type = kNand, len = 4;
    else if (std::strncmp(p, "nor", 3) == 0) type = kNor, len = 3;
    else if (std::strncmp(p, "not", 3) == 0) type = kNot, len = 3;
    else if (std::strncmp(p, "and", 3) == 0) type = kAnd, len = 3;
    else if (std::strncmp(p, "or", 2) == 0) type = kOr, len = 2;
    else if (std::strncmp(p, "xnor", 4) == 0) type = kXnr, len = 4;
    else if (std::strncmp(p, "xor", 3) == 0) type = kXor, len = 3;
    else reader.fail(line, "unknown gate type");
    p += len;
    int k = 0, id = 0;
    if (!next_number(p, k) || !next_number(p, id)) reader.fail(line, "unknown gate ID");
    // The writer puts "I[" before the inputs and "]" after them.
    while (*p == ' ') ++p;
    if (std::strncmp(p, "I[", 2) == 0) p += 2;
    std::vector<int> ins;
    for (int j = 0; j < k; ++j) {
      int s = 0;
      if (!next_number(p, s)) reader.fail(line, "unknown input gate");
      if (*p == 'c') ++p;
      ins.push_back(s);
    }
    Gate* gate = activate_free_gate(type);
    gate->id = id;
    // Fan-ins may name gates further down, so their numbers wait in inputs, at the same index as
    // the gate in made, until the list is complete.
    made.push_back(gate);
    inputs.push_back(std::move(ins));
  }
  auto resolve = [&](int s) -> Gate* {
    // Numbers 1 to n mean inputs, even if a gate carries the same number; for others the first
    // match in the list counts. With n = 4, 3 is igates[2] and 7 is looked up among the gates.
    if (s >= 1 && s <= n) return GL.igates[static_cast<size_t>(s - 1)];
    for (int i = 0; i < GL.nactive; ++i)
      if (active(i)->id == s) return active(i);
    report_error("undefined gate <xinput>");
  };
  for (size_t i = 0; i < made.size(); ++i)
    for (int s : inputs[i]) connect_append(resolve(s), made[i]);
  for (OutRec* r : GL.o) r->gate = resolve(r->signal);
  for (int i = 0; i < GL.nactive; ++i) active(i)->posi = kInt;
  for (OutRec* r : GL.o) r->gate->posi = kExtPos;
  for (int k = 0; k < n; ++k) GL.order[k] = k;
  // Must come before forward_1st, whose recursion through the fan-ins would not return on a cycle.
  // The variant without the output check is used because the required functions are set just after
  // it.
  check_acyclic("the network has a cycle <xinput>");
  forward_1st();
  // The network read serves as its own specification. The function is copied because minimize
  // edits covers in place, and outf is to stay as computed.
  for (OutRec* r : GL.o) {
    r->spf = copy_func(r->gate->outf.get());
    minimize(r->spf->on, &r->spf->off, MinMode::kFull, n);
    minimize(r->spf->off, &r->spf->on, MinMode::kFull, n);
  }
}

namespace {

// The rows of one block of a level: fan-out count, number, type code, then the fan-in sources.
void print_level_block(std::FILE* out, const std::vector<Gate*>& group, const char* sep) {
  size_t f = 0;
  for (Gate* g : group) f = std::max(f, g->fanin.size());
  // The widest fan-in f sets the height: three heading rows, f source rows and a blank one, so f =
  // 2 gives six rows.
  for (size_t r = 0; r < f + 4; ++r) {
    for (Gate* g : group) {
      std::fputs(sep, out);
      if (r == 0) {
        std::fprintf(out, "%4d", static_cast<int>(g->fanout.size()));
      } else if (r == 1) {
        // Cells are four characters wide, with the o in the last place for an output gate, so
        // columns line up for numbers below 1000.
        std::fprintf(out, g->posi == kExtPos ? "%3do" : "%4d", g->id);
      } else if (r == 2) {
        const char* code;
        switch (g->type) {
          case kNand: code = "  na"; break;
          case kNor: code = "  no"; break;
          case kAnd: code = "  an"; break;
          case kOr: code = "  or"; break;
          case kNot: code = "  nt"; break;
          case kXor: code = "  xo"; break;
          case kXnr: code = "  xn"; break;
          case kExt: code = "  ex"; break;
          default: code = " un ";
        }
        std::fputs(code, out);
      } else if (r - 3 < g->fanin.size()) {
        const Link& in = g->fanin[r - 3];
        std::fprintf(out, in.flag == 0 ? "%3dc" : "%4d", in.gate->id);
      } else {
        std::fputs("    ", out);
      }
      std::fputs(sep, out);
    }
    std::fputc('\n', out);
  }
}

}  // namespace

void Loutput(int width) {
  label_gate_level();
  std::FILE* out = GL.out;
  int top = 0;
  for (int i = 0; i < GL.nactive; ++i) top = std::max(top, static_cast<int>(active(i)->L1));
  if (top < 1) return;
  const bool wide = width >= 120;
  // Grouped by L0 from the top level down, each group by L1 from its level down, list order
  // among equals.
  std::vector<Gate*> sorted(GL.gates.begin(), GL.gates.begin() + GL.nactive);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Gate* a, const Gate* b) {
    return a->L0 != b->L0 ? a->L0 > b->L0 : a->L1 > b->L1;
  });
  // A single cursor runs once over the sorted gates while l falls, which works because L0 never
  // rises along the list.
  size_t at = 0;
  for (int l = top; l >= 1; --l) {
    std::fprintf(out, "Level %d ", l);
    for (int k = 0; k < (width <= 100 ? 60 : 100); ++k) std::fputc('=', out);
    std::fputc('\n', out);
    while (at < sorted.size() && sorted[at]->L0 > l) ++at;
    std::vector<Gate*> group;
    for (; at < sorted.size() && sorted[at]->L0 == l; ++at)
      if (sorted[at]->L1 >= 0 && sorted[at]->L1 <= l) group.push_back(sorted[at]);
    const size_t c = group.size();
    // A cell takes 4 characters plus sep on both sides: 8 narrow cells of 10 make 80 columns, and
    // 12 wide ones make 120. The spacing follows the size of the whole group, so 25 narrow cells
    // print unspaced, in blocks of 21 and 4.
    const char* sep;
    if (!wide)
      sep = c <= 8 ? "   " : c <= 10 ? "  " : c <= 13 ? " " : "";
    else
      sep = c <= 12 ? "   " : c <= 15 ? "  " : c <= 20 ? " " : "";
    // A level wider than a row of cells goes on in further blocks of rows.
    const size_t max_cells = wide ? 30 : 21;
    for (size_t first = 0; first < group.size(); first += max_cells) {
      const std::vector<Gate*> block(group.begin() + static_cast<long>(first),
                                     group.begin() + static_cast<long>(std::min(group.size(), first + max_cells)));
      print_level_block(out, block, sep);
    }
  }
  std::fflush(out);
}

}  // namespace velquor::lorin
