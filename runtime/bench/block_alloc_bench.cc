#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/block_alloc.h"

namespace velquor::runtime {
namespace {

// A churn of small records, as a simulation step allocates and frees its values.
void BM_MemAllocFreeSmall(benchmark::State& state) {
  mem_init();
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::vector<void*> live(1024);
  for (auto& p : live) p = mem_alloc(size);
  std::size_t i = 0;
  for (auto _ : state) {
    mem_free(live[i], size);
    live[i] = mem_alloc(size);
    benchmark::DoNotOptimize(live[i]);
    i = (i + 1) & 1023;
  }
  for (auto* p : live) mem_free(p, size);
}
BENCHMARK(BM_MemAllocFreeSmall)->Arg(16)->Arg(48)->Arg(512);

// Requests that split the largest free class.
void BM_MemAllocSplit(benchmark::State& state) {
  mem_init();
  for (auto _ : state) {
    void* big = mem_alloc(512);
    mem_free(big, 512);
    void* a = mem_alloc(16);
    benchmark::DoNotOptimize(a);
    mem_free(a, 16);
  }
}
BENCHMARK(BM_MemAllocSplit);

void BM_MemAllocLarge(benchmark::State& state) {
  mem_init();
  for (auto _ : state) {
    void* p = mem_alloc(2000);
    benchmark::DoNotOptimize(p);
    mem_free(p, 2000);
  }
}
BENCHMARK(BM_MemAllocLarge);

}  // namespace
}  // namespace velquor::runtime
