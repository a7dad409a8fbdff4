// The name counters of the rebuild: a counter that reaches its limit stops the run instead of
// wrapping or writing a name past it.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "netlist/utils/polarfix/reduction.h"

namespace velquor::polarfix {
namespace {

TEST(NameCounters, SkipTakenNamesAndStopAtTheLimit) {
  std::unordered_set<std::string> taken{"in1", "in3"};
  int counter = 1;
  EXPECT_EQ(fresh_name("in", counter, taken, 5), "in2");
  EXPECT_EQ(fresh_name("in", counter, taken, 5), "in4");
  EXPECT_THROW(fresh_name("in", counter, taken, 5), Stop);
  counter = 1;
  taken.insert("in2");
  taken.insert("in4");
  EXPECT_THROW(fresh_name("in", counter, taken, 5), Stop);  // every value below 5 is taken
}

TEST(NameCounters, InstanceNamesStopTheRunAtTheLimit) {
  Reduction r;
  for (int k = 0; k < 3; ++k) {
    FInst f;
    f.cls.code = kInv;
    f.name = "x" + std::to_string(k);
    r.insts.push_back(f);
  }
  std::unordered_set<std::string> taken{"inv-1"};
  r.name_limit = 5;
  std::vector<Group> groups = name_instances(r, {0, 1, 2}, taken);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(r.insts[2].name, "inv-2");  // a group lists its instances newest first
  EXPECT_EQ(r.insts[0].name, "inv-4");
  r.name_limit = 4;
  try {
    name_instances(r, {0, 1, 2}, taken);
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.message, "polarfix: no free name of the form inv-<n> below 4, sorry.\n");
  }
}

}  // namespace
}  // namespace velquor::polarfix
