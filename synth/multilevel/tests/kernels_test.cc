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

// Groups built from output sections given by hand: one section per AND gate (ids 1, 2, ... in
// list order), the literal columns left empty. Each group is written as its cover's terms, head
// first, as gate id and mark.
struct GroupCase {
  const char* name;
  std::vector<std::string> sections;
  std::vector<std::string> groups;  // in group-list order
};

class KernelGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(KernelGroupTest, GroupsFollowTheOutputSections) {
  const GroupCase& c = GetParam();
  Network& n = net();
  std::vector<std::vector<int>> terms(c.sections.size(), std::vector<int>{1});
  std::vector<int> all;
  for (std::size_t t = 0; t < terms.size(); ++t) all.push_back(static_cast<int>(t));
  testing::build_outputs(n, 1, terms, {all});
  const std::string literals(static_cast<std::size_t>(n.nums_length + n.m_or_length), '-');
  std::size_t k = 0;
  for (Gate* g = n.and_root; g; g = g->same_next) g->gate_char = c.sections[k++] + literals;
  const KernelSet set = kernel_org_alloc(n);
  std::vector<std::string> got;
  for (const KGroup& g : set.groups) {
    std::string s;
    for (const KTerm& t : g.org.terms) s += (s.empty() ? "" : " ") + std::to_string(t.gate->id) + t.mark;
    got.push_back(s);
  }
  EXPECT_EQ(got, c.groups);
  gate_char_free(n.and_root);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, KernelGroupTest,
    ::testing::Values(
        // Gates 1 and 2 feed the same OR gates: one group, which gate 2 does not define again;
        // gate 3 feeds fewer and defines its own.
        GroupCase{"same_ors", {"OO.", "OO.", ".O."}, {"3O", "2O 1O"}},
        // A gate that drives an output directly is in no group.
        GroupCase{"direct_output", {"A.", "O.", "O."}, {"3O 2O"}},
        // 'o' where the defining gate has 'O' makes an optional term, which still defines a
        // group of its own; a gate with 'O' where the defining gate has 'o' is refused.
        GroupCase{"optional", {"OO", "Oo", ".O"}, {"3O", "2O", "2o 1O"}},
        GroupCase{"only_optional", {"O.", "o."}, {"2O", "2o 1O"}},
        // A gate that feeds nothing takes every other such gate, and no gate that feeds one.
        GroupCase{"feeds_nothing", {"..", "..", "O."}, {"3O", "2O 1O"}},
        // Terms join in list order whichever gate defines the group.
        GroupCase{"later_definer", {".O", "OO", "OO", ".O"}, {"3O 2O", "4O 1O"}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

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
