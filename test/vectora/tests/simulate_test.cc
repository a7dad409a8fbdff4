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
