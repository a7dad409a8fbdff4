/*
 * Checks how polarfix_args turns a word list into Options: one command line is accepted and
 * compared field by field, then a table of malformed ones must each be refused. Both tests go
 * through parse, which discards whatever the parser prints.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "netlist/utils/polarfix/polarfix.h"

namespace velquor::polarfix {
namespace {

// The words start at the first real argument, with no program name in front.
bool parse(std::vector<std::string> args, Options& o) {
  std::FILE* null = std::fopen("/dev/null", "w");
  bool ok = polarfix_args(args, o, null);
  std::fclose(null);
  return ok;
}

TEST(PolarfixArgs, ListsRunToTheNextOption) {
  Options o;
  ASSERT_TRUE(parse({"-a", "top", "d1", "d2", "-r", "r1", "r2", "-w", "out", "-f"}, o));
  EXPECT_EQ(o.top, "top");
  EXPECT_EQ(o.rewritable, (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(o.read_only, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(o.write_dir, "out");
  EXPECT_TRUE(o.all);
  EXPECT_TRUE(o.flat);
}

TEST(PolarfixArgs, RefusesRepeatsAndMissingParts) {
  const std::vector<std::vector<std::string>> refused = {
      {"top", "d", "-w"},                       // -w without its directory
      {"top", "d", "-w", "o", "-r"},            // -r without a directory
      {"top", "d", "-r", "a", "-r", "b", "-w", "o"},
      {"top", "d", "-w", "o", "-w", "p"},
      {"top", "d", "-a", "e", "-w", "o"},       // a second rewritable list
      {"top", "-r", "d", "-w", "o"},            // no rewritable directory
      {"top", "d", "-a", "-f"},                 // no write directory
  };
  for (const auto& args : refused) {
    // Fresh Options for each row, so values left by a refused line cannot affect the next.
    Options o;
    EXPECT_FALSE(parse(args, o)) << args.size();
  }
}

}  // namespace
}  // namespace velquor::polarfix
