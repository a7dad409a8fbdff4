/*
 * Checks how the shell reads words, quotes names, moves through the module tree and nests scripts,
 * and how pin types and totals are derived. Command text comes from in-memory strings or a script
 * on disk, and results are compared with exact output, so wording and spacing count. Cells are
 * loaded before the modules that use them, and a module is installed as top_module before a Shell
 * works on it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "netlist/cellfit/listings.h"
#include "netlist/cellfit/shell.h"
#include "netlist/core/tests/support.h"
#include "tests/support/temp_files.h"

namespace velquor::cellfit {
namespace {

using netlist::testing::CapturedModel;

using test_support::stream_holding;

TEST(ShellWords, TokensCommentsAndEscapes) {
  // After "c" the ";" starts a comment: an empty word; a lone "@" at the end is one too.
  std::FILE* in = stream_holding("  move\t/u1 ; comment\n\n@;a@ b@\nc;d\n@");
  std::string w;
  std::vector<std::string> words;
  // The text holds seven words, so the eighth try has to meet the end of the stream; a further
  // word would make the lists differ.
  for (int i = 0; i < 8; ++i) {
    if (Shell::get_token_in_line(in, w) < 0) break;
    words.push_back(w);
    if (w.empty()) std::fgetc(in);  // the newline put back after an empty word
  }
  // An @ makes the next character plain, so @; and @ with a blank lose their special meaning, and
  // @ before a newline joins the lines. The third line and the c of the fourth thus form one word.
  EXPECT_EQ(words, (std::vector<std::string>{"move", "/u1", "", "", ";a bc", "", ""}));
  std::fclose(in);
}

TEST(ShellWords, RestOfABangLineQuotesDesignNames) {
  CapturedModel cm;
  ASSERT_EQ(cm.cell("inv-", netlist::testing::kInvPcd), 0);
  ASSERT_EQ(cm.nld("top", "(def-module top (def-comp inv- u1@;rm@ -rf@ x'y))"), 0);
  cm.m.top_module = netlist::install(cm.m, cm.m.search_class(cm.m.atom("top")));
  Shell shell(cm.m, {"cellfit", "top", "my lib", "d"});
  std::FILE* in = stream_holding(" $S/$C:$P$X$@ ;x@\ny\n");
  std::string rest = shell.get_rest_line(in, cm.m.top_module->children[0]);
  // $S and $C give the instance and class names, and $P both words after the first two, each
  // quoted and followed by a blank. A quote within a name is closed, escaped and reopened, so sh
  // would read the whole name as one word. $X stands for nothing and leaves X, and here a ; starts
  // no comment.
  EXPECT_EQ(rest, " 'u1;rm -rf x'\\''y' /'inv-' :'my lib' 'd' X ;xy");
  EXPECT_EQ(std::fgetc(in), '\n');
  std::fclose(in);
  in = stream_holding("$S.\n");
  // The top has no instance name, so $S leaves only its blank.
  EXPECT_EQ(shell.get_rest_line(in, cm.m.top_module), " .");
  std::fclose(in);
}

TEST(ShellMove, PathsAndErrors) {
  CapturedModel cm;
  ASSERT_EQ(cm.cell("inv-", netlist::testing::kInvPcd), 0);
  ASSERT_EQ(cm.nld("leaf", "(def-module leaf (def-comp inv- u4))"), 0);
  ASSERT_EQ(cm.nld("mid", "(def-module mid (def-comp leaf u2 u3 u4))"), 0);
  ASSERT_EQ(cm.nld("top", "(def-module top (def-comp mid u1))"), 0);
  Module* top = netlist::install(cm.m, cm.m.search_class(cm.m.atom("top")));
  cm.m.top_module = top;
  Shell shell(cm.m, {"cellfit", "top", "d"});
  auto path = [&](const Module* m) { return netlist::instance_name_text(cm.m, m); };
  // A backslash goes up one level like .., so the path returns from u3 to u1 before it enters u4.
  EXPECT_EQ(path(shell.move_do("/u1/u2/../u3\\u4", top)), "/u1/u4");
  EXPECT_EQ(path(shell.move_do("..", top)), "/");
  EXPECT_EQ(path(shell.move_do("u1/u3/u4", top)), "/u1/u3/u4");
  Module* u3 = shell.move_do("u1/u3", top);
  EXPECT_EQ(path(shell.move_do("/", u3)), "/");
  EXPECT_EQ(path(shell.move_do("\\", u3)), "/u1");
  EXPECT_EQ(cm.err(), "");
  // A step that fails ends the walk where it stands, at u1, and the rest of the path is not tried.
  EXPECT_EQ(path(shell.move_do("u1/nosuch/u2", top)), "/u1");
  EXPECT_EQ(cm.err(), "??error can't move into nosuch\n");
}

TEST(ShellScripts, NestingStopsAtThirtyTwoLevels) {
  // A script that runs itself: the 33rd level is the fatal stack overflow.
  char dir[] = "/tmp/cellfit-shell-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string script = std::string(dir) + "/again";
  std::FILE* f = std::fopen(script.c_str(), "w");
  std::fprintf(f, "%s\n", script.c_str());
  std::fclose(f);
  // The statement runs in a child process whose stderr is matched, so the model is built inside it
  // with its errors sent there. The script is removed by the parent.
  EXPECT_EXIT(
      {
        CapturedModel cm;
        cm.m.err = stderr;
        ASSERT_EQ(cm.nld("top", "(def-module top)"), 0);
        cm.m.top_module = netlist::install(cm.m, cm.m.search_class(cm.m.atom("top")));
        Shell shell(cm.m, {"cellfit", "top", "d"});
        std::FILE* in = stream_holding(script + "\n");
        shell.run_commands(in, cm.m.top_module);
      },
      ::testing::ExitedWithCode(1), "fp stack over flow");
  std::remove(script.c_str());
  rmdir(dir);
}

TEST(Statistics, ScalcmReportsChangesAndDerivesPinTypes) {
  CapturedModel cm;
  ASSERT_EQ(cm.cell("inv-", netlist::testing::kInvPcd), 0);
  ASSERT_EQ(cm.nld("top", "(def-module top (def-pin a type input) (def-pin y type output)"
                          " (def-comp inv- u1 u2) (def-net a u1.in) (def-net u1.nout y))"),
            0);
  Module* top = netlist::install(cm.m, cm.m.search_class(cm.m.atom("top")));
  cm.m.top_module = top;
  // A wrong power and an undefined type give scalcm something to correct: two inverters bring the
  // power to 2, and the net with u1.nout makes y an output.
  top->power = 7;
  top->pins[0]->type = netlist::kUndefined;  // y
  scalcm(cm.m, top, true);
  EXPECT_EQ(cm.out(),
            "   [/]\n"
            "\tchange power   7.000000 to 2.000000\n"
            "\tnet_num is 2\n"
            "\tdot_num is 4\n");
  EXPECT_EQ(top->pins[0]->type, netlist::kOutput);
  // Two outputs on one net: the module-mode report names the module's path.
  ASSERT_EQ(cm.nld("bad", "(def-module bad (def-pin y type output) (def-comp inv- u1 u2)"
                          " (def-net y u1.nout u2.nout))"),
            0);
  Module* bad = netlist::build(cm.m, cm.m.search_class(cm.m.atom("bad")), cm.m.ninv_v);
  EXPECT_NE(cm.err().find("??error multiple output pins are connected in class(bad)\n"),
            std::string::npos);
  // build has already counted this error, so the silent mode must leave the count unchanged.
  int errors = cm.m.error;
  netlist::derive_pin_types(cm.m, bad, netlist::DeriveMode::kSilent);
  EXPECT_EQ(cm.m.error, errors);
  netlist::derive_pin_types(cm.m, bad, netlist::DeriveMode::kModule);
  EXPECT_NE(cm.err().find("??error multiple output pins are connected in module(/)\n"),
            std::string::npos);
}

}  // namespace
}  // namespace velquor::cellfit
