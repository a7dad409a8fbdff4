// The test-generation operations, the selection tables, the chains built from gate records,
// and the engine on c17 and a circuit with a redundant fault.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <vector>

#include "test/vectora/fault_search.h"
#include "test/vectora/tests/fixture.h"
#include "test/vectora/tg.h"
#include "tests/support/temp_files.h"

namespace velquor::vectora {
namespace {

using testing::k0;
using testing::k1;
using testing::kU;
using testing::kZ;

// The slots with the selection tables.
struct TgSlots : testing::Slots {
  TgSlots() { make_inpat_and(s); }
};

TEST(TestOperations, MergeCopiesIntoUnknownOnlyAndTurnsZToOne) {
  struct Case {
    uint32_t source, target, want;
  } cases[] = {{k1, kU, k1}, {k0, kU, k0}, {k1, k0, k0}, {k0, k1, k1}, {k0, kZ, k1}};
  for (const Case& c : cases) {
    TgSlots t;
    t.s.v_v[256] = c.source;
    t.s.v_v[257] = c.target;
    t.run({211, 256, 0, 257});
    EXPECT_EQ(t.s.v_v[257], c.want);
  }
  TgSlots t;  // the inverting merge inverts the source in place
  t.s.v_v[256] = k1;
  t.run({211, 256, 1, 257});
  EXPECT_EQ(t.s.v_v[257], k0);
  EXPECT_EQ(t.s.v_v[256], k0);
}

TEST(TestOperations, PseudoRandomWordHasBitZeroSetAndItsInversion) {
  TgSlots t;
  t.run({207, 1, 256, 207, 0, 257});
  const uint32_t w = t.s.v_v[256];
  EXPECT_EQ(w >> 16, w & 0xFFFFu);
  EXPECT_EQ(w & 1u, 1u);
  const uint32_t inv = t.s.v_v[257];
  EXPECT_EQ(inv >> 16, inv & 0xFFFFu);
  EXPECT_EQ(inv & 1u, 0u);
}

TEST(TestOperations, SelectionTablesRowTwo) {
  TgSlots t;
  const TestGen& tg = tg_state(t.s);
  EXPECT_EQ(tg.pat_or[2][0], 0x55555555u);  // patterns 0, 2, 4 ...
  EXPECT_EQ(tg.pat_or[2][1], 0xAAAAAAAAu);
  EXPECT_EQ(tg.pat_and[2][0], 0xAAAAAAAAu);
  EXPECT_EQ(tg.pat_eor2[0], 0x55555555u);
}

TEST(TestOperations, AndJustificationPutsTheControllingValueOnOneInputAPattern) {
  TgSlots t;
  t.s.v_v[256] = k0;  // the required output
  t.run({213, 256, 2, 0, 257, 0, 258});
  // Each pattern: one input 0, the other still unknown.
  EXPECT_EQ(t.s.v_v[257], 0x0000AAAAu);
  EXPECT_EQ(t.s.v_v[258], 0x00005555u);
  EXPECT_EQ(tg_state(t.s).use_gate_num, 1u);
  TgSlots one;
  one.s.v_v[256] = k1;
  one.run({213, 256, 2, 0, 257, 0, 258});
  EXPECT_EQ(one.s.v_v[257], k1);
  EXPECT_EQ(one.s.v_v[258], k1);
}

TEST(TestOperations, AndStageOfKnownOnesStoresOne) {
  TgSlots t;
  t.s.v_v[256] = k1;
  t.s.v_v[257] = k1;
  t.run({224, 2, 0, 256, 256, 0, 257, 257, 0, 258});
  EXPECT_EQ(t.s.v_v[258], k1);
}

TEST(TestOperations, DetectMarksInputObservableWhereOtherInputsSensitise) {
  TgSlots t;
  t.s.v_v[1] = rails(0x00FF, 0x00FF);  // other input: 1 in patterns 0-7, 0 elsewhere
  t.s.v_v[256] = k1;                  // this input
  t.run({203, 1, 256});
  EXPECT_EQ(t.s.v_v[1], rails(0x00FF, 0xFFFF));  // its value where sensitised, u elsewhere
}

TEST(TestGenChains, AndAndExclusiveOrBuildTheirDetectCells) {
  Session s;
  test_support::TempStream messages;
  s.claimfp = s.out = messages;
  Token pin;
  // nand of pins 0 and 1 into pin 2
  cnv_outpin_logic_to_tg_exp(s, &pin, {{true, kCAnd, 1, 2, {{0, 0}, {0, 1}}}});
  const TestGen::Chains& c = tg_state(s).chains.at(&pin);
  ASSERT_TRUE(c.has[kSlotDetect - 2]);
  const std::vector<ProgCell> want = {{190, 1, -1}, {203, 1, 0},  {202, 1, -2}, {201, 1, 0},
                                      {190, 1, 0},  {203, 1, -1}, {202, 1, -2}, {201, 1, -1}};
  const auto& got = c.slot[kSlotDetect - 2];
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].code, want[i].code) << i;
    EXPECT_EQ(got[i].a, want[i].a) << i;
    EXPECT_EQ(got[i].b, want[i].b) << i;
  }
  Token x;
  cnv_outpin_logic_to_tg_exp(s, &x, {{true, kCEor, 0, 2, {{0, 0}, {0, 1}}}});
  const auto& e = tg_state(s).chains.at(&x).slot[kSlotDetect - 2];
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].code, 190);
  EXPECT_EQ(e[3].code, 190);
  // A storage function has no test-generation logic.
  Token r;
  cnv_outpin_logic_to_tg_exp(s, &r, {{true, 173, 0, 2, {{0, 0}, {0, 1}}}});
  EXPECT_FALSE(tg_state(s).chains.at(&r).has[kSlotInpath - 2]);
}

