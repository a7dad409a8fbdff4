// The delay engine against an independent reckoning: random netlists over a small table of cells
// whose arcs are constant plus coefficient times the output load; every path from every source
// is walked on its own, and its latest and earliest times at each net must be dcalc's.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace velquor::cellfit {
namespace {

// The propagation as its definition reads: a recursive relaxation over the nets' own records,
// each entry walking the dots of its net and their arcs. The engine must leave every time,
// level and state as this does and print the same messages.
struct Reference {
  Model& m;
  void propagate(Net* net, int e, int level) {
    if (level > net->mark) net->mark = static_cast<std::uint16_t>(level);
    if (net->state == kInhibit) return;
    bool was_sink = net->state == kSink, left = false;
    net->state = kInCalc;
    for (netlist::Dot* d = net->dots; d; d = d->next) {
      PinArcs pa = arcs_from(d->pin);
      if (!pa.list) continue;
      for (std::uint32_t id : *pa.list) {
        const ClassArc& arc = pa.arcs->arcs[id];
        if (edge_index(arc.from_edge) != e) continue;
        ModArc a{pa.module, &arc};
        if (!a.to_pin()->dot) continue;
        Net* dest = a.to_pin()->dot->net;
        auto pins = [&] {
          std::fprintf(m.out, "(%c%-8s) to (%c%-8s)  ", arc.from_edge,
                       a.from_pin()->name->name.c_str(), arc.to_edge,
                       a.to_pin()->name->name.c_str());
          print_module_name(m, a.module);
          std::fprintf(m.out, "\n");
        };
        if (dest->state == kInCalc) {
          std::fprintf(m.out, "    delay loop detected !  level%3d  ", level);
          pins();
          net->state = kInhibit;
          return;
        }
        if (dest->state == kSource) {
          std::fprintf(m.out, "    delay to src net detected !  level%3d  ", level);
          pins();
          continue;
        }
        left = true;
        double dl = arc_delay(m, a);
        int te = edge_index(arc.to_edge);
        bool changed = false;
        if (latest(net, e) + dl > latest(dest, te)) latest(dest, te) = latest(net, e) + dl, changed = true;
        if (earliest(net, e) + dl < earliest(dest, te)) earliest(dest, te) = earliest(net, e) + dl, changed = true;
        if (changed) propagate(dest, te, level + 1);
      }
    }
    net->state = left && !was_sink ? kNormal : kSink;
  }
  void calc() {
    for (Net* n = m.net_root; n; n = n->next) {
      n->mark = 0;
      if (n->state != kSource && n->state != kInhibit) n->state = kNormal;
      if (n->state != kSource)
        for (int e = 0; e < 3; ++e) latest(n, e) = netlist::kUnsetLow, earliest(n, e) = netlist::kUnsetHigh;
    }
    for (netlist::Pin* p : m.top_module->pins) {
      if (!p->dot || p->dot->net->state != kSource) continue;
      Net* n = p->dot->net;
      for (int e = 0; e < 3; ++e) {
        if (!latest_set(n, e) && earliest_set(n, e)) latest(n, e) = earliest(n, e);
        if (!latest_set(n, e) && !earliest_set(n, e)) continue;
        if (!earliest_set(n, e)) earliest(n, e) = latest(n, e);
        propagate(n, e, 0);
        n->state = kSource;
      }
    }
  }
};

struct NetRecord {
  double events[6];
  std::uint16_t mark, state;
  bool operator==(const NetRecord& o) const {
    return std::equal(events, events + 6, o.events) && mark == o.mark && state == o.state;
  }
};

std::vector<NetRecord> records(Model& m) {
  std::vector<NetRecord> r;
  for (Net* n = m.net_root; n; n = n->next) {
    NetRecord x;
    std::copy(n->events, n->events + 6, x.events);
    x.mark = n->mark;
    x.state = n->state;
    r.push_back(x);
  }
  return r;
}

// Random netlists whose cells may read later nets (loops), with nets driven back into inputs
// (arcs into sources) and inhibit nets: the orders of the messages and levels depend on every
// step of the walk.
TEST(DelayEngine, WalksAsTheRecursiveDefinition) {
  int loops = 0, into_sources = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    int ncells = 5 + static_cast<int>(rng() % 60), sources = 2 + static_cast<int>(rng() % 3);
    int nnets = sources + ncells;
    std::vector<std::vector<std::string>> members(nnets);
    for (int s = 0; s < sources; ++s) members[s].push_back("a" + std::to_string(s));
    std::string comps;
    std::vector<bool> source_driven(sources, false);
    for (int i = 0; i < ncells; ++i) {
      const CellSpec& c = kCells[rng() % kCells.size()];
      comps += " (def-comp " + std::string(c.name) + " u" + std::to_string(i) + ")";
      for (int k = 0; k < c.inputs; ++k) {
        bool back = rng() % 12 == 0;  // a net of a later cell, or a source
        int net = back ? static_cast<int>(rng() % nnets) : static_cast<int>(rng() % (sources + i));
        members[net].push_back("u" + std::to_string(i) + ".i" + std::to_string(k));
      }
      // Now and then a cell drives a source net too (through a second net member).
      int driven = static_cast<int>(rng() % sources);
      if (rng() % 25 == 0 && !source_driven[driven]) {
        source_driven[driven] = true;
        members[driven].push_back("u" + std::to_string(i) + ".o");
      } else {
        members[sources + i].push_back("u" + std::to_string(i) + ".o");
      }
    }
    std::string nld = "(def-module top";
    for (int s = 0; s < sources; ++s) nld += " (def-pin a" + std::to_string(s) + " type input)";
    nld += comps;
    for (auto& mem : members) {
      if (mem.size() < 2) continue;
      nld += " (def-net";
      for (auto& p : mem) nld += " " + p;
      nld += ")";
    }
    nld += ")";
    CapturedModel cm;
    forget_class_arcs();
    for (const CellSpec& c : kCells) ASSERT_EQ(cm.cell(c.name, pcd_text(c)), 0) << cm.err();
    ASSERT_EQ(cm.nld("top", nld), 0) << cm.err();
    cm.m.top_module = netlist::install(cm.m, cm.m.search_class(cm.m.atom("top")));
    ASSERT_TRUE(cm.m.top_module) << cm.err();
    initialize_quill(cm.m);
    // Sources by hand (a driven input net is no source after init pin), and an inhibit net.
    for (netlist::Pin* p : cm.m.top_module->pins)
      if (p->dot) {
        Net* n = p->dot->net;
        n->state = kSource;
        latest(n, 1) = earliest(n, 1) = 0.5 * (rng() % 3);
        earliest(n, 2) = 1.0 * (rng() % 2);
      }
    Net* inhibit = cm.m.net_root;
    for (unsigned k = rng() % 8; k && inhibit->next; --k) inhibit = inhibit->next;
    if (inhibit->state != kSource) inhibit->state = kInhibit;
    // Run twice: inhibit nets found by the first run stay for the second.
    for (int run = 0; run < 2; ++run) {
      std::size_t at = cm.out().size();
      auto before = records(cm.m);
      delay_calc(cm.m, 0);
      auto engine = records(cm.m);
      std::string engine_out = cm.out().substr(at);
      // Put the records back as they were and walk the definition.
      std::size_t i = 0;
      for (Net* n = cm.m.net_root; n; n = n->next, ++i) {
        std::copy(before[i].events, before[i].events + 6, n->events);
        n->mark = before[i].mark;
        n->state = before[i].state;
      }
      at = cm.out().size();
      Reference{cm.m}.calc();
      EXPECT_EQ(cm.out().substr(at), engine_out) << "seed " << seed << " run " << run;
      loops += engine_out.find("loop detected") != std::string::npos;
      into_sources += engine_out.find("src net detected") != std::string::npos;
      EXPECT_TRUE(records(cm.m) == engine) << "seed " << seed << " run " << run;
    }
  }
  // The designs meet both kinds of message.
  EXPECT_GT(loops, 5);
  EXPECT_GT(into_sources, 5);
}

}  // namespace
}  // namespace velquor::cellfit
