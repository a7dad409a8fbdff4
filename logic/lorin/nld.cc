/*
 * Writes the network as a netlist text: module, pins, component instances, then one net per
 * signal. write_nld fixes the order of the text and asks an NldCells object for the instances and
 * pin names; PrimitiveCells answers from a table of cells built once per run. Gates get their ids
 * before that table is built, because the instance names contain them. Gates too wide for one cell
 * become a small tree, whose internal nets are written right after the gate's own net.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "logic/lorin/files.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/network.h"
#include "logic/lorin/nld.h"
#include "netlist/core/primitive_cells.h"

namespace velquor::lorin {
namespace {

// The widest and, or, nand and nor cells of the primitive library.
constexpr size_t kMaxCellInputs = 8;

// A gate written as cells: its own instance (the root) and, for a gate wider than the library's
// cells, the and or or cells that gather its inputs in groups of at most eight. A leaf >= 0 is a
// fan-in index of the gate, a leaf < 0 the part -(leaf + 1).
struct GateCells {
  struct Cell {
    std::string cls, name;
    std::vector<int> leaves;
  };
  Cell root;
  std::vector<Cell> parts;
  const char* part_pin = "out";
};

// The gathering cells must not invert, so a NAND is gathered by ANDs and a NOR by ORs; only the
// root inverts.
int32_t plain_type(int32_t type) { return type == kNand || type == kAnd ? kAnd : kOr; }

// The suite's cell of the gate's family with k inputs ("and--3").
std::string sized(int32_t type, size_t k) {
  namespace cell = netlist::primitive;
  const int family = type == kAnd ? cell::kAnd : type == kOr ? cell::kOr : type == kNand ? cell::kNand : cell::kNor;
  return cell::primitive_cell_name(family, static_cast<int>(k));
}

// Ten NAND inputs become an AND of 8 and an AND of 2, with leaves -1 and -2 under a two-input NAND
// root. With 65 inputs the first pass leaves 9 leaves, so a second pass gathers 8 of them and the
// root again has two.
GateCells cells_of(const Gate* g) {
  GateCells c;
  const size_t k = g->fanin.size();
  for (size_t i = 0; i < k; ++i) c.root.leaves.push_back(static_cast<int>(i));
  const bool sized_family = g->type == kAnd || g->type == kOr || g->type == kNand || g->type == kNor;
  // Gathering keeps the fan-in order: consecutive groups of eight, repeated while too many.
  while (sized_family && c.root.leaves.size() > kMaxCellInputs) {
    std::vector<int> next;
    const std::vector<int>& leaves = c.root.leaves;
    for (size_t at = 0; at < leaves.size(); at += kMaxCellInputs) {
      const size_t end = std::min(leaves.size(), at + kMaxCellInputs);
      // A lone leftover moves up as it is, without a one-input cell: for 9 inputs the root gets
      // leaves -1 and 8.
      if (end - at == 1) {
        next.push_back(leaves[at]);
        continue;
      }
      GateCells::Cell part;
      part.leaves.assign(leaves.begin() + static_cast<long>(at), leaves.begin() + static_cast<long>(end));
      part.cls = sized(plain_type(g->type), part.leaves.size());
      c.parts.push_back(std::move(part));
      // The size is taken after the push, so the first part is -1 and can't be confused with
      // fan-in index 0.
      next.push_back(-static_cast<int>(c.parts.size()));
    }
    // The leaves reference above aliases this vector, so it may be replaced only when the pass is
    // over.
    c.root.leaves = std::move(next);
  }
  switch (g->type) {
    case kAnd:
    case kOr:
    case kNand:
    case kNor: c.root.cls = sized(g->type, c.root.leaves.size()); break;
    case kNot: c.root.cls = netlist::primitive::primitive_cell_name(netlist::primitive::kInv); break;
    case kXor: c.root.cls = netlist::primitive::primitive_cell_name(netlist::primitive::kEor, 2); break;
    case kXnr: c.root.cls = netlist::primitive::primitive_cell_name(netlist::primitive::kEnor, 2); break;
    default: c.root.cls = "unknown-";
  }
  // Instance names are unique only as far as the gate ids are. Parts add a running number: the
  // first part of gate 12 ends in "_12_1".
  c.root.name = c.root.cls + "_" + std::to_string(g->id);
  for (size_t j = 0; j < c.parts.size(); ++j)
    c.parts[j].name = c.parts[j].cls + "_" + std::to_string(g->id) + "_" + std::to_string(j + 1);
  return c;
}

// Keeps the cells of each active gate. numbered() must run first, since the other methods look
// gates up with at(), which throws for a gate not in the table.
class PrimitiveCells : public NldCells {
 public:
  void numbered() override {
    // emplace leaves an existing entry alone, so a second call would not pick up changed ids; use
    // a new object for each netlist.
    for (int i = 0; i < GL.nactive; ++i) cells_.emplace(active(i), cells_of(active(i)));
  }
  void comps(std::FILE* out, const Gate* g) const override {
    const GateCells& c = cells_.at(g);
    std::fprintf(out, "\t(def-comp\t%s\t%s)\n", c.root.cls.c_str(), c.root.name.c_str());
    for (const GateCells::Cell& part : c.parts)
      std::fprintf(out, "\t(def-comp\t%s\t%s)\n", part.cls.c_str(), part.name.c_str());
  }
  // Turns the source into its fan-in index, then looks for the cell that holds this leaf, the root
  // first. For the ten-input NAND, fan-in 9 is not in the root but is the second leaf of part 2,
  // so the result is that part's in2.
  std::string input_pin(const Gate* user, const Gate* src) const override {
    const GateCells& c = cells_.at(user);
    size_t index = 0;
    while (index < user->fanin.size() && user->fanin[index].gate != src) ++index;
    auto place = [&](const GateCells::Cell& cell) -> std::string {
      for (size_t p = 0; p < cell.leaves.size(); ++p)
        if (cell.leaves[p] == static_cast<int>(index))
          return cell.name + "." + (user->type == kNot ? std::string("in") : "in" + std::to_string(p + 1));
      return {};
    };
    std::string at = place(c.root);
    for (size_t j = 0; at.empty() && j < c.parts.size(); ++j) at = place(c.parts[j]);
    // Reached when src does not feed user, as no cell then holds the index.
    return at.empty() ? c.root.name + ".in" : at;
  }
  std::string output_pin(const Gate* g) const override {
    // Inverting cells, among them NAND, NOR, XNOR and the inverter, name their output nout.
    const char* pin = g->type == kAnd || g->type == kOr || g->type == kXor ? "out" : "nout";
    return cells_.at(g).root.name + "." + pin;
  }
  // The gathering cells feed the place of their group in the cell above them.
  void inner_nets(std::FILE* out, const Gate* g) const override {
    const GateCells& c = cells_.at(g);
    auto feed = [&](const GateCells::Cell& above) {
      for (size_t p = 0; p < above.leaves.size(); ++p)
        if (above.leaves[p] < 0)
          std::fprintf(out, "\t(def-net\t%s.%s\t%s.in%d)\n",
                       c.parts[static_cast<size_t>(-above.leaves[p] - 1)].name.c_str(), c.part_pin,
                       above.name.c_str(), static_cast<int>(p + 1));
    };
    // Parts are visited too because in a deep tree a part can itself be fed by other parts.
    feed(c.root);
    for (const GateCells::Cell& part : c.parts) feed(part);
  }

 private:
  std::unordered_map<const Gate*, GateCells> cells_;
};

// Position j links a given function to its pin name, so both lists must stay in pin order; an
// output without a name is left out.
void driven_outputs(std::FILE* out, const Gate* g) {
  for (size_t j = 0; j < GL.givenf.size(); ++j)
    if (GL.givenf[j].rec->gate == g && j < GL.onames.size())
      std::fprintf(out, "\t%s", GL.onames[j].c_str());
}

// 0 or 1 for an output without a driving gate whose given function is constant, else -1.
int constant_value(const OutRec* r) {
  if (r->gate != nullptr || !r->spf) return -1;
  // The on cover is tested first, so a function with both covers empty counts as 0.
  if (r->spf->on.empty()) return 0;
  if (r->spf->off.empty()) return 1;
  return -1;
}

}  // namespace

void write_nld(const std::string& module, NldCells& cells) {
  std::FILE* out = GL.out;
  const int n = GL.ninputs;
  const int m = static_cast<int>(GL.givenf.size());
  number_inputs_external();
  // Gate ids start behind the inputs and outputs: with 3 inputs and 2 outputs the first gate is 6.
  // This must come before numbered().
  for (int i = 0; i < GL.nactive; ++i) active(i)->id = n + m + 1 + i;
  cells.numbered();
  std::fprintf(out, "(def-module\t%s\n", module.c_str());
  for (const std::string& s : GL.inames) std::fprintf(out, "\t(def-pin\t%s\ttype input)\n", s.c_str());
  for (const std::string& s : GL.onames) std::fprintf(out, "\t(def-pin\t%s\ttype output)\n", s.c_str());
  for (int i = 0; i < GL.nactive; ++i) cells.comps(out, active(i));
  bool constant[2] = {false, false};
  for (const GivenRec& gr : GL.givenf) {
    const int v = constant_value(gr.rec);
    if (v >= 0) constant[v] = true;
  }
  // The constant cells are named after their class: there is one of each at most.
  const std::string constant_cell[2] = {netlist::primitive::primitive_cell_name(netlist::primitive::kLow),
                                        netlist::primitive::primitive_cell_name(netlist::primitive::kHigh)};
  for (int v = 0; v < 2; ++v)
    if (constant[v]) std::fprintf(out, "\t(def-comp\t%s\t%s)\n", constant_cell[v].c_str(), constant_cell[v].c_str());
  // Input nets follow the external column c, while igates is in internal order. With order {2, 0,
  // 1}, column 0 is found at k = 1 and uses igates[1].
  for (int c = 0; c < n; ++c) {
    const Gate* in = nullptr;
    for (int k = 0; k < n; ++k)
      if (GL.order[k] == c) in = GL.igates[static_cast<size_t>(k)];
    std::fprintf(out, "\t(def-net\t%s", c < static_cast<int>(GL.inames.size()) ? GL.inames[static_cast<size_t>(c)].c_str() : "");
    // Input gates keep no fan-out list, so their users are found by scanning the fan-in of every
    // active gate.
    for (int i = 0; i < GL.nactive; ++i) {
      const Gate* g = active(i);
      for (const Link& l : g->fanin)
        if (l.gate == in) std::fprintf(out, "\t%s", cells.input_pin(g, in).c_str());
    }
    driven_outputs(out, in);
    std::fputs(")\n", out);
  }
  for (int i = 0; i < GL.nactive; ++i) {
    const Gate* g = active(i);
    const std::string pin = cells.output_pin(g);
    // An empty pin name lets an NldCells implementation suppress the gate's net, and its inner
    // nets with it.
    if (pin.empty()) continue;
    std::fprintf(out, "\t(def-net\t%s", pin.c_str());
    for (const Link& l : g->fanout) std::fprintf(out, "\t%s", cells.input_pin(l.gate, g).c_str());
    driven_outputs(out, g);
    std::fputs(")\n", out);
    cells.inner_nets(out, g);
  }
  // One net per constant cell, with every output of that value on it.
  for (int v = 0; v < 2; ++v) {
    if (!constant[v]) continue;
    // The low cell drives its net from nout and the high cell from out.
    std::fprintf(out, "\t(def-net\t%s.%s", constant_cell[v].c_str(), v == 0 ? "nout" : "out");
    for (size_t j = 0; j < GL.givenf.size(); ++j)
      if (constant_value(GL.givenf[j].rec) == v && j < GL.onames.size())
        std::fprintf(out, "\t%s", GL.onames[j].c_str());
    std::fputs(")\n", out);
  }
  std::fputs(")\n", out);
  number_inputs_internal();
}

void outnld(const std::string& module) {
  PrimitiveCells cells;
  write_nld(module, cells);
}

}  // namespace velquor::lorin