#ifdef VELQUOR_PCD_LIBRARY

struct GenRun {
  Session s;
  test_support::TempStream listing;
  explicit GenRun(const std::string& dir, const std::string& file) {
    EXPECT_TRUE(testing::load_netlist(s, dir, VELQUOR_PCD_LIBRARY, file));
    s.listfp = listing;
  }
  std::string list() { return listing.text(); }
};

TEST(TestGenEngine, C17EveryFaultDetectedAndVerifiedBack) {
  GenRun r(VECTORA_TEST_DATA, "c17.nld");
  c_vectora(r.s);
  const TestGen& tg = tg_state(r.s);
  EXPECT_EQ(tg.fault_total, 50);
  EXPECT_EQ(tg.detected, 50);
  EXPECT_TRUE(tg.generated);
  c_vectora(r.s);  // a second run changes nothing
  EXPECT_EQ(tg.detected, 50);
  c_vectora_rest(r.s);
  EXPECT_NE(r.list().find("rest cnt = 0 \n"), std::string::npos);
}

#ifdef VECTORA_ISCAS_NLD
// A listing stream that interrupts the run when the first report is written.
ssize_t interrupt_on_report(void*, const char* data, std::size_t size) {
  if (std::string(data, size).find("<<< Report") != std::string::npos) std::raise(SIGINT);
  return static_cast<ssize_t>(size);
}

TEST(TestGenEngine, InterruptEndsTheStagesAndStillCompacts) {
  GenRun r(VECTORA_ISCAS_NLD, "c432.nld");
  cookie_io_functions_t io{};
  io.write = interrupt_on_report;
  r.s.listfp = fopencookie(nullptr, "w", io);
  std::setvbuf(r.s.listfp, nullptr, _IONBF, 0);
  c_vectora(r.s);
  TestGen& tg = tg_state(r.s);
  EXPECT_TRUE(tg.generated);
  EXPECT_EQ(tg.stage_no, 4);  // stage 1's first header, the totals, the two compaction stages
  EXPECT_GT(tg.detected, 0);
  EXPECT_LT(tg.detected, tg.fault_total);
  int kept = 0;
  for (std::size_t i = 1; i < tg.next_patt_no; ++i) kept += tg.patterns[i].has_outputs ? 1 : 0;
  EXPECT_GT(kept, 0);
  std::fclose(r.s.listfp);
  r.s.listfp = r.listing;
}
#endif

TEST(TestGenEngine, ObservabilityPassesBackFromARegisterDataInput) {
  // A chain of and gates into a register's data input, the only way most of it is seen: the
  // first batch must see through the chain, not only the register's own input pins.
  const test_support::TempDir dir;
  dir.write("chr.nld",
            "(def-module chr\n"
            "  (def-pin a type input) (def-pin b type input) (def-pin c type input)\n"
            "  (def-pin d type input) (def-pin e type input)\n"
            "  (def-pin m_clock type input) (def-pin s_clock type input)\n"
            "  (def-pin p_reset type input) (def-pin y type output)\n"
            "  (def-comp and--2 g1 g2 g3) (def-comp regr-1 r1)\n"
            "  (def-net a g1.in1) (def-net b g1.in2) (def-net c g2.in2) (def-net d g3.in2)\n"
            "  (def-net e r1.clk_enb) (def-net g1.out g2.in1) (def-net g2.out g3.in1)\n"
            "  (def-net g3.out r1.in) (def-net m_clock r1.m_clock) (def-net s_clock r1.s_clock)\n"
            "  (def-net p_reset r1.p_reset) (def-net r1.out y))\n");
  GenRun r(dir.str(), "chr.nld");
  c_vectora(r.s);
  const std::string text = r.list();
  // Were the net behind the data input not observable, the first batch would see only the
  // register's pins and y: 8 faults.
  EXPECT_EQ(text.find("<<< Report   1 >>>    [ list up point = 30 (36) ]\n"), 0u) << text;
  EXPECT_EQ(tg_state(r.s).detected, 36);
}

