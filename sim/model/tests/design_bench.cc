// Install and vornload of a generated design of 10^5 operations, and name lookup in it.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "sim/model/classes.h"
#include "sim/model/install.h"
#include "sim/model/model_file.h"
#include "sim/model/tests/design_testing.h"

namespace velquor::model {
namespace {

constexpr int kStatements = 25000;  // four operations each

// Built on the first call and then shared by the three benchmarks, so the build stays outside
// their timed loops. value_init() runs before the design is made.
FACILITY* chain() {
  static FACILITY* c = [] {
    value_init();
    return testing::make_chain("chain", kStatements);
  }();
  return c;
}

// The class is written to the temporary file once. Each call rewinds, so every load starts again
// at the header.
std::FILE* chain_file() {
  static std::FILE* f = [] {
    std::FILE* out = std::tmpfile();
    model_write_header(out, ModelRelease::R1_1);
    model_write_class(out, chain());
    return out;
  }();
  std::rewind(f);
  return f;
}

FACILITY* Top = nullptr;

void BM_Install(benchmark::State& state) {
  FACILITY* c = chain();
  set_top_slot(&Top);
  for (auto _ : state) {
    FACILITY* copy = nullptr;
    install_class(c, nullptr, &copy);
    benchmark::DoNotOptimize(copy);
  }
  // 4 * 25000 = 100000 operations in the design that each iteration installs.
  state.counters["operations"] = 4.0 * kStatements;
}
BENCHMARK(BM_Install)->Unit(benchmark::kMillisecond);

void BM_Vornload(benchmark::State& state) {
  chain();
  for (auto _ : state) {
    std::FILE* f = chain_file();
    const int status = model_load(f, "chain.vsv");  // D01 after the first load: same reading work
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_Vornload)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
  FACILITY* c = chain();
  // Names run from r00000 to r24999, so this one lies about two thirds of the way along the chain.
  for (auto _ : state) benchmark::DoNotOptimize(member_named(c, "r17321"));
}
BENCHMARK(BM_Lookup);

}  // namespace
}  // namespace velquor::model
