// The delay engine against an independent reckoning: random netlists over a small table of cells
// whose arcs are constant plus coefficient times the output load; every path from every source
// is walked on its own, and its latest and earliest times at each net must be dcalc's.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/delay.h"
#include "netlist/core/tests/support.h"

namespace velquor::cellfit {
namespace {

using netlist::testing::CapturedModel;

struct ArcSpec {
  int input;
  char from, to;
  double c, k;
};
struct CellSpec {
  const char* name;
  int inputs;
  double in_load;
  std::vector<ArcSpec> arcs;
};

const std::vector<CellSpec> kCells = {
    {"inv-", 1, 1.0, {{0, '/', '\\', 1.0, 0.5}, {0, '\\', '/', 0.75, 0.5}}},
    {"and2", 2, 1.5, {{0, '/', '/', 1.25, 0.25}, {0, '\\', '\\', 1.5, 0.25},
                      {1, '/', '/', 2.0, 0.125}, {1, '\\', '\\', 0.5, 0.375}}},
    {"xor2", 2, 2.0, {{0, '/', '/', 2.0, 0.5}, {0, '/', '\\', 2.5, 0.5}, {0, '\\', '/', 1.75, 0.5},
                      {0, '\\', '\\', 3.0, 0.5}, {1, '/', '/', 1.0, 1.0}, {1, '\\', '\\', 1.0, 1.0}}},
};

std::string pcd_text(const CellSpec& c) {
  std::string t = "(def-module " + std::string(c.name) + "\n";
  for (int i = 0; i < c.inputs; ++i)
    t += "  (def-pin i" + std::to_string(i) + " type input load " + std::to_string(c.in_load) + ")\n";
  t += "  (def-pin o type output)\n  (def-function o (and";
  for (int i = 0; i < c.inputs; ++i) t += " i" + std::to_string(i);
  t += "))\n";
  for (const ArcSpec& a : c.arcs)
    t += "  (def-delay " + std::string(1, a.from) + "i" + std::to_string(a.input) + " " +
         std::string(1, a.to) + "o (+ " + std::to_string(a.c) + " (* " + std::to_string(a.k) +
         " ~o)))\n";
  return t + "  power 1 area 1 gates 1)\n";
}

struct Design {
  int sources;
  std::vector<int> cell_kind;
  std::vector<std::vector<int>> cell_in;  // net of each input
  // Nets: 0..sources-1 the top inputs, then one per cell output.
};

void check_design(unsigned seed, int ncells) {
  std::mt19937 rng(seed);
  Design d;
  d.sources = 2 + static_cast<int>(rng() % 4);
  for (int i = 0; i < ncells; ++i) {
    int kind = static_cast<int>(rng() % kCells.size());
    d.cell_kind.push_back(kind);
    std::vector<int> ins;
    int avail = d.sources + i;
    for (int k = 0; k < kCells[kind].inputs; ++k) {
      // Any earlier net: paths run a few levels deep and their number stays small enough to
      // walk one by one.
      ins.push_back(static_cast<int>(rng() % avail));
    }
    d.cell_in.push_back(ins);
  }
  int nnets = d.sources + ncells;
  std::vector<std::vector<std::string>> members(nnets);
  for (int s = 0; s < d.sources; ++s) members[s].push_back("a" + std::to_string(s));
  std::vector<double> load(nnets, 0.0);
  for (int i = 0; i < ncells; ++i) {
    const CellSpec& c = kCells[d.cell_kind[i]];
    members[d.sources + i].push_back("u" + std::to_string(i) + ".o");
    for (int k = 0; k < c.inputs; ++k) {
      members[d.cell_in[i][k]].push_back("u" + std::to_string(i) + ".i" + std::to_string(k));
      load[d.cell_in[i][k]] += c.in_load;
    }
  }
  std::string nld = "(def-module top\n";
  for (int s = 0; s < d.sources; ++s) nld += " (def-pin a" + std::to_string(s) + " type input)\n";
  for (int i = 0; i < ncells; ++i)
    nld += " (def-comp " + std::string(kCells[d.cell_kind[i]].name) + " u" + std::to_string(i) + ")\n";
  for (auto& mem : members) {
    if (mem.size() < 2) continue;
    nld += " (def-net";
    for (auto& p : mem) nld += " " + p;
    nld += ")\n";
  }
  nld += ")\n";

  CapturedModel cm;
  for (const CellSpec& c : kCells) ASSERT_EQ(cm.cell(c.name, pcd_text(c)), 0) << cm.err();
  ASSERT_EQ(cm.nld("top", nld), 0) << cm.err();
  cm.m.top_module = netlist::install(cm.m, cm.m.search_class(cm.m.atom("top")));
  ASSERT_TRUE(cm.m.top_module);
  initialize_quill(cm.m);
  delay_init(cm.m, cm.m.top_module, 1, 0.0);
  delay_calc(cm.m, 0);

  // Every path, walked on its own from each source net and edge.
  std::vector<std::vector<int>> fanout(nnets);  // cells reading each net, with the input index
  std::vector<std::vector<int>> fanout_in(nnets);
  for (int i = 0; i < ncells; ++i)
    for (int k = 0; k < kCells[d.cell_kind[i]].inputs; ++k) {
      fanout[d.cell_in[i][k]].push_back(i);
      fanout_in[d.cell_in[i][k]].push_back(k);
    }
  const double unset_late = netlist::kUnsetLow, unset_early = netlist::kUnsetHigh;
  std::vector<double> late(nnets * 3, unset_late), early(nnets * 3, unset_early);
  long walked = 0;
  std::function<void(int, int, double)> walk = [&](int net, int e, double t) {
    if (++walked > 20000000) return;
    late[net * 3 + e] = std::max(late[net * 3 + e], t);
    early[net * 3 + e] = std::min(early[net * 3 + e], t);
    for (std::size_t j = 0; j < fanout[net].size(); ++j) {
      int cell = fanout[net][j];
      const CellSpec& c = kCells[d.cell_kind[cell]];
      int out = d.sources + cell;
      for (const ArcSpec& a : c.arcs)
        if (a.input == fanout_in[net][j] && edge_index(a.from) == e && !members[out].empty() &&
            members[out].size() > 1)
          walk(out, edge_index(a.to), t + (a.c + a.k * load[out]));
    }
  };
  for (int s = 0; s < d.sources; ++s)
    if (members[s].size() > 1)
      for (int e = 1; e < 3; ++e) walk(s, e, 0.0);
  ASSERT_LE(walked, 20000000) << "seed " << seed << ": too many paths to walk";

  for (int n = 0; n < nnets; ++n) {
    if (members[n].size() < 2) continue;
    // The engine's net: the one on the net's first member pin.
    const std::string& first = members[n][0];
    netlist::Pin* pin;
    if (n < d.sources) {
      pin = cm.m.top_module->search_pin(cm.m.atom(first));
    } else {
      netlist::Module* u = cm.m.top_module->search_child(cm.m.atom("u" + std::to_string(n - d.sources)));
      pin = u->search_pin(cm.m.atom("o"));
    }
    ASSERT_TRUE(pin && pin->dot);
    netlist::Net* net = pin->dot->net;
    for (int e = 1; e < 3; ++e) {
      EXPECT_DOUBLE_EQ(latest(net, e), late[n * 3 + e]) << "seed " << seed << " net " << first << " edge " << e;
      EXPECT_DOUBLE_EQ(earliest(net, e), early[n * 3 + e]) << "seed " << seed << " net " << first << " edge " << e;
    }
  }
}

TEST(DelayEngine, AgreesWithEveryPathOfRandomNetlists) {
  for (unsigned seed = 1; seed <= 40; ++seed) check_design(seed, 10 + static_cast<int>(seed * 7 % 250));
}

}  // namespace
}  // namespace velquor::cellfit