// Every fault of a circuit asked of two searches, one of them answering the faults implied by
// a redundant one without a question: the answers and the tests are the same.
TEST(FaultSearch, ImpliedFaultsGetTheAnswersOfTheirOwnQuestions) {
  const test_support::TempDir dir;
  // y = a OR (a AND (NOT (b AND c) XOR f)) OR (d AND e): all of b, c and f's side is redundant,
  // through a chain of single readers; d and e's side is testable.
  dir.write("chain.nld",
            "(def-module chain\n"
            "  (def-pin a type input) (def-pin b type input) (def-pin c type input)\n"
            "  (def-pin d type input) (def-pin e type input) (def-pin f type input)\n"
            "  (def-pin y type output)\n"
            "  (def-comp and--2 g1 g2 g5) (def-comp or--2 g3 g6) (def-comp inv- g4)\n"
            "  (def-comp eor--2 g7)\n"
            "  (def-net a g1.in1 g3.in1) (def-net b g2.in1) (def-net c g2.in2)\n"
            "  (def-net g2.out g4.in) (def-net g4.nout g7.in1) (def-net f g7.in2)\n"
            "  (def-net g7.out g1.in2) (def-net g1.out g3.in2)\n"
            "  (def-net d g5.in1) (def-net e g5.in2) (def-net g3.out g6.in1)\n"
            "  (def-net g5.out g6.in2) (def-net g6.out y))\n");
  // y = (n XOR f) OR (n XOR f) by two gates: either one stuck at 0 is redundant, but an input of
  // one stuck at 0 is not (n = f = 1).
  dir.write("twin.nld",
            "(def-module twin\n"
            "  (def-pin n type input) (def-pin f type input) (def-pin y type output)\n"
            "  (def-comp eor--2 g1 g2) (def-comp or--2 g3)\n"
            "  (def-net n g1.in1 g2.in1) (def-net f g1.in2 g2.in2)\n"
            "  (def-net g1.out g3.in1) (def-net g2.out g3.in2) (def-net g3.out y))\n");
  struct Case {
    std::string dir, file;
    bool fewer;  // fewer questions with the implications (where most faults are redundant)
  };
  std::vector<Case> cases{{dir.str(), "chain.nld", true}, {dir.str(), "twin.nld", false}};
#ifdef VECTORA_ISCAS_NLD
  cases.push_back({VECTORA_ISCAS_NLD, "c432.nld", false});
  // Under the sanitizers every question costs ten times more: one circuit of the suite is
  // enough there to look for memory faults.
#if !defined(__SANITIZE_ADDRESS__)
  cases.push_back({VECTORA_ISCAS_NLD, "c499.nld", false});
#endif
#endif
  for (const Case& c : cases) {
    GenRun r(c.dir, c.file);
    c_vectora(r.s);
    FaultSearch fast(r.s), plain(r.s);
    plain.set_implications(false);
    std::vector<uint8_t> fast_test, plain_test;
    int redundant = 0;
    // Forward and back again, so that proofs come before and after the faults they imply.
    const std::vector<Token*>& list = tg_state(r.s).fault_pins;
    std::vector<const Token*> pins(list.begin(), list.end());
    pins.insert(pins.end(), list.rbegin(), list.rend());
    for (const Token* pin : pins) {
      for (int fault = 0; fault < 2; ++fault) {
        const auto answer = fast.search(pin, fault, 1000, fast_test);
        const std::string where = c.file + " " + display_name(pin) + " stuck at " + std::to_string(fault);
        EXPECT_EQ(answer, plain.search(pin, fault, 1000, plain_test)) << where;
        if (answer == FaultSearch::kTest) {
          EXPECT_EQ(fast_test, plain_test) << where;
        }
        redundant += answer == FaultSearch::kRedundant;
      }
    }
    EXPECT_GT(redundant, 0) << c.file;
    if (c.fewer) {
      EXPECT_LT(fast.questions(), plain.questions()) << c.file;
    }
  }
}

TEST(TestGenEngine, RedundantFaultStaysInTheRestList) {
  // y = a OR (a AND b): nothing on b's side of the and gate can change y, except the
  // faults that turn the and into a one (g1.in1 and g1.out stuck at 1).
  const test_support::TempDir dir;
  dir.write("red.nld",
            "(def-module red\n"
            "  (def-pin a type input) (def-pin b type input)\n"
            "  (def-pin y type output)\n"
            "  (def-comp and--2 g1) (def-comp or--2 g2)\n"
            "  (def-net a g1.in1 g2.in1) (def-net b g1.in2)\n"
            "  (def-net g1.out g2.in2) (def-net g2.out y))\n");
  GenRun r(dir.str(), "red.nld");
  c_vectora(r.s);
  const TestGen& tg = tg_state(r.s);
  EXPECT_LT(tg.detected, tg.fault_total);
  c_vectora_rest(r.s);
  const std::string text = r.list();
  EXPECT_EQ(tg.fault_total - tg.detected, 7);
  EXPECT_EQ(tg.redundant_count, 7);  // every one proven so by the complete search
  EXPECT_NE(text.find("fix_0  fix_1  g1.in2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("fix_0         g1.out\n"), std::string::npos) << text;
  EXPECT_NE(text.find("rest cnt = 7 \n"), std::string::npos) << text;
}

#endif

}  // namespace
}  // namespace velquor::vectora
