#include "netlist/fpganet/assoc.h"

#include <gtest/gtest.h>

namespace velquor::fpganet {
namespace {

TEST(AssocArray, KeysKeepInsertionOrderAndLookupNeverInserts) {
  AssocArray<int> map;
  map.set("b", 1);
  map.set("a", 2);
  map["c"] = 3;
  EXPECT_EQ(map.lookup("missing"), 0);
  EXPECT_FALSE(map.contains("missing"));
  map.set("b", 9);  // replaced in place, keeps its first place
  EXPECT_EQ(map.keys(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(map.lookup("b"), 9);
  EXPECT_EQ(map["d"], 0);  // operator[] adds a missing key
  EXPECT_EQ(map.keys().back(), "d");
}

TEST(AssocMatrix, PairSlotIsStableAndUnsetReadsZero) {
  AssocMatrix<int> m;
  m("u1", "A") = 4;
  EXPECT_EQ(m("u1", "A"), 4);
  EXPECT_EQ(m.lookup("u1", "A"), 4);
  EXPECT_EQ(m.lookup("u1", "B"), 0);
}

}  // namespace
}  // namespace velquor::fpganet
