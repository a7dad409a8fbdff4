#include <gtest/gtest.h>

#include <array>
#include <random>

#include "test/vectora/tests/fixture.h"

namespace velquor::vectora {
namespace {

bool load(Session& s, const std::string& file) {
  return testing::load_netlist(s, VECTORA_TEST_DATA, VELQUOR_PCD_LIBRARY, file);
}

// c17 evaluated gate by gate from its published structure, one pattern at a time.
std::array<int, 2> c17_reference(int n1, int n2, int n3, int n6, int n7) {
  auto nand = [](int a, int b) { return 1 - (a & b); };
  const int g10 = nand(n1, n3), g11 = nand(n3, n6);
  const int g16 = nand(n2, g11), g19 = nand(g11, n7);
  return {nand(g10, g16), nand(g16, g19)};
}

// Sixteen patterns of a 0/1 column as a two-rail word.
uint32_t word_of(const std::array<int, 16>& bits) {
  uint32_t w = 0;
  for (int i = 0; i < 16; ++i) {
    if (bits[static_cast<std::size_t>(i)]) w |= 0x10001u << i;
  }
  return w;
}

TEST(Simulate, C17MatchesItsTruthTableOverAllThirtyTwoInputs) {
  Session s;
  ASSERT_TRUE(load(s, "c17.nld"));
  const char* inputs[] = {"N1", "N2", "N3", "N6", "N7"};
  for (int half = 0; half < 2; ++half) {
    std::array<std::array<int, 16>, 5> columns{};
    for (int p = 0; p < 16; ++p) {
      const int combo = half * 16 + p;
      for (int k = 0; k < 5; ++k) columns[static_cast<std::size_t>(k)][static_cast<std::size_t>(p)] = (combo >> k) & 1;
    }
    for (int k = 0; k < 5; ++k) {
      Token* pin = find_module_pin(s, inputs[k]);
      ASSERT_NE(pin, nullptr) << inputs[k];
      set_bind_data(s, pin, word_of(columns[static_cast<std::size_t>(k)]));
    }
    const uint32_t n22 = get_ulong_val(s, find_module_pin(s, "N22"));
    const uint32_t n23 = get_ulong_val(s, find_module_pin(s, "N23"));
    for (int p = 0; p < 16; ++p) {
      const int combo = half * 16 + p;
      const auto want = c17_reference(combo & 1, (combo >> 1) & 1, (combo >> 2) & 1,
                                      (combo >> 3) & 1, (combo >> 4) & 1);
      EXPECT_EQ(pattern_char(n22, p), want[0] ? '1' : '0') << "pattern " << combo;
      EXPECT_EQ(pattern_char(n23, p), want[1] ? '1' : '0') << "pattern " << combo;
    }
  }
}

TEST(Simulate, UnknownInputsGiveUnknownOnlyWhereTheyMatter) {
  Session s;
  ASSERT_TRUE(load(s, "c17.nld"));
  // N3 = 0 forces g10 and g11 to 1; with N2 and N7 unknown, g16 and g19 are unknown.
  set_bind_data(s, find_module_pin(s, "N3"), kAllZero);
  set_bind_data(s, find_module_pin(s, "N1"), kAllOne);
  set_bind_data(s, find_module_pin(s, "N6"), kAllOne);
  // N2 = 0 makes g16 = 1, so N22 = nand(1, 1) = 0 whatever N7 is.
  set_bind_data(s, find_module_pin(s, "N2"), kAllZero);
  EXPECT_EQ(get_ulong_val(s, find_module_pin(s, "N22")), kAllZero);
  EXPECT_EQ(get_ulong_val(s, find_module_pin(s, "N23")), kAllUnknown);
}

TEST(Simulate, C17LevelsRunFromInputsToOutputs) {
  Session s;
  ASSERT_TRUE(load(s, "c17.nld"));
  // Three gate levels plus the register level; the input nets have the highest order.
  EXPECT_EQ(s.net_order_level, 5);
  EXPECT_EQ(find_module_pin(s, "N22")->net->order, 1);
  EXPECT_EQ(find_module_pin(s, "N1")->net->order, 3);
  EXPECT_EQ(find_module_pin(s, "N3")->net->order, 4);
  EXPECT_EQ(s.inp_pin_count, 5);
  EXPECT_EQ(s.out_pin_count, 2);
}

// Instance pin `pin` of instance `inst` of the current module.
Token* instance_pin(Session& s, const char* inst, const char* pin) {
  Token* i = s.find(static_cast<uint32_t>(s.now_mod->scope), s.intern(inst), -1);
  return i ? s.find(static_cast<uint32_t>(i->scope), s.intern(pin), -1) : nullptr;
}

TEST(Simulate, AFaultOnAGateInputReachesThatGateOnlyAndOnItsDriverEveryReader) {
  Session s;
  ASSERT_TRUE(load(s, "c17.nld"));
  for (const char* in : {"N1", "N2", "N3", "N6", "N7"}) set_bind_data(s, find_module_pin(s, in), kAllOne);
  Token* g19 = instance_pin(s, "g19", "nout");
  Token* n23 = find_module_pin(s, "N23");
  ASSERT_NE(g19, nullptr);
  // Good machine: g11 = 0, so g16 = g19 = 1 and N23 = 0.
  EXPECT_EQ(get_ulong_val(s, n23), kAllZero);
  const std::vector<Bind> good = {{kAllZero, n23}};

  Token* branch = instance_pin(s, "g16", "in2");
  set_fix_data(s, branch, kAllOne);
  EXPECT_EQ(get_ulong_val(s, n23), kAllOne);
  EXPECT_EQ(get_ulong_val(s, g19), kAllOne);  // the other reader of g11 is untouched
  EXPECT_EQ(cmp_ne_bind_data(s, good), 0xFFFF);
  reset_fix_data(s, branch);
  EXPECT_EQ(get_ulong_val(s, n23), kAllZero);

  Token* stem = instance_pin(s, "g11", "nout");
  set_fix_data(s, stem, kAllOne);
  EXPECT_EQ(get_ulong_val(s, g19), kAllZero);  // every reader sees the stuck net
  EXPECT_EQ(get_ulong_val(s, n23), kAllOne);
  reset_fix_data(s, stem);
  EXPECT_EQ(get_ulong_val(s, n23), kAllZero);
  EXPECT_EQ(cmp_ne_bind_data(s, good), 0);
}

TEST(Simulate, DetectabilityIsTheGoodValueWhereThePinIsObservable) {
  Session s;
  ASSERT_TRUE(load(s, "c17.nld"));
  for (const char* in : {"N1", "N2", "N3", "N6", "N7"}) set_bind_data(s, find_module_pin(s, in), kAllOne);
  Token* n23 = find_module_pin(s, "N23");
  get_ulong_val(s, n23);
  clear_all_p_val(s);
  s.p_p[n23->value] = 0x0000FF00u;  // observable (known) in patterns 0-7, u in 8-15
  EXPECT_EQ(cal_pis_path_detect_val(s, n23), 0x0000FF00u);  // '0' there, 'u' elsewhere
}

// The register cells of the suite's library, read from their storage forms: each companion
// ("<output>-iN") holds the state the register takes, computed here from the cells' documented
// behaviour (clocks and p_reset active low), one column of sixteen patterns per input.
TEST(Simulate, LibraryRegistersTakeTheirNextState) {
  Session s;
  ASSERT_TRUE(load(s, "registers.nld"));
  auto set = [&](const char* pin, uint32_t w) {
    Token* t = find_module_pin(s, pin);
    ASSERT_NE(t, nullptr) << pin;
    set_bind_data(s, t, w);
  };
  auto state = [&](const char* inst, const char* pin, uint32_t w) {
    Token* t = instance_pin(s, inst, pin);
    ASSERT_NE(t, nullptr) << inst << "." << pin;
    set_bind_data(s, t, w);
  };
  auto next = [&](const char* inst, const char* pin) {
    Token* t = instance_pin(s, inst, (std::string(pin) + "-iN").c_str());
    EXPECT_NE(t, nullptr) << inst << "." << pin;
    return t ? get_ulong_val(s, t) : 0u;
  };
  // Pattern p: bit 0 p_reset, bit 1 the enable or set, bit 2 the data or reset, bit 3 the
  // register's own output.
  auto column = [](int bit) {
    std::array<int, 16> c{};
    for (int p = 0; p < 16; ++p) c[static_cast<std::size_t>(p)] = (p >> bit) & 1;
    return word_of(c);
  };
  set("m_clock", kAllZero);
  set("s_clock", kAllOne);
  set("scan_clock", kAllOne);
  set("scan_enb", kAllZero);
  set("si", kAllOne);
  set("p_reset", column(0));
  set("enb", column(1));
  set("set", column(1));
  set("d", column(2));
  set("reset", column(2));
  for (const char* r : {"r1", "r2", "r3", "r4"}) state(r, "out", column(3));
  const uint32_t r1 = next("r1", "out"), r1n = next("r1", "nout"), r2 = next("r2", "out");
  const uint32_t r3 = next("r3", "out"), r4 = next("r4", "out");
  for (int p = 0; p < 16; ++p) {
    const int p_reset = p & 1, a = (p >> 1) & 1, b = (p >> 2) & 1, out = (p >> 3) & 1;
    const int held = a ? b : out;  // clk_enb, in
    const int sr = a ? 1 : (b ? 0 : out);  // set, reset
    EXPECT_EQ(pattern_char(r1, p), (p_reset && held) ? '1' : '0') << "reg-1, pattern " << p;
    EXPECT_EQ(pattern_char(r1n, p), (p_reset && held) ? '0' : '1') << "reg-1 nout, " << p;
    EXPECT_EQ(pattern_char(r2, p), (!p_reset || held) ? '1' : '0') << "regs-1, pattern " << p;
    EXPECT_EQ(pattern_char(r3, p), (p_reset && sr) ? '1' : '0') << "reg---1, pattern " << p;
    EXPECT_EQ(pattern_char(r4, p), (p_reset && held) ? '1' : '0') << "sreg-1, pattern " << p;
  }
  // In scan mode the scan register takes scan_in.
  set("scan_enb", kAllOne);
  EXPECT_EQ(next("r4", "out") & 0xAAAAAAAAu, kAllOne & 0xAAAAAAAAu);  // p_reset 1
  // With the clock and p_reset inactive every register keeps what it took.
  set("scan_enb", kAllZero);
  set("m_clock", kAllOne);
  set("p_reset", kAllOne);
  const uint32_t kept = next("r4", "out");
  set("d", column(1));
  set("reset", column(3));
  EXPECT_EQ(next("r1", "out"), r1);
  EXPECT_EQ(next("r3", "out"), r3);
  EXPECT_EQ(next("r4", "out"), kept);
}

TEST(Simulate, AFatalReaderErrorEndsOnlyTheCommandInATerminalSession) {
  Session s;
  s.recover_fatal = true;
  bool installed = true;
  EXPECT_FALSE(guarded(s, [&] { installed = load(s, "twice.nld"); }));
  EXPECT_TRUE(s.failed);
  EXPECT_FALSE(s.nld_install);
}

}  // namespace
}  // namespace velquor::vectora
