/*
 * Writes the mapped network as library cells in two steps: each gate other than AND and OR is
 * described as a cell word with a flat pin list, then the cells are printed in the chosen form.
 * AND and OR gates get no line of their own, as they are folded into the cell they feed. Both
 * writers run group_gate, then number_cells, which overwrites the gate ids with the numbers to
 * print. The ids are read again during printing, so the input numbers are put back only at the
 * very end.
 */
#include "logic/lorin/lif.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "logic/lorin/fatal.h"
#include "logic/lorin/files.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/network.h"
#include "logic/lorin/techmap.h"

namespace velquor::lorin {
namespace {

// A written cell: its library word and its input signals in pin order.
struct MappedCell {
  std::string word;
  std::vector<const Gate*> inputs;
};

// Zero stands for a pin that takes a plain signal: an input, or a gate that is written as a cell
// itself. Otherwise the result is the width of the AND or OR gate to fold in.
int member_size(const Gate* f) {
  return !f->is_input() && is_and_or(f) ? static_cast<int>(f->fanin.size()) : 0;
}

// The shape digits of a complex cell, checked the way the cover writer needs them.
std::string complex_shape(const Gate* g) {
  // A plain signal has size 0 here but becomes the digit 1 in the shape, so sizes 2 and 0 give
  // "21". The widest member has to come first, because covers() lists its rows for that pin order
  // only; sizes 0 and 2 are reported as an error, not swapped.
  const size_t k = g->fanin.size();
  int s[3] = {0, 0, 0};
  for (size_t i = 0; i < k && i < 3; ++i) s[i] = member_size(g->fanin[i].gate);
  if (k == 2) {
    if (s[0] == 0 && s[1] == 0) report_error("error 000 at <PCxx>");
    if (s[0] == 1 || s[1] == 1) report_error("error 111 at <PCxx>");
    if (s[0] > 3 || s[1] > 3) report_error("error 222 at <PCxx>");
    if (s[1] > s[0]) report_error("error 333 at <PCxx>");
    if (s[0] == 2 && s[1] == 0) return "21";
    if (s[0] == 2 && s[1] == 2) return "22";
    if (s[0] == 3 && s[1] == 0) return "31";
    if (s[0] == 3 && s[1] == 2) return "32";
    if (s[0] == 3 && s[1] == 3) return "33";
    report_error("should never reach here <PCxx>");
  }
  if (k == 3) {
    if (s[0] == 0 && s[1] == 0 && s[2] == 0) report_error("error 000 at <PCxxx>");
    if (s[0] == 1 || s[1] == 1 || s[2] == 1) report_error("error 111 at <PCxxx>");
    if (s[0] > 2 || s[1] > 2 || s[2] > 2) report_error("error 222 at <PCxxx>");
    if (!(s[0] >= s[1] && s[1] >= s[2])) report_error("error 333 at <PCxxx>");
    // The checks leave only sizes 0 and 2 in falling order, so the place of the first 0 names the
    // shape: 2, 2, 0 gives "221".
    if (s[1] == 0) return "211";
    if (s[2] == 0) return "221";
    return "222";
  }
  report_error("Unknow gate");
}

// Turns one gate into its cell word and pins; `unknown` is the caller's message for a gate type
// that has no cell.
MappedCell describe(const Gate* g, const char* unknown) {
  MappedCell c;
  const size_t n = g->fanin.size();
  switch (g->type) {
    case kNot: c.word = "INV1"; break;
    case kXor: c.word = "XOR2"; break;
    case kXnr: c.word = "XNR2"; break;
    case kNand:
    case kNor: {
      const bool nand = g->type == kNand;
      // Group 1 marks a complex cell. Members are opened in place, so a NAND of (a OR b) and c
      // becomes OAI21 with pins a, b, c, which is the order its rows "--0" and "00-" rely on.
      if (g->group == 1) {
        c.word = (nand ? "OAI" : "AOI") + complex_shape(g);
        for (const Link& l : g->fanin) {
          if (member_size(l.gate) == 0) c.inputs.push_back(l.gate);
          else
            for (const Link& m : l.gate->fanin) c.inputs.push_back(m.gate);
        }
        return c;
      }
      if (n > 8) report_error(nand ? "Unknow gate <PNAND>" : "Unknow gate <PNOR>");
      c.word = (nand ? "NAND" : "NOR") + std::to_string(n);
      break;
    }
    default: report_error(unknown);
  }
  for (const Link& l : g->fanin) c.inputs.push_back(l.gate);
  return c;
}

bool written(const Gate* g) { return !is_and_or(g); }

// Inputs through the variable order, cells in list order from `first`, members with the number
// of the cell they feed. Returns the last number given.
int number_cells(int first) {
  number_inputs_external();
  int next = first;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (is_and_or(g)) continue;
    // Members take the number their cell is about to get. A member that feeds two cells ends up
    // with the number of the later one in the list.
    for (const Link& l : g->fanin)
      if (!l.gate->is_input() && is_and_or(l.gate)) l.gate->id = next;
    g->id = next++;
  }
  // With 3 inputs, 2 outputs and 4 cells, lif1 passes first = 6, the cells get 6 to 9 and the
  // result is 9. Without cells the result is first - 1.
  return next - 1;
}

int count_cells() {
  int c = 0;
  for (int i = 0; i < GL.nactive; ++i) c += written(active(i)) ? 1 : 0;
  return c;
}

// Changes the caller's string, and only in its first two characters: "../top" becomes "xx/top",
// while a dot further on stays.
void fix_module(std::string& module) {
  for (size_t i = 0; i < 2 && i < module.size(); ++i)
    if (module[i] == '.') module[i] = 'x';
}

// The word for an output record that has no gate. It takes a non-empty on cover together with an
// empty off cover to make a constant 1; a record without a function counts as constant 0.
const char* constant_word(const OutRec* r) {
  return r->spf && !r->spf->on.empty() && r->spf->off.empty() ? "Const1" : "Const0";
}

// The rows are the input patterns that make the cell output 1, with '-' for either value. The
// numbers in the head are inputs, outputs and rows, so the last one has to change with the row
// list.
struct CellCover {
  const char* lif_head;
  std::vector<const char*> rows;
};

// The covers of the complex and exclusive cells, rows in the order the forms print them.
const std::map<std::string, CellCover>& covers() {
  // An AOI row puts one 0 into each AND member, so AOI22 has 2 * 2 = 4 rows and AOI33 has 3 * 3 =
  // 9. An OAI row puts one whole OR member at 0, so OAI22 has 2. Row columns follow the pin order
  // built by describe.
  static const std::map<std::string, CellCover> table = {
      {"INV1", {".cover 1 1 1 ", {"0"}}},
      {"XOR2", {".cover 2 1 2 ", {"01", "10"}}},
      {"XNR2", {".cover 2 1 2 ", {"00", "11"}}},
      {"OAI21", {".cover 3 1 2 ", {"--0", "00-"}}},
      {"AOI21", {".cover 3 1 2 ", {"0-0", "-00"}}},
      {"OAI22", {".cover 4 1 2 ", {"00--", "--00"}}},
      {"AOI22", {".cover 4 1 4 ", {"0-0-", "0--0", "-00-", "-0-0"}}},
      {"OAI31", {".cover 4 1 2 ", {"000-", "---0"}}},
      {"AOI31", {".cover 4 1 3 ", {"0--0", "-0-0", "--00"}}},
      {"OAI32", {".cover 5 1 2 ", {"000--", "---00"}}},
      {"AOI32", {".cover 5 1 6 ", {"0--0-", "-0-0-", "--00-", "0---0", "-0--0", "--0-0"}}},
      {"OAI33", {".cover 6 1 2 ", {"000---", "---000"}}},
      {"AOI33",
       {".cover 6 1 9 ",
        {"0--0--", "-0-0--", "--00--", "0---0-", "-0--0-", "--0-0-", "0----0", "-0---0", "--0--0"}}},
      {"OAI211", {".cover 4 1 3 ", {"00--", "--0-", "---0"}}},
      {"AOI211", {".cover 4 1 2 ", {"0-00", "-000"}}},
      {"OAI221", {".cover 5 1 3 ", {"00---", "--00-", "----0"}}},
      {"AOI221", {".cover 5 1 4 ", {"0-0-0", "-00-0", "0--00", "-0-00"}}},
      {"OAI222", {".cover 6 1 3 ", {"00----", "--00--", "----00"}}},
      {"AOI222",
       {".cover 6 1 8 ", {"0-0-0-", "-00-0-", "0--00-", "-0-00-", "0-0--0", "-00--0", "0--0-0", "-0-0-0"}}},
  };
  return table;
}

// Head and rows of a cell's cover; NAND and NOR rows follow from their width.
void cell_cover(const MappedCell& c, std::string& head, std::vector<std::string>& rows) {
  const int n = static_cast<int>(c.inputs.size());
  // rfind with position 0 tests for a prefix. A NAND is 1 as soon as one input is 0, hence one row
  // for each pin: width 3 gives "0--", "-0-" and "--0".
  if (c.word.rfind("NAND", 0) == 0) {
    head = ".cover " + std::to_string(n) + " 1 " + std::to_string(n) + " ";
    for (int i = 0; i < n; ++i) {
      std::string row(static_cast<size_t>(n), '-');
      row[static_cast<size_t>(i)] = '0';
      rows.push_back(row);
    }
    return;
  }
  // A NOR is 1 only with all inputs at 0, so a single row is enough at every width.
  if (c.word.rfind("NOR", 0) == 0) {
    head = ".cover " + std::to_string(n) + " 1 1 ";
    rows.push_back(std::string(static_cast<size_t>(n), '0'));
    return;
  }
  // at() throws for a word that is not in the table, so a new shape in complex_shape needs its
  // entry in covers() too.
  const CellCover& cover = covers().at(c.word);
  head = cover.lif_head;
  for (const char* r : cover.rows) rows.emplace_back(r);
}

}  // namespace

