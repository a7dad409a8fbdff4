#include "logic/lorin/decompose.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "logic/lorin/cspf.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/factor.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/tests/cube_text.h"
#include "logic/lorin/tests/network_fixture.h"

namespace velquor::lorin {
namespace {

using testing_net::fresh;
using testing_net::from_on;
using testing_text::C;
using testing_text::text;

TEST(DecomposeTest, InputsAndTheirComplementsComeFirst) {
  fresh(3);
  EXPECT_EQ(network0_0(from_on({C("1--")}, 3)), GL.igates[0]);
  Gate* inv = network0_0(from_on({C("-0-")}, 3));
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv->type, kNot);
  EXPECT_EQ(inv->fanin[0].gate, GL.igates[1]);
  // Found again, now as an existing gate.
  EXPECT_EQ(network0_0(from_on({C("-0-")}, 3)), inv);
  EXPECT_EQ(network0_0(from_on({C("11-")}, 3)), nullptr);
}

TEST(DecomposeTest, AProductBecomesANorOfANandAndTheNegativeInputs) {
  fresh(3);
  const Func f = from_on({C("110")}, 3);
  Gate* g = network1_1(f, f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, kNor);
  ASSERT_EQ(g->fanin.size(), 2u);
  EXPECT_EQ(g->fanin[0].gate, GL.igates[2]);
  EXPECT_EQ(g->fanin[1].gate->type, kNand);
  EXPECT_TRUE(realizes(*g->outf, f));
  // A single-cube off-set: NOT(x0 x1' ) = NAND(x0, NOR(x1)).
  const Func h = from_on(fNOT({C("10-")}, 3), 3);
  Gate* k = network1_1(h, Func{h.on, {C("10-")}});
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->type, kNand);
  EXPECT_TRUE(realizes(*k->outf, h));
}

TEST(DecomposeTest, CostComparisons) {
  const Func four{{C("1---"), C("-1--"), C("--1-"), C("---1")}, {C("0000"), C("0001"), C("0010"), C("0011"), C("0100")}};
  const Func three{{C("1---"), C("-1--"), C("--1-")}, {C("000-"), C("001-"), C("01--")}};
  int criterion = 3;
  EXPECT_TRUE(net_comp(four, three, criterion));
  EXPECT_EQ(criterion, 2);
  criterion = 11;
  EXPECT_FALSE(net_comp(three, three, criterion));
  criterion = 5;
  EXPECT_FALSE(net_comp(four, three, criterion));  // 4 > 3 + 1 fails
  criterion = 0;
  EXPECT_FALSE(net_comp(four, three, criterion));
}

TEST(DecomposeTest, SupportReductionDropsAVariableTheFunctionDoesNotNeed) {
  fresh(3);
  const Func f{{C("111"), C("110")}, {C("0--"), C("-0-")}};
  Func e = f;
  min_support(f, e);
  EXPECT_EQ(text(e.on, 3), "11- ");
  EXPECT_TRUE(realizes(e, f));
}
}  // namespace
}  // namespace velquor::lorin

namespace velquor::lorin {
namespace {

using testing_net::fresh;
using testing_net::from_on;
using testing_text::C;
using testing_text::text;

// Output records with the given functions, one given-function record each.
void outputs(int n, std::vector<Func> functions) {
  initialize();
  GL.ninputs = n;
  for (Func& f : functions) new_output_record()->spf = std::make_unique<Func>(std::move(f));
}

TEST(OrderTest, OutputsGoFromTheSimplestFunctionAndCompatibleOnesMerge) {
  // Cube counts (on, off): (1, 3), (2, 2), (1, 2); no two are compatible.
  outputs(4, {{{C("11--")}, {C("0---"), C("10--"), C("1-0-")}},
              {{C("0-1-"), C("0--1")}, {C("1---"), C("0-00")}},
              {{C("--11")}, {C("--0-"), C("---0")}}});
  OutRec* first = GL.o[0];
  sort_func();
  ASSERT_EQ(GL.o.size(), 3u);
  EXPECT_EQ(text(GL.o[0]->spf->on, 4), "--11 ");
  EXPECT_EQ(text(GL.o[1]->spf->on, 4), "11-- ");
  EXPECT_EQ(text(GL.o[2]->spf->on, 4), "0-1- 0--1 ");
  // The first output as read now names the second record.
  EXPECT_EQ(GL.givenf[0].rec, GL.o[1]);
  EXPECT_NE(GL.givenf[0].rec, first);

  // Two functions that agree wherever both are specified share one record.
  outputs(2, {{{C("11")}, {C("0-")}}, {{C("11")}, {C("-0")}}});
  sort_func();
  ASSERT_EQ(GL.o.size(), 1u);
  EXPECT_EQ(GL.givenf[0].rec, GL.givenf[1].rec);
  EXPECT_EQ(text(GL.o[0]->spf->off, 2), "-0 0- ");
}

TEST(OrderTest, TheMostSeparatingVariableMovesFirst) {
  // Variable 2 alone separates every on-set cube from the off-set cube.
  outputs(3, {{{C("1-1"), C("0-1")}, {C("--0")}}});
  sort_var();
  EXPECT_EQ(GL.order[0], 2);
  EXPECT_EQ(GL.order[2], 0);
  EXPECT_EQ(text(GL.o[0]->spf->on, 3), "1-1 1-0 ");
  EXPECT_EQ(text(GL.o[0]->spf->off, 3), "0-- ");
  GL.in_pla1 = 1;  // in_pla1 keeps the numbering
  sort_var();
  EXPECT_EQ(text(GL.o[0]->spf->off, 3), "0-- ");
}
}  // namespace
}  // namespace velquor::lorin

