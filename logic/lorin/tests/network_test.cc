// Whole flows in process: every network that lorin builds is checked, on every input vector,
// by an evaluator of the test's own against the functions as written in the input text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "logic/lorin/cells.h"
#include "logic/lorin/cleanup.h"
#include "logic/lorin/delay.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/factor.h"
#include "logic/lorin/files.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/lif.h"
#include "logic/lorin/network.h"
#include "logic/lorin/techmap.h"
#include "tests/support/temp_files.h"

namespace velquor::lorin {
namespace {


// The value of a gate at one input vector (bit i of `point` is input i in pin order).
bool value(const Gate* g, uint32_t point) {
  if (g->is_input()) return point & bit(g->id);
  std::vector<bool> in;
  for (const Link& l : g->fanin) in.push_back(value(l.gate, point));
  bool all = true, any = false;
  for (bool v : in) all = all && v, any = any || v;
  switch (g->type) {
    case kAnd: return all;
    case kOr: return any;
    case kNand: return !all;
    case kNor: return !any;
    case kNot: return !in[0];
    case kXor: return in[0] != in[1];
    case kXnr: return in[0] == in[1];
    default: ADD_FAILURE() << "gate type " << g->type; return false;
  }
}

// The value of output j: its gate, or the constant its given function names.
bool output_value(size_t j, uint32_t point) {
  const OutRec* r = GL.givenf[j].rec;
  if (r->gate != nullptr) return value(r->gate, point);
  return r->spf && !r->spf->on.empty();
}

// Expected values of a PLA as written: 1, 0, or -1 for a don't-care.
struct PlaSpec {
  int n = 0, m = 0;
  std::vector<std::string> rows;

  int expected(size_t j, uint32_t point) const {
    bool on = false, dc = false;
    for (const std::string& row : rows) {
      bool in = true;
      for (int i = 0; i < n; ++i) {
        const bool v = point & bit(i);
        if ((row[static_cast<size_t>(i)] == '1' && !v) || (row[static_cast<size_t>(i)] == '0' && v)) in = false;
      }
      if (!in) continue;
      const char c = row[static_cast<size_t>(n + 1) + j];
      on = on || c == '1';
      dc = dc || c == '-';
    }
    if (dc) return -1;
    return on ? 1 : 0;
  }

