#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/kernels.h"
#include "synth/multilevel/restructure.h"
#include "synth/multilevel/stat.h"
#include "synth/multilevel/tests/networks.h"
#include "synth/multilevel/tidy.h"

namespace velquor::multilevel {
namespace {

int count_list(const Gate* root) {
  int k = 0;
  for (const Gate* g = root; g; g = g->same_next) ++k;
  return k;
}

// One output, the OR of `terms`, fed through the inserted gates.
Gate* build(Network& n, int inputs, const std::vector<std::vector<int>>& terms) {
  std::vector<int> all;
  for (std::size_t t = 0; t < terms.size(); ++t) all.push_back(static_cast<int>(t));
  Gate* o = testing::build_outputs(n, inputs, terms, {all}).front();
  insert_and(n);
  insert_or(n);
  return o;
}

std::vector<int> source_inputs(const Gate* g) {
  std::vector<int> ids;
  for (const Fin* f = g->fin_root; f; f = f->next)
    if (f->ref->kind == kInput) ids.push_back(f->ref->id);
  return ids;
}

TEST(Factorize, CommonLiteralBecomesTheCoKernelOfAnExtractedOr) {
  // a.b + a.c: the kernel b + c with co-kernel a scores 2 + frac, above 0.3.
  Network& n = net();
  Gate* o = build(n, 3, {{1, 2}, {1, 3}});
  gate_char_set(n);
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  ASSERT_EQ(set.groups.size(), 1u);
  ASSERT_EQ(set.groups.front().kernel_num, 1);
  EXPECT_TRUE(factorize_kernels(n, set, 0.0));
  // The OR gate reads M = a.N alone; N sums two one-literal AND gates, b and c.
  ASSERT_EQ(fin_count(o), 1);
  const Gate* m = o->fin_root->ref->parent;
  ASSERT_EQ(m->kind, kAnd);
  EXPECT_EQ(source_inputs(m), std::vector<int>{2});
  const Gate* x = nullptr;
  for (const Fin* f = m->fin_root; f; f = f->next)
    if (f->ref->kind == kExtractedOr) x = f->ref->parent;
  ASSERT_NE(x, nullptr);
  std::vector<int> literals;
  for (const Fin* f = x->fin_root; f; f = f->next) {
    ASSERT_EQ(f->ref->parent->kind, kAnd);
    for (int id : source_inputs(f->ref->parent)) literals.push_back(id);
  }
  std::sort(literals.begin(), literals.end());
  EXPECT_EQ(literals, (std::vector<int>{3, 4}));
  // The AND gates a.b and a.c are gone: M and N's two terms are all that is left.
  int ands = 0;
  for (const Gate* g = n.and_root; g; g = g->same_next) ++ands;
  EXPECT_EQ(ands, 3);
}

TEST(Factorize, ScoreBelowTheLevelFactorChangesNothing) {
  Network& n = net();
  build(n, 3, {{1, 2}, {1, 3}});
  gate_char_set(n);
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  EXPECT_FALSE(factorize_kernels(n, set, 5.0));
  int ands = 0;
  for (const Gate* g = n.and_root; g; g = g->same_next) ++ands;
  EXPECT_EQ(ands, 2);
}

TEST(AndExtraction, SharedProductOfThreeTermsIsBuiltOnce) {
  // a.b.c + a.b.d + a.b.e: the kernel c + d + e with co-kernel a.b scores 3 x 1 - 2 = 1.
  Network& n = net();
  testing::build_outputs(n, 5, {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}}, {{0}, {1}, {2}});
  gate_char_set_a(n);
  EXPECT_TRUE(and_and(n));
  // X = a.b, Y an extracted OR over X, and three new AND gates Y.c, Y.d, Y.e.
  const Gate* y = nullptr;
  for (const Gate* g = n.or_root; g; g = g->same_next)
    if (g->kind == kExtractedOr) y = g;
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(fin_count(y), 1);
  EXPECT_EQ(source_inputs(y->fin_root->ref->parent), (std::vector<int>{2, 3}));
  int readers = 0;
  for (const Fin* f = y->fout->ref_root; f; f = f->ref_next) {
    ++readers;
    EXPECT_EQ(source_inputs(f->parent).size(), 1u);
  }
  EXPECT_EQ(readers, 3);
  EXPECT_EQ(count_list(n.and_root), 4);
}

TEST(AndExtraction, TwoTermsScoreZeroAndChangeNothing) {
  Network& n = net();
  testing::build_outputs(n, 4, {{1, 2, 3}, {1, 2, 4}}, {{0}, {1}});
  gate_char_set_a(n);
  EXPECT_FALSE(and_and(n));
  EXPECT_EQ(count_list(n.and_root), 2);
}

TEST(OrExtraction, SharedSumOfThreeOrGatesIsBuiltOnce) {
  // f1 = g1 + g2 + g3, f2 = g1 + g2 + g4, f3 = g1 + g2 + g5: X = g1 + g2, Y = AND(X), and new OR
  // gates Y + g3, Y + g4, Y + g5 that the result reads.
  Network& n = net();
  testing::build_outputs(n, 5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 5}}, {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}});
  gate_char_set_o(n);
  EXPECT_TRUE(or_or(n));
  nums_set(n);
  int new_ors = 0;
  for (const Fin* f = n.result_root->fin_root; f; f = f->next) {
    const Gate* o = f->ref->parent;
    EXPECT_GT(o->id, 3);
    EXPECT_EQ(fin_count(o), 2);
    ++new_ors;
  }
  EXPECT_EQ(new_ors, 3);
  const Gate* x = nullptr;
  for (const Gate* g = n.or_root; g; g = g->same_next)
    if (g->kind == kExtractedOr) x = g;
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(fin_count(x), 2);
}

