// The forward step on generated designs of about 10^3, 10^4 and 10^5 operations: chains of adders
// into terminals, registers loaded through alt statements (a multiplexer on an input), and a
// memory read per unit. Reports steps per second and operation evaluations per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "sim/kernel/sim_kernel.h"
#include "sim/model/install.h"
#include "sim/kernel/tests/sim_designs.h"

namespace {

using namespace velquor;
using namespace kernel::testing;

constexpr int kOpsPerUnit = 14;

// Per unit i: t_i := r_{i-1} + r_i; alt { if sel: r_i := t_i; else: r_i := t_i + 1 };
// o_i := m[r_i]. kOpsPerUnit operations.
model::FACILITY* make_design(const std::string& name, int units) {
  const std::uint32_t m = module(name);
  const std::uint32_t sel = member(kInput, "sel", m, 1);
  const std::uint32_t mem = ram("m", m, 16, 16);
  const std::uint32_t top = block(kPar, 1, m);
  std::uint32_t seq = 0, previous = 0;
  char buf[32];
  for (int i = 0; i < units; ++i) {
    std::snprintf(buf, sizeof buf, "r%06d", i);
    const std::uint32_t r = reg(buf, m, 16, static_cast<std::uint32_t>(i));
    std::snprintf(buf, sizeof buf, "t%06d", i);
    const std::uint32_t t = member(kInternal, buf, m, 16);
    std::snprintf(buf, sizeof buf, "o%06d", i);
    const std::uint32_t o = member(kOutput, buf, m, 16);
    const std::uint32_t src = previous != 0 ? previous : r;
    const std::uint32_t p = block(kPar, ++seq & 0x7FFF, top);
    stmt(kSimple, 1, p, kWrTerm, t, kAdd, kRdReg, src, kRdReg, r);
    const std::uint32_t alt = block(kAlt, 2, p);
    const std::uint32_t c = stmt(kIf, 1, alt, kRdTerm, sel);
    stmt(kSimple, 1, c, kWrReg, r, kRdTerm, t);
    const std::uint32_t e = block(kElse, 2, alt);
    stmt(kSimple, 1, e, kWrReg, r, kAdd, kRdTerm, t, constant(16), 1);
    stmt(kSimple, 3, p, kWrTerm, o, kRdMem, mem, kRdReg, r);
    previous = r;
  }
  return model::fac_from_handle(m);
}

model::FACILITY* installed(int units) {
  static int serial = 0;
  model::value_init();
  model::FACILITY* cls = make_design("bench" + std::to_string(++serial), units);
  model::FACILITY* copy = nullptr;
  model::install_class(cls, nullptr, &copy);
  kernel::sim_installed(copy);
  // The multiplexers select their first input for the whole run.
  model::FACILITY* sel = model::member_named(copy, "sel");
  model::VALUE one(1);
  model::value_set_one(&one);
  kernel::vorn_set(sel, &one);
  kernel::vorn_hold(sel);
  return copy;
}

void BM_ForwardStep(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  model::FACILITY* top = installed(units);
  for (auto _ : state) {
    kernel::sim_refresh();
    kernel::do_event(top);
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["steps_per_second"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
  state.counters["operations_per_second"] =
      benchmark::Counter(steps * units * kOpsPerUnit, benchmark::Counter::kIsRate);
  state.counters["operations"] = units * kOpsPerUnit;
}
// About 10^3, 10^4 and 10^5 operations.
BENCHMARK(BM_ForwardStep)->Arg(1000 / kOpsPerUnit)->Arg(10000 / kOpsPerUnit)->Arg(100000 / kOpsPerUnit)->Unit(benchmark::kMillisecond);

}  // namespace
