// The optimizer's no-prime road on generated blocks of 100 to 5000 product terms, and on blocks
// of 5000 in several shapes: time per block, with the gates, fan-ins and depth of the result as
// counters.
#include <benchmark/benchmark.h>

#include "prolog/memory.h"
#include "synth/multilevel/bench/block_generator.h"
#include "synth/multilevel/driver.h"
#include "synth/multilevel/stat.h"

namespace velquor::multilevel {
namespace {

// A block of `ands` product terms over `inputs` inputs into `outputs` sums.
void run_block(benchmark::State& state, int ands, int inputs, int outputs) {
  static const bool engine = prolog::init_mem(3, 1) == 0;  // the driver reads atoms of the engine
  if (!engine) state.SkipWithError("no engine memory");
  Network& n = net();
  int gates = 0, fins = 0, depth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::generate_block(n, inputs, ands, outputs, 1);
    state.ResumeTiming();
    {
      bench::Quiet quiet;
      optimize(n, kNoPrime);
    }
    state.PauseTiming();
    gates = fins = 0;
    for (const Gate* g = n.gate_root; g; g = g->next)
      if (g->kind != kResult) {
        ++gates;
        fins += fin_count(g);
      }
    depth = multi_level_depth(n);
    state.ResumeTiming();
  }
  state.counters["gates"] = gates;
  state.counters["fins"] = fins;
  state.counters["depth"] = depth;
}
void BM_NoPrimeRoad(benchmark::State& state) {
  const int ands = static_cast<int>(state.range(0));
  run_block(state, ands, 24 + ands / 50, 8 + ands / 100);
}
BENCHMARK(BM_NoPrimeRoad)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Blocks of 5000 product terms in other shapes: (inputs, outputs) from few inputs and one sum,
// where the terms repeat and share much, to many inputs and many sums.
void BM_NoPrimeRoadShapes(benchmark::State& state) {
  run_block(state, 5000, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_NoPrimeRoadShapes)
    ->Args({12, 8})
    ->Args({24, 1})
    ->Args({60, 50})
    ->Args({124, 1})
    ->Args({124, 300})
    ->Args({500, 58})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velquor::multilevel
