#include "synth/multilevel/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/stat.h"
#include "synth/multilevel/tests/networks.h"
#include "synth/multilevel/tidy.h"

namespace velquor::multilevel {
namespace {

// One output, the OR of `terms`; a literal is +k or -k for input pin k + 1 (k = 1 is a).
void build_cover(Network& n, int inputs, const std::vector<std::vector<int>>& terms) {
  std::vector<int> all;
  for (std::size_t t = 0; t < terms.size(); ++t) all.push_back(static_cast<int>(t));
  testing::build_outputs(n, inputs, terms, {all});
  insert_and(n);
  insert_or(n);
  gate_char_set(n);
}

// A kernel as its terms' literal strings over the block inputs a, b, ... (columns of the
// constant-high pin left out), sorted.
std::vector<std::string> shape(const Kernel& k, int inputs) {
  std::vector<std::string> out;
  for (const KTerm& t : k.terms) {
    std::string s;
    // Input pins stand in pin_root order, the newest (highest id) first.
    for (int x = 1; x <= inputs; ++x) s += t.literals[static_cast<std::size_t>(inputs - x)];
    out.push_back(s);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Case {
  const char* name;
  int inputs;
  std::vector<std::vector<int>> cover;
  std::vector<std::vector<std::string>> kernels;  // each sorted; in candidate-list order
};

class KernelTest : public ::testing::TestWithParam<Case> {};

TEST_P(KernelTest, CandidatesOfOneGroup) {
  const Case& c = GetParam();
  Network& n = net();
  build_cover(n, c.inputs, c.cover);
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  ASSERT_EQ(set.groups.size(), 1u);
  const KGroup& g = set.groups.front();
  EXPECT_EQ(g.org.term_num, static_cast<int>(c.cover.size()));
  std::vector<std::vector<std::string>> got;
  for (const Kernel& k : g.kernels) got.push_back(shape(k, c.inputs));
  EXPECT_EQ(got, c.kernels);
  EXPECT_EQ(g.kernel_num, static_cast<int>(c.kernels.size()));
  gate_char_free(n.and_root);
}

INSTANTIATE_TEST_SUITE_P(
    Covers, KernelTest,
    ::testing::Values(
        // ab + ac + ad: divided by a, the kernel b + c + d with co-kernel a; the cover itself
        // is not cube-free.
        Case{"ab_ac_ad", 4, {{1, 2}, {1, 3}, {1, 4}}, {{"#--P", "#-P-", "#P--"}}},
        // abx + aby + abz: one kernel x + y + z with co-kernel ab; the one reached through a
        // after b shares b in an earlier column and is gone.
        Case{"abx_aby_abz", 5, {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}}, {{"##--P", "##-P-", "##P--"}}},
        // a + b: cube-free, no literal twice: the cover is the only candidate.
        Case{"a_b", 2, {{1}, {2}}, {{"-P", "P-"}}},
        // ab + a'c: no literal of one polarity twice beyond a single term: the cover only.
        Case{"ab_nac", 3, {{1, 2}, {-1, 3}}, {{"N-P", "PP-"}}},
        // ac + ad + bc + bd: columns are tried from the highest input down (d, c, b, a), each
        // kernel pushed at the head: c + d by a, c + d by b, a + b by c, a + b by d, then the
        // cover, which is cube-free itself.
        Case{"ac_ad_bc_bd", 4, {{1, 3}, {1, 4}, {2, 3}, {2, 4}},
             {{"#--P", "#-P-"}, {"-#-P", "-#P-"}, {"-P#-", "P-#-"}, {"-P-#", "P--#"}, {"-P-P", "-PP-", "P--P", "P-P-"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(KernelGroups, ASingleAndGateBuildsNothing) {
  Network& n = net();
  build_cover(n, 2, {{1, 2}});
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  EXPECT_TRUE(set.groups.empty());
  gate_char_free(n.and_root);
}

}  // namespace
}  // namespace velquor::multilevel
