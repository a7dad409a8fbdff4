// Good-machine simulation of the largest converted ISCAS-85 circuit with random patterns:
// gate-pattern evaluations per second (every gate evaluated for sixteen patterns per pass).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "test/vectora/tests/fixture.h"

namespace velquor::vectora {
namespace {

// Loads a circuit once, outside the timed loop, then simulates it with new random inputs in each
// iteration. The rate counts sixteen patterns for each gate and pass, and the time includes
// setting the input pins.
void BM_GoodMachineSimulation(benchmark::State& state, const char* circuit) {
  Session s;
  if (!testing::load_netlist(s, VECTORA_ISCAS_NLD, VELQUOR_PCD_LIBRARY, std::string(circuit) + ".nld")) {
    state.SkipWithError("the converted circuit could not be read");
    return;
  }
  std::vector<Token*> inputs;
  int64_t gates = 0;
  for (Token* m : s.now_mod->members) {
    if (m->kind == kModulePin && m->type && m->type->kind == kInputType) inputs.push_back(m);
    // Counts the instances of each cell type, not the types.
    if (is_cell_type(m->kind)) gates += static_cast<int64_t>(m->instances.size());
  }
  // The fixed seed gives every run the same sequence of patterns.
  std::mt19937 random(1);
  for (auto _ : state) {
    for (Token* pin : inputs) {
      // One bit for each of the sixteen patterns, which is the factor in the rate below.
      const uint32_t bits = random() & 0xFFFFu;
      set_bind_data(s, pin, rails(bits, bits));
    }
    func_simulation(s);
    benchmark::DoNotOptimize(s.v_v.data());
  }
  state.counters["gates"] = static_cast<double>(gates);
  state.counters["gate_pattern_evals_per_second"] = benchmark::Counter(
      static_cast<double>(gates * 16 * state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_GoodMachineSimulation, c880, "c880");
BENCHMARK_CAPTURE(BM_GoodMachineSimulation, c432, "c432");

}  // namespace
}  // namespace velquor::vectora