void outlif2(std::string& module, const char* mode) {
  // Grouping has to come first, since describe reads the group mark to tell a complex cell from a
  // plain NAND or NOR.
  group_gate();
  fix_module(module);
  std::FILE* out = GL.out;
  const int n = GL.ninputs;
  const int m = static_cast<int>(GL.givenf.size());
  const bool lif1 = std::strcmp(mode, "l") == 0;
  // lif1 gives the outputs numbers of their own, n + 1 to n + m, and starts the cells after them.
  // The other two forms refer to an output as f1, f2 and so on, so their cells follow the inputs
  // directly.
  const int last = number_cells(lif1 ? n + m + 1 : n + 1);
  std::vector<std::pair<const Gate*, MappedCell>> cells;
  // The cells hold pointers to their signals, not numbers; each id is looked up when its line is
  // printed.
  for (int i = 0; i < GL.nactive; ++i)
    if (written(active(i))) cells.emplace_back(active(i), describe(active(i), "Unknow gate [lif_GAT_sgate]"));
  if (lif1) {
    std::fprintf(out, ".circuit %s\n.nv", module.c_str());
    std::fprintf(out, " %d %d ", n, m);
    std::fprintf(out, "%d\n", last);
    std::fputs(".io", out);
    for (int k = 1; k <= n + m; ++k) std::fprintf(out, " %d", k);
    std::fputs("\n.elements\n", out);
    for (int j = 1; j <= m; ++j) {
      const OutRec* r = GL.givenf[static_cast<size_t>(j - 1)].rec;
      // A CON1 element has two pins and ties the driving gate, or a constant, to the number
      // reserved for the output. This also lets two outputs share one gate.
      if (r->gate != nullptr) std::fprintf(out, "CON1 2 %d", r->gate->id);
      else std::fprintf(out, "CON1 2 %s", constant_word(r));
      std::fprintf(out, " %d\n", n + j);
    }
    for (const auto& [g, c] : cells) {
      // The pin count includes the output: a NAND2 is written with 3, then its two inputs and its
      // own number.
      std::fprintf(out, "%s %d", c.word.c_str(), static_cast<int>(c.inputs.size()) + 1);
      for (const Gate* s : c.inputs) std::fprintf(out, " %d", s->id);
      std::fprintf(out, " %d\n", g->id);
    }
    std::fputs(".end\n", out);
    number_inputs_internal();
    return;
  }
  std::fprintf(out, ".network %s\n", module.c_str());
  std::fprintf(out, ".no %d %d ", n, m);
  std::fprintf(out, "%d\n", count_cells());
  // Only NLIF carries the signal names; the sylon form goes on with bare numbers.
  if (std::strcmp(mode, "n") == 0) {
    std::fputs(".input_names   ", out);
    for (const std::string& s : GL.inames) std::fprintf(out, "%s ", s.c_str());
    std::fputs("\n.output_names  ", out);
    for (const std::string& s : GL.onames) std::fprintf(out, "%s ", s.c_str());
    std::fputs("\n", out);
  }
  std::fputs(".inputs", out);
  for (int k = 1; k <= n; ++k) std::fprintf(out, " %d", k);
  std::fputs("\n.outputs\n", out);
  // f1, f2 and so on follow the order of the given functions, not the order of the gates.
  for (int j = 1; j <= m; ++j) {
    const OutRec* r = GL.givenf[static_cast<size_t>(j - 1)].rec;
    if (r->gate != nullptr) std::fprintf(out, "f%d %d\n", j, r->gate->id);
    else std::fprintf(out, "f%d %s\n", j, constant_word(r));
  }
  std::fputs(".gates\n", out);
  for (const auto& [g, c] : cells) {
    std::fprintf(out, "%d %s", g->id, c.word.c_str());
    for (const Gate* s : c.inputs) std::fprintf(out, " %d", s->id);
    std::fputs("\n", out);
  }
  std::fputs(".end\n", out);
  number_inputs_internal();
}

