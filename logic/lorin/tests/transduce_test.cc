#include "logic/lorin/transduce.h"

#include <gtest/gtest.h>

#include "logic/lorin/cspf.h"
#include "logic/lorin/decompose.h"
#include "logic/lorin/delay.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/levels.h"
#include "logic/lorin/tests/cube_text.h"
#include "logic/lorin/tests/network_fixture.h"

namespace velquor::lorin {
namespace {

using testing_net::fresh;
using testing_net::from_on;
using testing_net::gate;
using testing_text::C;

Gate* in(int i) { return GL.igates[static_cast<size_t>(i)]; }

// An output driven by g whose given function is g's own.
void output(Gate* g) {
  forward_1st();
  refresh_gate(g);
  OutRec* r = new_output_record();
  r->gate = g;
  r->spf = copy_func(g->outf.get());
  g->posi = kExtPos;
}


TEST(TransduceTest, TheSelectorFormNeedsACoverCostOfSix) {
  fresh(4);
  // x0 x1 + x2 x3 + x0' x2' + ... with five cubes on its cheaper side.
  Func f = from_on({C("11--"), C("--11"), C("0-0-"), C("-0-0"), C("1-01")}, 4);
  Func e = f;
  e.on.resize(5);
  ASSERT_LT(std::min(e.on.size(), e.off.size()), 6u);
  EXPECT_EQ(network0_4(f, e), nullptr);
}

TEST(TransduceTest, ARedundantInputGateGoesWithTheTransformation) {
  for (int mode : {0, 1}) {
    fresh(2);
    // f = x0 (x0 + x1): the OR gate adds nothing.
    Gate* o = gate(kOr, {in(0), in(1)});
    Gate* f = gate(kAnd, {in(0), o});
    output(f);
    con_discon(mode);
    forward();
    ASSERT_EQ(GL.o.size(), 1u);
    EXPECT_EQ(GL.o[0]->gate, in(0)) << "mode " << mode;
    EXPECT_EQ(GL.nactive, 0) << "mode " << mode;
  }
}

TEST(TransduceTest, PruningDropsTheConnectionThatTheOtherInputsMakeRedundant) {
  fresh(3);
  // f = x0 x1 + x0 x1 x2: the second product is covered by the first.
  Gate* p = gate(kAnd, {in(0), in(1)});
  Gate* q = gate(kAnd, {in(0), in(1), in(2)});
  Gate* f = gate(kOr, {p, q});
  output(f);
  cspf_pruning();
  clean_network();
  forward();
  ASSERT_EQ(GL.nactive, 1);
  EXPECT_EQ(GL.o[0]->gate->type, kAnd);
  EXPECT_EQ(GL.o[0]->gate->fanin.size(), 2u);
}

TEST(TransduceTest, TwoOutputGatesAreNeverMerged) {
  fresh(2);
  // Two outputs of the same function: merging would leave one gate for both.
  Gate* a = gate(kAnd, {in(0), in(1)});
  Gate* b = gate(kNor, {gate(kNot, {in(0)}), gate(kNot, {in(1)})});
  output(a);
  output(b);
  gate_merge();
  forward();
  EXPECT_NE(GL.o[0]->gate, GL.o[1]->gate);
}

TEST(TransduceTest, SgsAndSgsmKeepEveryOutputAndAddNoGate) {
  for (int andor : {1, 0}) {
    fresh(3);
    Gate* a = gate(kAnd, {in(0), in(1)});
    Gate* n = gate(kNand, {in(0), in(1)});
    Gate* f = gate(kOr, {a, in(2)});
    Gate* g = gate(kNand, {n, in(2)});
    output(f);
    output(g);
    const int before = GL.nactive;
    proc_SGS(andor, andor == 0 ? 1 : 0);
    forward();  // ends the program if an output changed
    EXPECT_LE(GL.nactive, before);
  }
}

TEST(TransduceTest, ArrivalTimesCountFanInAndFanOutAndSkipInputInverters) {
  fresh(2);
  Gate* inv = gate(kNot, {in(0)});
  Gate* g = gate(kNand, {inv, in(1)});
  output(g);
  const int d = sgs_fout_level();
  EXPECT_EQ(inv->C1, 0);
  // 2 fan-ins, no fan-out: 2 * 2 + 0 + 1.
  EXPECT_EQ(g->C1, 5);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(g->C0, 5);
}

TEST(TransduceTest, FanInOrderPutsInputsFirstAndSingleUsersLast) {
  fresh(2);
  Gate* single = gate(kNot, {in(0)});
  Gate* shared = gate(kNot, {in(1)});
  Gate* u1 = gate(kAnd, {single, shared});
  Gate* u2 = gate(kOr, {shared, in(0)});
  (void)u2;
  Gate* t = activate_free_gate(kNand);
  connect_append(single, t);
  connect_append(shared, t);
  connect_append(in(1), t);
  // single now has two users (u1 and t), shared three: the input first, then shared.
  for (int i = 0; i < GL.nactive; ++i) active(i)->mark = 0;
  u1->mark = 1;
  sort_fanin(t);
  ASSERT_EQ(t->fanin.size(), 3u);
  EXPECT_EQ(t->fanin[0].gate, in(1));
  EXPECT_EQ(t->fanin[1].gate, shared);
}

// A late connection f -> g and what should take it over: a gate of `type` fed by `inputs` (in
// fan-in order: input gates newest first, then the other gates), or nothing when `type` is
// kFree.
struct LateConnection {
  Gate* f;
  Gate* g;
  int32_t type;
  std::vector<Gate*> inputs;
};

TEST(TransduceTest, ALateConnectionIsTakenOverByAnEarlyGateOnlyWhenThatGains) {
  struct Case {
    const char* name;
    int n;
    bool sets;  // the connection sets are computed
    LateConnection (*build)();
  };
  const Case cases[] = {
      // f = NOT(NAND(x0, x1)) arrives at 14; AND(x0, x1) would arrive at 8.
      {"a late product becomes an AND of inputs", 3, true,
       [] {
         Gate* f = gate(kNot, {gate(kNand, {in(0), in(1)})});
         Gate* g = gate(kOr, {f, in(2)});
         output(g);
         return LateConnection{f, g, kAnd, {in(1), in(0)}};
       }},
      // f = (x0 + x1) x2 through a chain; the spare OR gate of an other output has slack and
      // arrives early, the NOR inside the chain is critical and is not offered.
      {"an early gate with slack feeds the new gate", 4, true,
       [] {
         Gate* h = gate(kOr, {in(0), in(1)});
         Gate* q = gate(kNor, {gate(kNor, {in(0), in(1)}), gate(kNot, {in(2)})});
         Gate* f = gate(kNot, {gate(kNot, {q})});
         Gate* g = gate(kOr, {f, in(3)});
         output(g);
         output(h);
         return LateConnection{f, g, kAnd, {in(2), h}};
       }},
      // NAND(x0, x1) arrives at 8: a new NAND would arrive no earlier.
      {"an early connection stays", 3, true,
       [] {
         Gate* f = gate(kNand, {in(0), in(1)});
         Gate* g = gate(kNand, {f, in(2)});
         output(g);
         return LateConnection{f, g, kFree, {}};
       }},
      // x0 XOR x1 is no single gate of the inputs.
      {"no gate realises the connection", 3, true,
       [] {
         Gate* a = gate(kNand, {in(0), gate(kNot, {in(1)})});
         Gate* b = gate(kNand, {gate(kNot, {in(0)}), in(1)});
         Gate* f = gate(kNot, {gate(kNot, {gate(kNand, {a, b})})});
         Gate* g = gate(kAnd, {f, in(2)});
         output(g);
         return LateConnection{f, g, kFree, {}};
       }},
      {"a connection without sets stays", 3, false,
       [] {
         Gate* f = gate(kNot, {gate(kNand, {in(0), in(1)})});
         Gate* g = gate(kOr, {f, in(2)});
         output(g);
         return LateConnection{f, g, kFree, {}};
       }},
  };
  for (const Case& c : cases) {
    fresh(c.n);
    const LateConnection want = c.build();
    forward();
    if (c.sets) cal_cspf();
    label_gate_level();
    label_fout_level();
    const int before = GL.nactive;
    Gate* m = sub_cut_conn(want.f, want.g);
    if (want.type == kFree) {
      EXPECT_EQ(m, nullptr) << c.name;
      EXPECT_EQ(GL.nactive, before) << c.name;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->type, want.type) << c.name;
    std::vector<Gate*> inputs;
    for (const Link& l : m->fanin) inputs.push_back(l.gate);
    EXPECT_EQ(inputs, want.inputs) << c.name;
    EXPECT_EQ(GL.nactive, before + 1) << c.name;
    EXPECT_EQ(active(GL.nactive - 1), m) << c.name;
    ASSERT_NE(m->spf, nullptr) << c.name;
    // Taking over the connection keeps every output.
    connect_2gate(m, want.g);
    new_disconnect_2gate(want.f, want.g);
    clean_network();
    forward();
    EXPECT_EQ(fanin_link(want.g, want.f), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace velquor::lorin