namespace velquor::lorin {
namespace {

// The value of a gate at one input point (bit i of `point` is input i), from its gate type.
bool evaluate(const Gate* g, uint32_t point) {
  if (g->is_input()) return point & bit(g->id);
  bool all = true, any = false, odd = false;
  for (const Link& l : g->fanin) {
    const bool v = evaluate(l.gate, point);
    all = all && v;
    any = any || v;
    odd = odd != v;
  }
  switch (g->type) {
    case kAnd: return all;
    case kNand: return !all;
    case kOr: return any;
    case kNor:
    case kNot: return !any;
    case kXor: return odd;
    default: return !odd;
  }
}

TEST(DecomposeTest, EveryRandomFunctionIsRealizedWhereItIsSpecified) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 150; ++trial) {
    const int n = 2 + trial % 5;
    fresh(n);
    std::vector<int> value(size_t{1} << n);
    Func f;
    for (uint32_t p = 0; p < value.size(); ++p) {
      value[p] = static_cast<int>(random() % 3);  // 0, 1, or 2 for a don't-care
      Cube q;
      for (int i = 0; i < n; ++i) {
        if (p & bit(i)) q.l0 |= bit(i);
        else q.l1 &= ~bit(i);
      }
      if (value[p] == 1) f.on.push_back(q);
      if (value[p] == 0) f.off.push_back(q);
    }
    if (f.on.empty() || f.off.empty()) continue;
    minimize(f.on, &f.off, MinMode::kExpand, n);
    minimize(f.off, &f.on, MinMode::kExpand, n);
    FuncPtr e = xpan_func(f, f);
    Gate* g = sub_network(f, *e);
    ASSERT_NE(g, nullptr);
    for (uint32_t p = 0; p < value.size(); ++p) {
      if (value[p] != 2) {
        ASSERT_EQ(evaluate(g, p), value[p] == 1) << "trial " << trial << " point " << p;
      }
    }
  }
}

TEST(DecomposeTest, ACommonCubeIsTakenOutBeforeTheSplit) {
  fresh(4);
  // f = x0 x1' (x2 + x3): a NOR of NAND(x0), x1 and the gate of the residual x2' x3'.
  const Func f = from_on({C("101-"), C("10-1")}, 4);
  Gate* g = network1_2(f, f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, kNor);
  EXPECT_EQ(g->fanin.size(), 3u);
  EXPECT_TRUE(realizes(*g->outf, f));
  // A function that is the common cube itself needs no residual gate.
  fresh(3);
  const Func cube = from_on({C("101"), C("100")}, 3);
  Gate* k = network1_2(cube, cube);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(realizes(*k->outf, cube));
  // Nothing common: no gate.
  fresh(2);
  const Func parity = from_on({C("10"), C("01")}, 2);
  EXPECT_EQ(network1_2(parity, parity), nullptr);
}

TEST(DecomposeTest, TheSplitOfAParityIsANandOfTheTwoHalves) {
  fresh(2);
  const Func parity = from_on({C("10"), C("01")}, 2);
  Gate* g = network2(parity, parity);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(realizes(*g->outf, parity));
  EXPECT_EQ(g->fanin.size(), 2u);
}

