// opt against an independent reckoning: random netlists with overloaded drivers and late
// outputs are optimized, and then
// - every output computes what it computed before, for every input vector (an exhaustive
//   simulation of the cells' functions over the flattened nets, before and after);
// - every load constraint holds, and every output that opt reports repaired meets its target,
//   by loads and longest paths reckoned here from the cells' own forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/constraints.h"
#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/shell.h"
#include "netlist/core/tests/support.h"
#include "tests/support/temp_files.h"

namespace velquor::cellfit {
namespace {

using namespace netlist;
using netlist::testing::CapturedModel;

// Builds the text of a cell with one output, where each input has load 1. Every input edge gets a
// delay of 1 + k times the load on the output, so k 0.5 with a load of 4 gives 3.
std::string gate_pcd(const std::string& name, int inputs, const std::string& function, double k,
                     double cap, bool inverting) {
  std::string t = "(def-module " + name + "\n";
  for (int i = 1; i <= inputs; ++i) t += " (def-pin in" + std::to_string(i) + " type input load 1)\n";
  t += " (def-pin out type output)\n (def-function " + function + ")\n";
  for (int i = 1; i <= inputs; ++i)
    for (const char* e : {"/", "\\"}) {
      // An inverting cell answers a rising input with a falling output, so its arcs join opposite
      // edges; a buffer's arcs keep the edge.
      std::string to = inverting ? (e[0] == '/' ? "\\" : "/") : e;
      t += " (def-delay " + std::string(e) + "in" + std::to_string(i) + " " + to + "out (+ 1 (* " +
           std::to_string(k) + " ~out)))\n";
    }
  t += " (def-constraint cap (- " + std::to_string(cap) + " ~out) type max)\n";
  return t + " power 1 area 1 gates 1)\n";
}

// simulate tries every input vector, 2^6 = 64 of them, so one more input doubles its work.
const int kInputs = 6;

struct Run {
  CapturedModel cm;
  std::vector<Pin*> inputs, outputs;
};

// Fills r with an installed random design that depends on the seed alone, so two calls with one
// seed start from the same netlist. A failed ASSERT leaves only this function, so the caller has
// to look for a fatal failure before it uses r.
void build(Run& r, unsigned seed) {
  std::mt19937 rng(seed);
  auto& cm = r.cm;
  // The timing state lives as long as its model: a new model starts from none.
  class_class_root().clear();
  forget_class_arcs();
  external_constraints().clear();
  delay_list_root().clear();
  // Each function comes in two strengths: the x2 cell has half the delay per load and twice the
  // maximum load. At load 4 the weak one takes 1 + 0.5 * 4 = 3 and the strong one 1 + 0.25 * 4 =
  // 2. The random part places only weak cells.
  for (auto [name, k, cap] : {std::tuple{"inv-", 0.5, 4.0}, {"inv-x2", 0.25, 8.0}})
    ASSERT_EQ(cm.cell(name, gate_pcd(name, 1, "out ^in1", k, cap, true)), 0) << cm.err();
  for (auto [name, k, cap] : {std::tuple{"nand2", 0.5, 4.0}, {"nand2x2", 0.25, 8.0}})
    ASSERT_EQ(cm.cell(name, gate_pcd(name, 2, "^out (and in1 in2)", k, cap, true)), 0) << cm.err();
  for (auto [name, k, cap] : {std::tuple{"buf-", 0.5, 4.0}, {"buf-x2", 0.25, 8.0}})
    ASSERT_EQ(cm.cell(name, gate_pcd(name, 1, "out (buffer in1)", k, cap, false)), 0) << cm.err();
  class_classify(cm.m);
  // A block used twice puts loads behind boundary pins.
  ASSERT_EQ(cm.nld("blk", "(def-module blk (def-pin i type input) (def-pin o type output)"
                          " (def-comp inv- v1 v2 v3) (def-comp nand2 v4)"
                          " (def-net i v1.in1 v2.in1 v3.in1 v4.in1) (def-net v1.out v4.in2)"
                          " (def-net v4.out o))"),
            0);
  int ncells = 15 + static_cast<int>(rng() % 30);
  // The driver comes first in each entry and its loads follow. Entries 0 to 5 are the top inputs,
  // and entry 6 + c is the output of cell number c.
  std::vector<std::vector<std::string>> members;  // per signal
  for (int i = 0; i < kInputs; ++i) members.push_back({"a" + std::to_string(i)});
  std::string comps;
  for (int c = 0; c < ncells; ++c) {
    // Cells 4, 13, 22 and so on are blocks; as there are at least 15 cells, the block is used at
    // least twice.
    bool blk = c % 9 == 4;
    bool nand = !blk && rng() % 2;
    std::string u = "u" + std::to_string(c);
    comps += std::string(" (def-comp ") + (blk ? "blk " : nand ? "nand2 " : "inv- ") + u + ")";
    for (int k = 0; k < (nand ? 2 : 1); ++k) {
      // Early signals more often: drivers of many loads.
      std::size_t n = members.size();
      // The bias starts at cell 4, when 10 signals exist: about one pick in three then goes to
      // signals 6 to 8, the outputs of u0 to u2, and the others are spread over all signals so
      // far.
      std::size_t s = n > kInputs + 3 && rng() % 3 == 0 ? kInputs + rng() % 3 : rng() % n;
      members[s].push_back(u + (blk ? ".i" : ".in" + std::to_string(k + 1)));
    }
    // The output is added only after the inputs are picked, so a cell reads earlier signals only
    // and the logic stays free of loops. simulate and longest both rely on this.
    members.push_back({u + (blk ? ".o" : ".out")});
  }
  std::string nld = "(def-module top";
  for (int i = 0; i < kInputs; ++i) nld += " (def-pin a" + std::to_string(i) + " type input)";
  for (int o = 0; o < 4; ++o) {
    nld += " (def-pin o" + std::to_string(o) + " type output)";
    // The outputs take the last four signals, o0 the very last. With at least 15 cells these are
    // always cell outputs, never top inputs.
    members[members.size() - 1 - o].push_back("o" + std::to_string(o));
  }
  nld += comps;
  for (auto& m : members) {
    // A signal that nothing reads gets no net, which is why later code tests a pin's dot before
    // following it.
    if (m.size() < 2) continue;
    nld += " (def-net";
    for (auto& p : m) nld += " " + p;
    nld += ")";
  }
  nld += ")";
  ASSERT_EQ(cm.nld("top", nld), 0) << cm.err();
  cm.m.top_module = install(cm.m, cm.m.search_class(cm.m.atom("top")));
  ASSERT_TRUE(cm.m.top_module);
  initialize_quill(cm.m);
  for (Pin* p : cm.m.top_module->pins) (p->name->name[0] == 'a' ? r.inputs : r.outputs).push_back(p);
  // Sorting by name puts input a0 at index 0 and so on, whatever order install leaves the pins in;
  // single digits sort as text the same way as numbers.
  std::sort(r.inputs.begin(), r.inputs.end(), [](Pin* a, Pin* b) { return a->name->name < b->name->name; });
  std::sort(r.outputs.begin(), r.outputs.end(), [](Pin* a, Pin* b) { return a->name->name < b->name->name; });
}

// Goes down through the blocks, so cells inside them are found too. The list is collected afresh
// for each use, since opt may change which cells exist.
void cells_below(Module* m, std::vector<Module*>& out) {
  if (m->kind == kPcdModule) out.push_back(m);
  for (Module* c : m->children) cells_below(c, out);
}

// The expression names pins of the class, so each is looked up by name on this instance. A pin
// without a net, or a net with no value yet, reads as false.
bool eval(const ExprNode& e, Module* cell, const std::map<const Net*, bool>& value) {
  if (e.kind == ExprNode::kPin) {
    Pin* p = cell->search_pin(e.pin->name);
    bool v = p && p->dot && value.count(p->dot->net) ? value.at(p->dot->net) : false;
    return e.polarity == 1 ? !v : v;
  }
  const std::string& op = e.op->name;
  // Starts from the value that changes nothing, true for and, false for or, so a buffer's single
  // operand comes through as it is.
  bool v = op == "and";
  for (const auto& o : e.operands) {
    bool x = eval(*o, cell, value);
    if (op == "and") v = v && x;
    else v = v || x;  // or, buffer
  }
  return v;
}

// The outputs for every input vector.
std::vector<std::vector<bool>> simulate(Run& r) {
  std::vector<Module*> cells;
  cells_below(r.cm.m.top_module, cells);
  std::vector<std::vector<bool>> table;
  for (int v = 0; v < (1 << kInputs); ++v) {
    std::map<const Net*, bool> value;
    for (int i = 0; i < kInputs; ++i)
      if (r.inputs[i]->dot) value[r.inputs[i]->dot->net] = (v >> i) & 1;
    // Passes until nothing changes: the logic has no loops, so as many passes as cells do.
    for (std::size_t pass = 0; pass <= cells.size(); ++pass)
      for (Module* c : cells) {
        const ClassFunction& f = *c->cls->functions.front();
        Pin* out = c->search_pin(f.output->name);
        if (!out->dot) continue;
        bool x = eval(*f.expression, c, value);
        // For nand2 the expression is the plain and, and the output polarity inverts it: inputs 1
        // and 1 give true, so the net gets false.
        value[out->dot->net] = f.output_polarity == 1 ? !x : x;
      }
    std::vector<bool> row;
    for (Pin* o : r.outputs) row.push_back(o->dot && value.count(o->dot->net) && value[o->dot->net]);
    table.push_back(row);
  }
  return table;
}

// A pin without a load form counts as 0, and terms other than constants add nothing.
double form_constant(const Form* f) {
  double s = 0;
  if (f)
    for (const FormTerm& t : *f)
      if (t.kind == kTermConstant) s += t.coefficient * t.constant;
  return s;
}

double net_load(const Net* n) {
  double s = 0;
  for (Dot* d = n->dots; d; d = d->next) s += form_constant(d->pin->load);
  return s;
}

// The latest rise and fall times at each net from the top inputs at 0, over every path.
std::map<std::pair<const Net*, int>, double> longest(Run& r) {
  std::vector<Module*> cells;
  cells_below(r.cm.m.top_module, cells);
  std::map<std::pair<const Net*, int>, double> late;
  std::function<void(const Net*, int, double)> walk = [&](const Net* n, int e, double t) {
    auto key = std::make_pair(n, e);
    // Going on only when the new time is strictly later drops paths that cannot change the result,
    // and the absence of loops makes the walk end.
    if (late.count(key) && late[key] >= t) return;
    late[key] = t;
    for (Dot* d = n->dots; d; d = d->next) {
      Module* c = d->pin->owner_module();
      if (!c || c->kind != kPcdModule) continue;
      for (const auto& dl : c->cls->delays) {
        if (dl->from_pin->name != d->pin->name || edge_index(dl->from_edge) != e) continue;
        Pin* to = c->search_pin(dl->to_pin->name);
        if (!to->dot) continue;
        // For inv- driving a load of 3 this adds up to 1 + 0.5 * 3 = 2.5. The load is summed
        // afresh from the net's pins, not read from what the program stored.
        double delay = 0;
        for (const FormTerm& t : dl->form)
          delay += t.kind == kTermConstant ? t.coefficient * t.constant
                   : t.kind == kTermLoad   ? t.coefficient * net_load(to->dot->net)
                                           : 0;
        walk(to->dot->net, edge_index(dl->to_edge), t + delay);
      }
    }
  };
  for (Pin* p : r.inputs)
    if (p->dot)
      for (int e = 1; e < 3; ++e) walk(p->dot->net, e, 0);
  return late;
}

// The captured output keeps growing, so only the part added by this run is returned.
std::string run_commands(Run& r, const std::string& text) {
  std::size_t before = r.cm.out().size();
  Shell shell(r.cm.m, {"cellfit", "top", "lib"});
  std::FILE* in = test_support::stream_holding(text);
  shell.run_commands(in, r.cm.m.top_module);
  std::fclose(in);
  return r.cm.out().substr(before);
}

void check(unsigned seed, const char* opt_word) {
  Run r;
  build(r, seed);
  if (::testing::Test::HasFatalFailure()) return;
  auto before = simulate(r);
  run_commands(r, "init pin\ndcalc\n");
  // Targets a little below each output's latest time.
  std::string cmds;
  std::map<std::string, double> target;
  for (Pin* o : r.outputs) {
    if (!o->dot) continue;
    for (int e = 1; e < 3; ++e) {
      // The target lies below the present latest time, so every connected output starts out late:
      // a latest time of 6 gives a target of 5.25.
      double t = latest(o->dot->net, e) - 0.75;
      std::string mark = e == 1 ? "/" : "\\";
      target[mark + o->name->name] = t;
      cmds += "max " + mark + o->name->name + " " + std::to_string(t) + " t" +
              std::to_string(e) + o->name->name + "\n";
    }
  }
  // A top input that may drive little: its loads go behind buffers.
  std::string out = run_commands(r, cmds + "max ~a0 2\n" + opt_word + "\n");
  EXPECT_EQ(simulate(r), before) << "seed " << seed << "\n" << out;

  // Loads: every cell's output within its maximum load.
  std::vector<Module*> cells;
  cells_below(r.cm.m.top_module, cells);
  for (Module* c : cells)
    for (Pin* p : c->pins) {
      if (p->type != kOutput || !p->dot) continue;
      EXPECT_LE(net_load(p->dot->net), p->max_load + 1e-9)
          << "seed " << seed << " " << instance_name_text(r.cm.m, c) << "\n" << out;
    }

  // Outputs reported repaired meet their targets by the longest paths reckoned here.
  auto late = longest(r);
  // The groups hold the target value, the edge mark with the output's name, and the lines between.
  // The lazy middle group ends at the first success line it can reach.
  std::regex block(R"(target  value (\S+)    \(top\) ([/\\]o\d)\n((?:.*\n)*?)    replace success)");
  std::string rest = out;
  for (std::smatch m; std::regex_search(rest, m, block); rest = m.suffix()) {
    // A second target line inside the match means that the success belongs to a later target, so
    // it proves nothing about the first.
    if (m[3].str().find("target  value") != std::string::npos) continue;
    std::string name = m[2].str();
    Pin* o = r.cm.m.top_module->search_pin(r.cm.m.atom(name.substr(1)));
    double t = late[{o->dot->net, edge_index(name[0])}];
    EXPECT_LE(t, target[name] + 1e-9) << "seed " << seed << " " << name << "\n" << out;
  }
}

// Both forms of the command start from the same netlist for a given seed, which the message of a
// failed check names so that the case can be repeated.
TEST(OptCheck, RandomDesignsKeepTheirFunctionsAndMeetWhatOptRepairs) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    check(seed, "opt");
    check(seed, "opt 3");
  }
}

}  // namespace
}  // namespace velquor::cellfit