void outlif1(std::string& module, const char* mode) {
  const bool blif = std::strcmp(mode, "b") == 0;
  // The mode is checked before anything is grouped or numbered, so a wrong one is reported with
  // the network still untouched.
  if (!blif && std::strcmp(mode, "l") != 0) report_error("Unknow flag <outlif1>");
  group_gate();
  fix_module(module);
  std::FILE* out = GL.out;
  const int n = GL.ninputs;
  const int m = static_cast<int>(GL.givenf.size());
  // Both forms keep n + 1 to n + m for the outputs, because id_name is handed n and m to turn a
  // number into a name.
  const int last = number_cells(n + m + 1);
  std::vector<std::pair<const Gate*, MappedCell>> cells;
  for (int i = 0; i < GL.nactive; ++i)
    if (written(active(i))) cells.emplace_back(active(i), describe(active(i), "Unknow gate [lif1_GAT_sgate]"));
  auto name = [&](int number) { return id_name(number, n, m); };
  if (blif) {
    std::fprintf(out, ".model   %s\n", module.c_str());
    std::fputs(".inputs  ", out);
    for (const std::string& s : GL.inames) std::fprintf(out, "%s ", s.c_str());
    std::fputs("\n.outputs ", out);
    for (const std::string& s : GL.onames) std::fprintf(out, "%s ", s.c_str());
    std::fputs("\n", out);
  } else {
    std::fprintf(out, ".circuit %s\n", module.c_str());
    std::fprintf(out, ".nv %d %d ", n, m);
    std::fprintf(out, "%d\n", last);
    std::fputs(".io", out);
    for (int k = 1; k <= n + m; ++k) std::fprintf(out, " %s", name(k).c_str());
    std::fputs("\n.elements\n", out);
  }
  for (int j = 1; j <= m; ++j) {
    const OutRec* r = GL.givenf[static_cast<size_t>(j - 1)].rec;
    const std::string output = name(n + j);
    if (blif) {
      // As in the gate-network writer: an output that is its own input needs no block, and a
      // constant output is a block without inputs, so that every BLIF reader takes the file.
      if (r->gate == nullptr) {
        // In BLIF a .names block without rows is constant 0, and a lone "1" row makes it constant
        // 1.
        std::fprintf(out, ".names %s\n%s", output.c_str(), r->spf && !r->spf->on.empty() ? "1\n" : "");
      } else if (name(r->gate->id) != output) {
        std::fprintf(out, ".names %s %s\n1 1\n", name(r->gate->id).c_str(), output.c_str());
      }
      continue;
    }
    // In lif each output gets a one-input cover that passes the value on, even when a constant
    // word stands in the input place.
    std::fputs(".cover 1 1 1  ", out);
    if (r->gate != nullptr) std::fprintf(out, "%s %s\n", name(r->gate->id).c_str(), output.c_str());
    else std::fprintf(out, "%s %s\n", constant_word(r), output.c_str());
    std::fputs("1 1\n", out);
  }
  for (const auto& [g, c] : cells) {
    std::string head;
    std::vector<std::string> rows;
    cell_cover(c, head, rows);
    // BLIF has no cover sizes, so the head is replaced by .names; the signals and rows that follow
    // are the same in both forms.
    std::fputs(blif ? ".names" : head.c_str(), out);
    for (const Gate* s : c.inputs) std::fprintf(out, " %s", name(s->id).c_str());
    std::fprintf(out, " %s\n", name(g->id).c_str());
    for (const std::string& row : rows) std::fprintf(out, "%s 1\n", row.c_str());
  }
  std::fputs(".end\n", out);
  number_inputs_internal();
}

}  // namespace velquor::lorin