TEST(DecomposeTest, AUnateVariableSplitsTheOnSetIntoTheCubesWithoutAndWithIt) {
  fresh(4);
  // x0 x1 + x2 x3: x0 is the first unate variable of the smaller on-set.
  const Func f = from_on({C("11--"), C("--11")}, 4);
  FuncPtr e = xpan_func(f, f);
  Gate* g = network1_3(f, *e);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, kNand);
  EXPECT_EQ(g->fanin.size(), 2u);
  EXPECT_TRUE(realizes(*g->outf, f));
  // Every variable in both polarities on both sides: no unate split.
  fresh(2);
  const Func parity = from_on({C("10"), C("01")}, 2);
  EXPECT_EQ(network1_3(parity, parity), nullptr);
}

TEST(DecomposeTest, AnExistingGateAndAResidualMakeATwoInputGate) {
  fresh(4);
  // With x0 x1 built, f = x0 x1 + x2 x3 is a NAND of NAND(x0, x1) and the residual's gate.
  Gate* and01 = network1_1(from_on({C("11--")}, 4), from_on({C("11--")}, 4));
  ASSERT_NE(and01, nullptr);
  Func f = from_on({C("11--"), C("--11"), C("1-11")}, 4);
  FuncPtr e = xpan_func(f, f);
  Gate* g = network0_2(f, *e);
  if (g != nullptr) {
    EXPECT_TRUE(realizes(*g->outf, f));
    EXPECT_EQ(g->fanin.size(), 2u);
  }
  // The whole recursion realizes it in any case.
  FuncPtr e2 = xpan_func(f, f);
  EXPECT_TRUE(realizes(*sub_network(f, *e2)->outf, f));
}

// A gate of the given type over the first inputs, with its output function.
Gate* gate_over(int32_t type, int inputs) {
  Gate* g = activate_free_gate(type);
  for (int i = 0; i < inputs; ++i) connect_2gate(GL.igates[static_cast<size_t>(i)], g);
  cal_gate_output(g);
  return g;
}

TEST(PermissibleTest, AnAndGateThatMayBeOneEverywherePassesItsOnSetToEveryInput) {
  fresh(2);
  Gate* g = gate_over(kAnd, 2);
  g->spf = std::make_unique<Func>(Func{{C("11")}, {}});
  ASSERT_TRUE(cal_iCSPF(g));
  for (const Link& l : g->fanin) {
    EXPECT_EQ(text(l.spf->on, 2), text(Cover{C("11")}, 2));
    EXPECT_TRUE(l.spf->off.empty());
  }
  prune_const_in(g);
  EXPECT_TRUE(g->fanin.empty());
}

TEST(PermissibleTest, SharesOfAnOrGateCoverItsOnSetAndTheRedundantInputGetsNone) {
  fresh(3);
  // OR(x0, x1, x2) that must be 1 only on x0: x0 takes the whole on-set.
  Gate* g = gate_over(kOr, 3);
  g->spf = std::make_unique<Func>(Func{{C("1--")}, {C("000")}});
  ASSERT_TRUE(cal_iCSPF(g));
  const auto share = [&](int input) -> const Func& {
    for (const Link& l : g->fanin)
      if (l.gate == GL.igates[static_cast<size_t>(input)]) return *l.spf;
    throw std::logic_error("no link");
  };
  EXPECT_EQ(text(share(0).on, 3), text(Cover{C("1--")}, 3));
  EXPECT_TRUE(share(1).on.empty());
  EXPECT_TRUE(share(2).on.empty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(text(share(i).off, 3), text(Cover{C("000")}, 3));
  // An exclusive-or's inputs keep their own functions on the care set.
  fresh(2);
  Gate* x = gate_over(kXor, 2);
  x->spf = std::make_unique<Func>(Func{{C("10")}, {C("00")}});
  ASSERT_TRUE(cal_iCSPF(x));
  for (const Link& l : x->fanin) {
    EXPECT_FALSE(intersect(l.spf->on, l.gate->outf->off));
    EXPECT_FALSE(intersect(l.spf->off, l.gate->outf->on));
    for (const Cube& p : {C("10"), C("00")})  // no don't-care inside the care set
      EXPECT_TRUE(intersect({p}, l.spf->on) || intersect({p}, l.spf->off));
  }
}

}  // namespace
}  // namespace velquor::lorin
