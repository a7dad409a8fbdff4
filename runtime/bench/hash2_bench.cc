#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/block_alloc.h"
#include "runtime/hash2.h"

namespace velquor::runtime {
namespace {

constexpr std::size_t kKeys = 100000;

// 10^5 string keys: the table grows to its last level and then chains. Argument 0: short
// names ("n12345"), whose six hashed characters differ; 1: hierarchical names that differ only
// in the middle, where the string hash collides and every lookup scans a full overflow area.
void BM_Hash2LookupStrings(benchmark::State& state) {
  mem_init();
  std::vector<std::string> keys;
  keys.reserve(kKeys);
  for (std::size_t i = 0; i < kKeys; ++i) {
    std::string key = state.range(0) == 0 ? "n" : "top/core/u";
    key += std::to_string(i);
    if (state.range(0) != 0) key += "/q";
    keys.push_back(std::move(key));
  }
  hash2_table* t = hash_init2(hash_string2, hash_strcmp2, 0);
  for (std::size_t i = 0; i < kKeys; ++i) hash_cat2(t, hash2_word_of(keys[i].c_str()), i + 1);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hash_get2(t, hash2_word_of(keys[i].c_str()), 0));
    i = (i + 7919) % kKeys;
  }
  state.counters["tables"] = static_cast<double>(hash_inq_hashsize2(t)) / 255.0;
  hash_clear2(t);
}
BENCHMARK(BM_Hash2LookupStrings)->Arg(0)->Arg(1);

// 10^5 word keys (process ids, pins), hits and misses.
void BM_Hash2LookupWords(benchmark::State& state) {
  mem_init();
  hash2_table* t = hash_init2(nullptr, nullptr, hash2_noentry_minus1);
  for (hash2_word k = 0; k < kKeys; ++k) hash_cat2(t, k * 16 + 0x10000, k);
  hash2_word k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hash_get2(t, k * 8 + 0x10000, hash2_noentry_minus1));
    k = (k + 7919) % (2 * kKeys);
  }
  hash_clear2(t);
}
BENCHMARK(BM_Hash2LookupWords);

void BM_Hash2Build(benchmark::State& state) {
  mem_init();
  for (auto _ : state) {
    hash2_table* t = hash_init2(nullptr, nullptr, hash2_noentry_minus1);
    for (hash2_word k = 0; k < kKeys; ++k) hash_cat2(t, k * 16 + 0x10000, k);
    hash_clear2(t);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kKeys));
}
BENCHMARK(BM_Hash2Build)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velquor::runtime
