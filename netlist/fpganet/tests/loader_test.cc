/*
 * Pins down the loader's path and name helpers with literal inputs and exact expected results.
 */
#include "netlist/fpganet/loader.h"

#include <gtest/gtest.h>

namespace velquor::fpganet {
namespace {

using Dirs = std::vector<std::string>;

TEST(SearchDirectories, CommandLineFirstThenEveryPartOfThePath) {
  // The first word is the design file, so the directories start at the second.
  const Dirs words{"top.nld", "d1", "d2"};
  EXPECT_EQ(search_directories(words, nullptr), (Dirs{"d1", "d2"}));
  // Empty parts stay (they stand for the working directory when a path is built).
  EXPECT_EQ(search_directories(words, "a::b:"), (Dirs{"d1", "d2", "a", "", "b", ""}));
  // An empty path still counts as one empty part, while a null one adds nothing.
  EXPECT_EQ(search_directories({"top.nld"}, ""), (Dirs{""}));
}

TEST(ConvertName, BracketsBecomeAngles) {
  std::string name = "d[0][x]";
  convert_name(name);
  EXPECT_EQ(name, "d<0><x>");
}

// The slash stays on the result, so a file name can be appended directly.
TEST(DirectoryOf, WhereTheFilesBesideAnOutputGo) {
  EXPECT_EQ(directory_of(""), "");
  EXPECT_EQ(directory_of("top.xnf"), "");
  EXPECT_EQ(directory_of("out/top.xnf"), "out/");
  EXPECT_EQ(directory_of("/tmp/a/top.xnf"), "/tmp/a/");
}

}  // namespace
}  // namespace velquor::fpganet
