// The optimizer's no-prime road on generated blocks of 100 to 5000 product terms: time per
// block, with the gates, fan-ins and depth of the result as counters.
#include <benchmark/benchmark.h>

#include "prolog/memory.h"
#include "synth/multilevel/bench/block_generator.h"
#include "synth/multilevel/driver.h"
#include "synth/multilevel/stat.h"

namespace velquor::multilevel {
namespace {

void BM_NoPrimeRoad(benchmark::State& state) {
  static const bool engine = prolog::init_mem(3, 1) == 0;  // the driver reads atoms of the engine
  if (!engine) state.SkipWithError("no engine memory");
  const int ands = static_cast<int>(state.range(0));
  Network& n = net();
  int gates = 0, fins = 0, depth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::generate_block(n, 24 + ands / 50, ands, 8 + ands / 100, 1);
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
BENCHMARK(BM_NoPrimeRoad)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velquor::multilevel
