// The simulation kernel in process: clause decisions of alt- and any-statements over every
// combination of condition values, the interruption of a fwd run, and memory addresses.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "sim/kernel/model_commands.h"
#include "sim/kernel/sim_commands.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/kernel/tests/shell_session.h"
#include "sim/model/install.h"
#include "sim/model/literals.h"
#include "sim/kernel/tests/sim_designs.h"

namespace velquor::kernel {
namespace {

using namespace testing;

void write_const(std::uint32_t seq, std::uint32_t parent, std::uint32_t target, std::uint32_t v) {
  stmt(kSimple, seq, parent, kWrTerm, target, constant(8), v);
}

// rx := x; rya := ya; ryb := yb; rye := ye;
// alt { if c1: x := 1; if c2: x := 2; else x := 3 }
// any { if c1: ya := 1; if c2: yb := 2; else ye := 3 }
void make_choose() {
  const auto m = module("choose");
  const auto c1 = member(kInput, "c1", m, 1), c2 = member(kInput, "c2", m, 1);
  const auto x = member(kOutput, "x", m, 8), ya = member(kOutput, "ya", m, 8),
             yb = member(kOutput, "yb", m, 8), ye = member(kOutput, "ye", m, 8);
  const auto p = block(kPar, 1, m);
  // Readers first: they wait until the selection statements have decided.
  std::uint32_t seq = 0;
  for (const auto& [t, name] : {std::pair{x, "rx"}, std::pair{ya, "rya"}, std::pair{yb, "ryb"},
                               std::pair{ye, "rye"}})
    stmt(kSimple, ++seq, p, kWrTerm, member(kInternal, name, m, 8), kRdTerm, t);
  for (const auto& [code, seq] : {std::pair{kAlt, 5u}, std::pair{kAny, 6u}}) {
    const bool alt = code == kAlt;
    const auto s = block(code, seq, p);
    write_const(1, stmt(kIf, 1, s, kRdTerm, c1), alt ? x : ya, 1);
    write_const(1, stmt(kIf, 2, s, kRdTerm, c2), alt ? x : yb, 2);
    write_const(1, block(kElse, 3, s), alt ? x : ye, 3);
  }
}

class KernelSession : public Session {
 protected:
  void SetUp() override {
    Session::SetUp();
    model_commands_init();
    sim_commands_init();
    TOP_module = nullptr;
    Sim.top = nullptr;
  }
  int cmd(const std::string& line) {
    Tokens t;
    std::istringstream in(line);
    for (std::string w; in >> w;) t.push_back(w);
    const CommandEntry* e = find_command(t[0]);
    Command = e->name;
    return e->handler(t);
  }
  void install(const char* cls) {
    FACILITY* copy = nullptr;
    model::install_class(model::find_class(cls), nullptr, &copy);
    TOP_module = copy;
    sim_installed(copy);
    Environment.position = copy;
    Environment.time = 0;
  }
};

struct ClauseCase {
  const char* c1;
  const char* c2;
  const char* values;  // x ya yb ye
  bool unknown_condition;
};

TEST_F(KernelSession, AltTakesTheFirstTrueClauseAnyTakesEveryTrueClause) {
  make_choose();
  install("choose");
  // A terminal that no writer wrote this step (withdrawn, or written under an unknown
  // condition) prints as undriven.
  const ClauseCase cases[] = {
      {"1", "1", "01 01 02 zz", false},
      {"0", "1", "02 zz 02 zz", false},
      {"0", "0", "03 zz zz 03", false},
      {"1", "0", "01 01 zz zz", false},
      // An unknown first clause starts the second in mode UNKNOWN: its body's writes become
      // unknown; the any-statement's else-clause runs in T[mode][UNKNOWN].
      {"u", "1", "zz zz 02 zz", true},
      {"u", "0", "zz zz zz zz", true},
  };
  for (const ClauseCase& c : cases) {
    SCOPED_TRACE(std::string(c.c1) + "," + c.c2);
    std::rewind(out_);
    std::rewind(err_);
    ASSERT_EQ(ftruncate(fileno(out_), 0), 0);
    ASSERT_EQ(ftruncate(fileno(err_), 0), 0);
    ASSERT_EQ(cmd(std::string("set c1 ") + c.c1), 0);
    ASSERT_EQ(cmd(std::string("set c2 ") + c.c2), 0);
    cmd("print %X_%X_%X_%X x ya yb ye");
    std::fflush(err_);
    std::fflush(out_);
    std::string got = read(out_);
    std::replace(got.begin(), got.end(), '_', ' ');
    EXPECT_EQ(got, c.values) << read(err_);
    std::fflush(err_);
    EXPECT_EQ(read(err_).find(":F21:") != std::string::npos, c.unknown_condition) << read(err_);
  }
}

TEST_F(KernelSession, InterruptEndsTheRunAfterTheCurrentStep) {
  model::testing::make_counter("counter_int");
  install("counter_int");
  cmd("stop +200000000");
  std::thread killer([] {
    while (Sim.running == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(getpid(), SIGINT);
  });
  const int status = cmd("fwd +100000000");
  killer.join();
  std::fflush(err_);
  const std::string err = read(err_);
  EXPECT_NE(err.find("Stopped by interruption."), std::string::npos) << err;
  EXPECT_EQ(err.find("Simulation Stopped."), std::string::npos);
  EXPECT_LE(status, 200);
  const std::uint32_t stopped = Environment.time;
  EXPECT_GT(stopped, 0u);
  EXPECT_LT(stopped, 100000000u);
  // Every step that ran was committed: the register counted each one.
  cmd("print %D r");
  std::fflush(out_);
  EXPECT_EQ(read(out_), std::to_string(stopped % 256));
  EXPECT_EQ(Sim.running, 0);
}

// Assignments that the compiled sequences run whole, and ones they hand back to the walk: a
// read of a wire not yet written (its writer comes later), an undriven input, a loop whose
// wires turn pseudo, a sum wider than its operands and a write into a forced wire.
void make_flatmix() {
  const auto m = module("flatmix");
  const auto a = member(kInput, "a", m, 8), b = member(kInput, "b", m, 8);
  const auto r = reg("r", m, 8, 5);
  const auto c = member(kInput, "c", m, 40);
  std::uint32_t w[12];
  for (int i = 1; i < 12; ++i)
    w[i] = member(kInternal, "w" + std::to_string(i), m, i == 8 ? 16 : i == 9 || i == 10 ? 40 : 8);
  const auto p = block(kPar, 1, m);
  constexpr std::uint32_t kOr = 0xD2020000, kXor = 0xD2030000, kSub = 0xD2050000,
                         kNot = 0xD1020000;
  std::uint32_t seq = 0;
  simple(++seq, p, kWrTerm, w[1], kAdd, kRdTerm, w[2], kRdReg, r);
  simple(++seq, p, kWrTerm, w[2], kXor, kRdTerm, a, kRdReg, r);
  simple(++seq, p, kWrTerm, w[3], kSub, kRdTerm, w[2], kRdTerm, b);
  simple(++seq, p, kWrTerm, w[4], kAnd, kRdTerm, w[3], kRdTerm, w[5]);
  simple(++seq, p, kWrTerm, w[5], kOr, kRdTerm, w[4], kRdTerm, a);
  simple(++seq, p, kWrTerm, w[6], kSub, kAdd, kRdTerm, a, constant(8), 7, kRdTerm, w[1]);
  simple(++seq, p, kWrTerm, w[7], kOr, kRdTerm, w[6], kRdTerm, w[2]);
  simple(++seq, p, kWrTerm, w[8], kAdd, kRdTerm, w[6], kRdTerm, w[7]);
  simple(++seq, p, kWrTerm, w[9], kAdd, kRdTerm, c, kRdTerm, c);
  simple(++seq, p, kWrTerm, w[10], kSub, kRdTerm, c, kRdTerm, w[9]);
  simple(++seq, p, kWrTerm, w[11], kAdd, kNot, kRdTerm, w[2], kRdTerm, a);
  simple(++seq, p, kWrReg, r, kRdTerm, w[8]);
}

TEST_F(KernelSession, CompiledAssignmentsGiveWhatTheWalkGives) {
  make_flatmix();
  const char* const kSteps[] = {
      "set a B11",       "hold a",     "set c B1111000000000000000000000000000011111111", "hold c",  "fwd +2",
      "set b B11111010", "hold b",     "fwd +3",            "set a B1uu0", "hold a",
      "fwd +1",          "set a B11001000", "hold a",       "fwd +2",      "set w7 B1001",
      "hold w7",         "fwd +2",     "release w7",        "set b B10u1", "hold b",
      "fwd +2",
  };
  std::string runs[2];
  for (const bool flat : {false, true}) {
    flat_enable(flat);
    install("flatmix");
    cmd("stop +1000");
    std::string& log = runs[flat ? 1 : 0];
    for (const char* step : kSteps) {
      std::rewind(out_);
      std::rewind(err_);
      ASSERT_EQ(ftruncate(fileno(out_), 0), 0);
      ASSERT_EQ(ftruncate(fileno(err_), 0), 0);
      const int status = cmd(step);
      cmd("print %B_%B_%B_%B_%B_%B_%B_%B_%B_%B_%B_%B w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 r");
      std::fflush(err_);
      std::fflush(out_);
      log += std::string(step) + " -> " + std::to_string(status) + "\n" + read(out_) + "\n" +
             read(err_);
    }
  }
  flat_enable(true);
  EXPECT_EQ(runs[1], runs[0]);
  // The loop's wires go through the loop analysis at every step.
  EXPECT_NE(runs[1].find(":F11:"), std::string::npos) << runs[1];
}

TEST(MakeAddress, KnownWordsBelowTheLengthOnly) {
  model::value_init();
  FACILITY m;
  m.length = 70000;
  struct Case {
    const char* bits;
    std::int64_t address;
  } cases[] = {{"X%16%0003", 3},   {"X%32%00010001", 65537}, {"X%32%00020000", -1},
               {"B%4%1u01", -1},   {"X%32%0001000u", -1},     {"X%8%ff", 255},
               {"X%40%ff00000005", -1}, {"X%40%0000000005", 5}, {"X%40%u000000005", -1}};
  for (const Case& c : cases) {
    model::VALUE* v = model::get_bits(c.bits);
    ASSERT_NE(v, nullptr) << c.bits;
    EXPECT_EQ(make_address(v, &m), c.address) << c.bits;
    model::value_free(v);
  }
}

}  // namespace
}  // namespace velquor::kernel