TEST(AndReduction, SameLiteralsMergeAcrossOrGates) {
  // Two gates a.b feeding different OR gates, and an OR gate reading both: one survives, read
  // twice by the third OR gate.
  Network& n = net();
  std::vector<Gate*> ors = testing::build_outputs(n, 3, {{1, 2}, {1, 2}, {3, 1}}, {{0, 2}, {1, 2}, {0, 1}});
  gate_char_set(n);
  and_reduction(n);
  EXPECT_EQ(count_list(n.and_root), 2);
  ASSERT_EQ(fin_count(ors[2]), 2);
  EXPECT_EQ(ors[2]->fin_root->ref, ors[2]->fin_root->next->ref);
}

// OR reduction over output sections given by hand: one string per AND gate, one character per
// result fan-in (column); output c reads the AND gates with 'O' in column c. After the pass,
// column c reads the OR gate that column `reads[c]` read before.
struct OrReductionCase {
  const char* name;
  std::vector<std::string> sections;
  std::vector<int> reads;
};

class OrReductionTest : public ::testing::TestWithParam<OrReductionCase> {};

TEST_P(OrReductionTest, EqualSumsShareTheGateOfTheLaterColumn) {
  const OrReductionCase& c = GetParam();
  const std::size_t columns = c.sections.front().size();
  std::vector<std::vector<int>> terms(c.sections.size(), std::vector<int>{1});
  // The result lists its fan-ins newest first: column k is the OR gate made last but k.
  std::vector<std::vector<int>> outputs(columns);
  for (std::size_t a = 0; a < c.sections.size(); ++a)
    for (std::size_t k = 0; k < columns; ++k)
      if (c.sections[a][k] == 'O') outputs[columns - 1 - k].push_back(static_cast<int>(a));
  Network& n = net();
  testing::build_outputs(n, 1, terms, outputs);
  std::vector<const Pin*> before;
  for (const Fin* f = n.result_root->fin_root; f; f = f->next) before.push_back(f->ref);
  gate_char_set(n);
  std::size_t a = 0;
  for (Gate* g = n.and_root; g; g = g->same_next) g->gate_char.replace(0, columns, c.sections[a++]);
  or_reduction(n);
  std::vector<int> reads;
  for (const Fin* f = n.result_root->fin_root; f; f = f->next)
    reads.push_back(static_cast<int>(std::find(before.begin(), before.end(), f->ref) - before.begin()));
  EXPECT_EQ(reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, OrReductionTest,
    ::testing::Values(
        OrReductionCase{"same_terms", {"OO", "OO"}, {1, 1}},
        OrReductionCase{"different_terms", {"O.", "OO"}, {0, 1}},
        // 'o': the gate may join that sum, so it makes no difference.
        OrReductionCase{"optional_member", {"Oo", "OO"}, {1, 1}},
        OrReductionCase{"optional_member_alone", {"Oo", ".O"}, {0, 1}},
        // Columns 1 and 3 equal, 0 and 2 equal, and only through gates that feed many sums.
        OrReductionCase{"pairs_through_shared_gates", {"OOOO", "O.O.", ".O.O", "OOOO"}, {2, 3, 2, 3}}),
    [](const ::testing::TestParamInfo<OrReductionCase>& info) { return std::string(info.param.name); });

TEST(WeakDivision, SharedSumOfTwoOutputsIsBuiltOnce) {
  // f = a.b.x + a.b.y, g = c.x + c.y (a, b, c, x, y = inputs 1 to 5): N = x + y once, f reads
  // a.b.N and g reads c.N.
  Network& n = net();
  std::vector<Gate*> ors = testing::build_outputs(n, 5, {{1, 2, 4}, {1, 2, 5}, {3, 4}, {3, 5}}, {{0, 1}, {2, 3}});
  gate_char_set(n);
  weak_division(n);
  const Gate* x = nullptr;
  int extracted = 0;
  for (const Gate* g = n.or_root; g; g = g->same_next)
    if (g->kind == kExtractedOr) {
      x = g;
      ++extracted;
    }
  ASSERT_EQ(extracted, 1);
  EXPECT_EQ(fin_count(x), 2);
  const std::vector<std::vector<int>> cokernels{{2, 3}, {4}};
  for (std::size_t k = 0; k < 2; ++k) {
    ASSERT_EQ(fin_count(ors[k]), 1);
    const Gate* m = ors[k]->fin_root->ref->parent;
    std::vector<int> lits = source_inputs(m);
    std::sort(lits.begin(), lits.end());
    EXPECT_EQ(lits, cokernels[k]);
    bool reads_x = false;
    for (const Fin* f = m->fin_root; f; f = f->next) reads_x |= f->ref == x->fout;
    EXPECT_TRUE(reads_x);
  }
}

TEST(OptionalMembers, ComplementOfTheOnlyReaderMayJoinAnExtractedOr) {
  // y = a.X + not a, X = b (extracted): under a, not a is false, so it may join X.
  Network& n = net();
  network_reset(n);
  make_input_pin(n, 1);
  Pin* a = make_input_pin(n, 2);
  Pin* b = make_input_pin(n, 3);
  Gate* inv = make_gate(n, kNot, 2);
  push_same(n.not_root, inv);
  connect(n, inv, a);
  Gate* g1 = make_numbered_gate(n, kAnd);
  connect(n, g1, b);
  Gate* x = make_numbered_gate(n, kExtractedOr);
  connect(n, x, g1->fout);
  Gate* r = make_numbered_gate(n, kAnd);
  connect(n, r, a);
  connect(n, r, x->fout);
  Gate* na = make_numbered_gate(n, kAnd);
  connect(n, na, inv->fout);
  Gate* o = make_numbered_gate(n, kOr);
  connect(n, o, r->fout);
  connect(n, o, na->fout);
  Gate* top = make_gate(n, kResult, 1);
  push_same(n.result_root, top);
  connect(n, top, o->fout);
  nums_set(n);
  gate_char_set(n);
  const std::size_t column = static_cast<std::size_t>(n.output_length);  // X's place in section 2
  m_or_imply_check(n);
  EXPECT_EQ(na->gate_char[column], 'o') << na->gate_char;
  EXPECT_EQ(g1->gate_char[column], 'O') << g1->gate_char;
  EXPECT_EQ(r->gate_char[column], '.') << r->gate_char;
  gate_char_free(n.and_root);
}

}  // namespace
}  // namespace velquor::multilevel