  std::string text() const {
    std::ostringstream s;
    s << ".i " << n << "\n.o " << m << "\n";
    for (const std::string& r : rows) s << r << "\n";
    s << ".e\n";
    return s.str();
  }
};

PlaSpec random_pla(std::mt19937& rng) {
  PlaSpec p;
  p.n = 1 + static_cast<int>(rng() % 7);
  p.m = 1 + static_cast<int>(rng() % 3);
  const int rows = static_cast<int>(rng() % 12);
  for (int r = 0; r < rows; ++r) {
    std::string row;
    for (int i = 0; i < p.n; ++i) row += "01-"[rng() % 3];
    row += ' ';
    for (int j = 0; j < p.m; ++j) row += "1~1~-"[rng() % 5];
    p.rows.push_back(row);
  }
  return p;
}

void quiet() {
  GL.verbose = 0;
  GL.trace = 0;
  GL.mis = 0;
}

void synthesize_two_level(const std::string& text) {
  initialize();
  quiet();
  GL.in_pla1 = 1;
  test_support::TempStream in(text);
  infunc(in, "t.pla", false);
  sort_func();
  sort_var();
  for (OutRec* r : GL.o) fact_network(r);
  new_prefact();
  cleanup();
  min_givenf();
}

void check_against(const PlaSpec& p) {
  ASSERT_EQ(GL.givenf.size(), static_cast<size_t>(p.m));
  for (size_t j = 0; j < GL.givenf.size(); ++j)
    for (uint32_t point = 0; point < (1u << p.n); ++point) {
      const int want = p.expected(j, point);
      if (want < 0) continue;
      ASSERT_EQ(output_value(j, point), want == 1) << p.text() << " output " << j << " at " << point;
    }
}

// A network needs at least one gate; PLAs whose outputs are all constant have none.
bool needs_a_gate(const PlaSpec& p) {
  for (int j = 0; j < p.m; ++j) {
    bool one = false, zero = false;
    for (uint32_t point = 0; point < (1u << p.n); ++point) {
      const int v = p.expected(static_cast<size_t>(j), point);
      one = one || v == 1, zero = zero || v == 0;
    }
    if (one && zero) return true;
  }
  return false;
}

TEST(NetworkTest, TwoLevelSynthesisAndPrefactoringKeepEveryFunction) {
  std::mt19937 rng(11);
  for (int round = 0; round < 150; ++round) {
    const PlaSpec p = random_pla(rng);
    if (!needs_a_gate(p)) continue;
    synthesize_two_level(p.text());
    check_against(p);
  }
}

TEST(NetworkTest, FactoringSharesAGroupOfLiterals) {
  // Two outputs that share the literals a b' c: prefactoring extracts them into one gate.
  const PlaSpec p{5, 2, {"101-- 1~", "1-1-1 1~", "101-1 ~1", "1--11 ~1"}};
  synthesize_two_level(p.text());
  check_against(p);
  // Some gate reads a, c and the inverter of b together.
  bool shared = false;
  for (int i = 0; i < GL.nactive; ++i) {
    bool a = false, b_inv = false, c = false;
    for (const Link& l : active(i)->fanin) {
      const Gate* s = l.gate;
      a = a || (s->is_input() && s->id == 0);
      c = c || (s->is_input() && s->id == 2);
      b_inv = b_inv || (s->type == kNot && s->fanin[0].gate->is_input() && s->fanin[0].gate->id == 1);
    }
    shared = shared || (a && b_inv && c);
  }
  EXPECT_TRUE(shared);
}

std::string blif_of_network() {
  test_support::TempStream out;
  GL.out = out;
  outblif(GL.module);
  GL.out = stdout;
  return out.text();
}

void read_blif(const std::string& text) {
  initialize();
  quiet();
  test_support::TempStream in(text);
  inblif(in, "t.blif", false);
  cleanup();
  min_givenf();
}

TEST(NetworkTest, BlifReadWriteReadKeepsEveryOutput) {
  const std::string blif =
      ".model t\n.inputs a b c d\n.outputs f g h\n"
      ".names a b n1\n11 1\n"
      ".names n1 c f\n1- 1\n-1 1\n"
      ".names a g\n0 1\n"
      ".names a b c d h\n1-0- 1\n01-1 1\n0011 1\n"
      ".end\n";
  read_blif(blif);
  const size_t outputs = GL.givenf.size();
  std::vector<std::vector<bool>> first(outputs);
  for (size_t j = 0; j < outputs; ++j)
    for (uint32_t p = 0; p < 16; ++p) first[j].push_back(output_value(j, p));
  // f = ab + c, g = a', h = a c' + a' b d + a' b' c d
  for (uint32_t p = 0; p < 16; ++p) {
    const bool a = p & 1, b = p & 2, c = p & 4, d = p & 8;
    EXPECT_EQ(first[0][p], (a && b) || c);
    EXPECT_EQ(first[1][p], !a);
    EXPECT_EQ(first[2][p], (a && !c) || (!a && b && d) || (!a && !b && c && d));
  }
  read_blif(blif_of_network());
  for (size_t j = 0; j < outputs; ++j)
    for (uint32_t p = 0; p < 16; ++p) EXPECT_EQ(output_value(j, p), first[j][p]);
}

TEST(NetworkTest, ExclusiveOrBlocksBecomeXorGatesOnlyWithTheSwitch) {
  const std::string blif = ".model x\n.inputs a b\n.outputs f g\n"
                           ".names a b f\n01 1\n10 1\n.names a b g\n00 1\n11 1\n.end\n";
  for (int mis : {0, 1}) {
    initialize();
    quiet();
    GL.mis = mis;
    test_support::TempStream in(blif);
    inblif(in, "x.blif", false);
    // Without the switch a tie of literals gives a NOR of ANDs.
    EXPECT_EQ(GL.givenf[0].rec->gate->type, mis ? kXor : kNor);
    EXPECT_EQ(GL.givenf[1].rec->gate->type, mis ? kXnr : kNor);
    cleanup();
    // The complement of the first output becomes its inverter.
    EXPECT_EQ(GL.givenf[1].rec->gate->type, kNot);
    for (uint32_t p = 0; p < 4; ++p) {
      EXPECT_EQ(output_value(0, p), p == 1 || p == 2);
      EXPECT_EQ(output_value(1, p), p == 0 || p == 3);
    }
  }
  GL.mis = 0;
}

TEST(NetworkTest, AWrongGateStopsTheProgramWithItsDiagnostic) {
  read_blif(".model t\n.inputs a b\n.outputs f\n.names a b f\n11 1\n.end\n");
  ASSERT_EQ(active(0)->type, kAnd);
  active(0)->type = kOr;  // no longer the function that was read
  EXPECT_EXIT(forward(), testing::ExitedWithCode(1),
              "This gate does not meet MSPF\ngiven function is\n.p 1\n11\n.p 2\n");
}

TEST(NetworkTest, ConstantOutputsGetSharedConstantGates) {
  synthesize_two_level(".i 2\n.o 3\n11 1~~\n.e\n");
  // The second and third outputs are constant 0.
  EXPECT_EQ(GL.givenf[1].rec->gate, nullptr);
  constant_gate();
  ASSERT_NE(GL.givenf[1].rec->gate, nullptr);
  EXPECT_EQ(GL.givenf[1].rec->gate, GL.givenf[2].rec->gate);
  EXPECT_EQ(GL.givenf[1].rec->gate->type, kNor);
  for (uint32_t p = 0; p < 4; ++p) {
    EXPECT_EQ(output_value(0, p), p == 3);
    EXPECT_FALSE(output_value(1, p));
  }
}

std::string nlif_of_network() {
  test_support::TempStream out;
  GL.out = out;
  outlif2(GL.module, "n");
  GL.out = stdout;
  return out.text();
}

void map_network() {
  newlastfact();
  group_gate();
  GL.mapped = 1;
}

TEST(NetworkTest, MappingKeepsEveryFunctionAndItsNlifReadsBack) {
  std::mt19937 rng(23);
  for (int round = 0; round < 150; ++round) {
    const PlaSpec p = random_pla(rng);
    if (!needs_a_gate(p)) continue;
    synthesize_two_level(p.text());
    map_network();
    check_against(p);
    for (int i = 0; i < GL.nactive; ++i) {
      if (active(i)->type != kAnd && active(i)->type != kOr) {
        EXPECT_NE(this_gate_is(active(i)), kNoCell);
      }
    }
    const std::string nlif = nlif_of_network();
    initialize();
    quiet();
    {
      test_support::TempStream in(nlif);
      inmlif(in, "t.nlif", false);
    }
    check_against(p);
    // The reader builds every cell as it was (an XOR cell comes back as three gates).
    if (nlif.find("XOR2") != std::string::npos || nlif.find("XNR2") != std::string::npos) continue;
    GL.mapped = 1;
    EXPECT_EQ(nlif_of_network(), nlif) << p.text();
  }
}

TEST(NetworkTest, DelayOptimizationKeepsEveryFunction) {
  std::mt19937 rng(31);
  for (int round = 0; round < 60; ++round) {
    const PlaSpec p = random_pla(rng);
    if (!needs_a_gate(p)) continue;
    synthesize_two_level(p.text());
    GL.cpb_mode = 2;
    time_gaterp(2);
    check_against(p);
    map_network();
    check_against(p);
  }
  GL.cpb_mode = 1;
}

}  // namespace
}  // namespace velquor::lorin
