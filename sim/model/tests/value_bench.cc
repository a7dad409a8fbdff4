// Operators in the simulation's inner loop, at typical widths, with a reused destination.
#include <benchmark/benchmark.h>

#include <random>

#include "sim/model/value_ops.h"

namespace velquor::model {
namespace {

void fill_random(VALUE* v, std::mt19937& rng, bool unknown) {
  for (int i = 0; i < v->nwords(); ++i) {
    const std::uint32_t d = rng() & 0xFFFFu;
    // The AND of three random words sets each bit with a chance of 1 in 8, so most digits stay
    // known.
    const std::uint32_t x = unknown ? (rng() & rng() & rng() & 0xFFFFu) : 0;
    // The mask clears digits above the width in the last, partly used word.
    v->words()[i] = make_word(x, d) & value_word_mask(v->width, i);
  }
}

// The destination r starts empty and lives outside the loop, so later rounds can reuse what the
// first one set up. The fixed seed gives each run the same operands.
template <typename Op>
void run(benchmark::State& state, Op op, bool unknown) {
  const int width = static_cast<int>(state.range(0));
  std::mt19937 rng(1);
  VALUE a(width), b(width), r;
  fill_random(&a, rng, unknown);
  fill_random(&b, rng, unknown);
  for (auto _ : state) {
    VALUE* out = op(&a, &b, &r);
    benchmark::DoNotOptimize(out);
  }
}

void BM_Add(benchmark::State& s) { run(s, func_add, false); }
void BM_AddUnknown(benchmark::State& s) { run(s, func_add, true); }
void BM_And(benchmark::State& s) { run(s, vorn_and, false); }
void BM_Equal(benchmark::State& s) { run(s, func_eq, false); }
void BM_Concatenate(benchmark::State& s) { run(s, vorn_cat, false); }

void BM_Shift(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  std::mt19937 rng(2);
  VALUE v(width), r;
  fill_random(&v, rng, false);
  // A third of the width keeps the shift inside the value; at width 1 it is 0.
  VALUE* amount = value_make(static_cast<std::uint32_t>(width / 3), nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vorn_sft_ll(amount, &v, &r));
  }
  value_free(amount);
}

void BM_ShiftUnknownAmount(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  std::mt19937 rng(3);
  VALUE v(width), r, amount(32);
  fill_random(&v, rng, false);
  // Every digit unknown makes 2^32 candidate amounts, so this times the bounded path.
  value_set_unknown(&amount);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vorn_sft_rl(&amount, &v, &r));
  }
}

// Written after an arrow, since it begins with a member call on the registered benchmark.
#define WIDTHS Arg(1)->Arg(16)->Arg(32)->Arg(64)->Arg(256)
BENCHMARK(BM_Add)->WIDTHS;
BENCHMARK(BM_AddUnknown)->WIDTHS;
BENCHMARK(BM_And)->WIDTHS;
BENCHMARK(BM_Shift)->WIDTHS;
BENCHMARK(BM_Equal)->WIDTHS;
BENCHMARK(BM_Concatenate)->WIDTHS;
BENCHMARK(BM_ShiftUnknownAmount)->Arg(8)->Arg(64);

}  // namespace
}  // namespace velquor::model
