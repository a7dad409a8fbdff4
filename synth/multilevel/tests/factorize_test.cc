#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/kernels.h"
#include "synth/multilevel/restructure.h"
#include "synth/multilevel/stat.h"
#include "synth/multilevel/tidy.h"

namespace velquor::multilevel {
namespace {

// One output, the OR of two-literal terms over inputs a, b, c, ... (pins 2, 3, 4, ...).
Gate* build(Network& n, int inputs, const std::vector<std::vector<int>>& terms) {
  network_reset(n);
  std::vector<Pin*> in(static_cast<std::size_t>(inputs) + 2);
  for (int i = 1; i <= inputs + 1; ++i) in[static_cast<std::size_t>(i)] = make_input_pin(n, i);
  Gate* o = make_gate(n, kOr, 1);
  int id = 0;
  for (const auto& t : terms) {
    Gate* a = make_gate(n, kAnd, ++id);
    for (int l : t) connect(n, a, in[static_cast<std::size_t>(l) + 1]);
    connect(n, o, a->fout);
  }
  n.and_id_max = static_cast<std::uint32_t>(id);
  n.or_id_max = 1;
  Gate* r = make_gate(n, kResult, 1);
  connect(n, r, o->fout);
  gate_classify(n);
  nums_set(n);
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

}  // namespace
}  // namespace velquor::multilevel
