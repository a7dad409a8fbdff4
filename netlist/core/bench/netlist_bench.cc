// Read + install + write of generated flat netlists over a small cell library, in process;
// reports cells per second. (bench-cellfit.sh times the installed program on the suite's
// library, hierarchical designs included.)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "netlist/core/instance_tree.h"
#include "netlist/core/nld_writer.h"
#include "netlist/core/readers.h"
#include "netlist/core/tokenizer.h"

namespace velquor::netlist {
namespace {

// The class and pin names must match those flat_netlist writes. Both arcs take 1 + 0.5 * ~nout, so
// a value of 2 gives a delay of 2.
const char* kNand2 =
    "(def-module nand--2 (def-pin in1 type input load 1) (def-pin in2 type input load 1)"
    " (def-pin nout type output) (def-function ^nout (and in1 in2))"
    " (def-delay /in1 \\nout (+ 1 (* 0.5 ~nout))) (def-delay /in2 \\nout (+ 1 (* 0.5 ~nout)))"
    " (def-constraint cap (- 4 ~nout) type max) power 1 area 2 gates 1)";

// Net 0 and net 1 belong to the inputs, and net c + 2 to the output of cell c. The fixed seed
// gives the same text on every run.
std::string flat_netlist(int cells) {
  std::mt19937 rng(1);
  std::string text = "(def-module top\n (def-pin i0 type input) (def-pin i1 type input)\n"
                     " (def-pin o type output)\n";
  std::vector<std::vector<std::string>> members(cells + 2);
  members[0].push_back("i0");
  members[1].push_back("i1");
  for (int c = 0; c < cells; ++c) {
    std::string u = "u" + std::to_string(c);
    text += " (def-comp nand--2 " + u + ")\n";
    for (const char* pin : {".in1", ".in2"}) {
      // Each input reads one of the up to 100 nets just before the cell's own, so the netlist has
      // no loops. Cell 0 picks net 0 or 1; cell 150 picks from 52 to 151, its own being 152.
      int lo = std::max(0, c + 2 - 100);
      int src = lo + static_cast<int>(rng() % static_cast<unsigned>(c + 2 - lo));
      members[src].push_back(u + pin);
    }
    members[c + 2].push_back(u + ".nout");
  }
  members[cells + 1].push_back("o");
  for (auto& net : members) {
    text += " (def-net";
    for (auto& m : net) text += " " + m;
    text += ")\n";
  }
  return text + ")\n";
}

// The text is generated outside the timed loop. Each pass builds and destroys its own model, so
// teardown is timed too, while writing to the null device leaves out disk time.
void BM_ReadInstallWrite(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  std::string text = flat_netlist(cells);
  for (auto _ : state) {
    Model m;
    m.out = m.err = std::fopen("/dev/null", "w");
    Class* lib = nullptr;
    read_cell_pcd(m, kNand2, "nand--2.pcd", &lib);
    lib->state = kStatePcd;
    Class* top = m.search_or_make_class(m.atom("top"));
    read_nld(m, text, top);
    top->state = kStateNld;
    Module* root = install(m, top);
    nld_writem(m, root, m.out, false);
    std::fclose(m.out);
  }
  // A rate counter is divided by the measured time, so the cells of all passes are summed first.
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(cells) * state.iterations(), benchmark::Counter::kIsRate);
}
// If the cost grows faster than the netlist, the rate falls from one size to the next.
BENCHMARK(BM_ReadInstallWrite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The tokenizer alone over the same text, in each dialect of the suite's programs.
void BM_Tokenize(benchmark::State& state) {
  // The benchmark argument indexes this array, so its length and the DenseRange below must change
  // together.
  const Dialect* dialects[] = {&kCellfitDialect, &kPolarfixDialect, &kFpganetDialect};
  const Dialect& dialect = *dialects[state.range(0)];
  const std::string text = flat_netlist(1000000);
  long tokens = 0;
  for (auto _ : state) {
    int line = 1;
    Tokenizer tok(text, line, dialect);
    while (tok.next() != kTokEnd) ++tokens;
  }
  state.SetLabel(dialect.program);
  // The count already runs over all passes, unlike the text size below, which has to be multiplied
  // by them.
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tokenize)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velquor::netlist
