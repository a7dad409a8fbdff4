// Whole runs of fpganet over a generated chain of flip-flops: reading, loading and writing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "netlist/fpganet/fpganet.h"

namespace {

namespace fs = std::filesystem;

// A top module of `count` flip-flops in a chain, each clocked by m_clock.
fs::path make_design(int count) {
  // The process id keeps concurrent runs apart; runs inside one process reuse the name, and
  // BM_Convert removes the directory at its end.
  const fs::path dir = fs::temp_directory_path() / ("fpganet-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "cells");
  std::ofstream(dir / "cells" / "dff.pcd")
      << "(def-module dff area 1\n  (def-pin A type input)\n  (def-pin C type input)\n"
         "  (def-pin Y type output)\n  (def-special xnf-clas PRIMITIVE))\n";
  std::ofstream top(dir / "top.nld");
  top << "(def-module top\n  (def-pin a type input)\n  (def-pin y type output)\n"
         "  (def-pin m_clock type input)\n";
  for (int i = 0; i < count; ++i) top << "  (def-comp dff u" << i << ")\n";
  top << "  (def-net a u0.A)\n";
  // A chain of n needs n - 1 inner nets: for 3 flip-flops, u0.Y to u1.A and u1.Y to u2.A, with a
  // feeding u0.A and u2.Y feeding y. The count must be at least 1, since the last net names
  // u(count - 1).
  for (int i = 0; i + 1 < count; ++i) top << "  (def-net u" << i << ".Y u" << i + 1 << ".A)\n";
  top << "  (def-net u" << count - 1 << ".Y y)\n  (def-net m_clock";
  for (int i = 0; i < count; ++i) top << " u" << i << ".C";
  top << ")\n)\n";
  return dir;
}

void BM_Convert(benchmark::State& state) {
  const fs::path dir = make_design(static_cast<int>(state.range(0)));
  const std::string top = (dir / "top.nld").string();
  const std::string cells = (dir / "cells").string();
  const std::string out = (dir / "top.xnf").string();
  const std::string xrf = (dir / "top.xrf").string();
  // The pointers refer to the strings above, which must outlive the loop, and the 7 passed below
  // must match the number of entries.
  const char* argv[] = {"fpganet", "-o", out.c_str(), "-x", xrf.c_str(), top.c_str(),
                        cells.c_str()};
  std::FILE* null = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    if (velquor::fpganet::run_fpganet(7, argv, null, null, nullptr) != 0) {
      state.SkipWithError("fpganet failed");
      break;
    }
  }
  std::fclose(null);
  // Items are flip-flops, so the reported rate can be compared between the two sizes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  fs::remove_all(dir);
}
BENCHMARK(BM_Convert)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
