#include "prolog/vorn_tokens.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "prolog/memory.h"
#include "prolog/tests/engine_session.h"
#include "prolog/vorn_lexer.h"
#include "tests/support/temp_files.h"

namespace velquor::prolog {
namespace {

using testing::EngineSession;
namespace fs = std::filesystem;

constexpr const char* kTokensPrelude =
    "show(X) :- display(X), nl.\n"
    "toks([]) :- !, show(end).\n"
    "toks([T|R]) :- show(T), toks(R).\n"
    ":- disp_sc.\n";

class VornTokensTest : public ::testing::Test {
 protected:
  VornTokensTest() { session_ = std::make_unique<EngineSession>(); }
  ~VornTokensTest() override { session_.reset(); }
  std::string file(const std::string& name, const std::string& text) {
    std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return path;
  }
  std::string read(const std::string& path) {
    return session_->run(std::string(kTokensPrelude) + ":- vorn_see('" + path +
                         "'), vorn_get_token(L), toks(L), vorn_seen.\n");
  }
  // What the reading printed between the "==REF==" line and the area report.
  static std::string tokens(const std::string& out) {
    std::size_t from = out.find('\n', out.find("==REF==")) + 1;
    return out.substr(from, out.find("vorn area") - from);
  }

  test_support::TempDir tmp_{"vorn-tokens"};
  fs::path dir_ = tmp_.path();
  std::unique_ptr<EngineSession> session_;
};

TEST_F(VornTokensTest, TokensArriveAsAListInTheVornArea) {
  std::string out = read(file("a.v", "x := 0x12345 ; 7\n"));
  EXPECT_EQ(tokens(out), "x\n:=\nconst\n20\n9029\n1\n;\n7\nend\n");
  // Eight tokens of three words each and the closing [] word.
  EXPECT_EQ(vorn_append_position(), MEM_SIZE + ATOM_AREA_SIZE + 8 * 3 + 1);
  EXPECT_NE(out.find("vorn area 99% remained.\n"), std::string::npos);
}

TEST_F(VornTokensTest, MacrosLastAsLongAsTheEngineMemory) {
  std::string define = file("define.v", "%d W 4\n");
  std::string use = file("use.v", "W\n");
  read(define);
  EXPECT_EQ(tokens(read(use)), "4\nend\n");
  // A new memory (the simulator's next vornread) starts without the old macros.
  session_.reset();
  session_ = std::make_unique<EngineSession>();
  EXPECT_EQ(tokens(read(use)), "W\nend\n");
  EXPECT_EQ(vorn_lexer().macro_count(), 0u);
}

TEST_F(VornTokensTest, ReleasedMemoryForgetsAnOpenSource) {
  std::string src = file("open.v", "a b\n");
  session_->run(":- vorn_see('" + src + "').\n");
  EXPECT_TRUE(vorn_lexer().is_open());
  session_.reset();
  session_ = std::make_unique<EngineSession>();
  // The source of the old memory is closed; a new one can be opened.
  std::string out = read(src);
  EXPECT_EQ(tokens(out), "a\nb\nend\n");
}

TEST_F(VornTokensTest, TheReaderMakesNoAtomsOfItsOwn) {
  // After reading, the atom table holds the program's atoms, the file name, the tokens and
  // "const": nothing that the dumps and the cross reference would show as a stray name.
  std::string src = file("a.v", "a b\n");
  const std::string before = session_->run(std::string(kTokensPrelude) + ":- dump_atom.\n");
  read(src);
  std::string after = session_->run(":- dump_atom.\n");
  for (const char* expected : {"a/0\n", "b/0\n", "const/0\n"}) {
    const std::size_t at = after.find(expected);
    ASSERT_NE(at, std::string::npos) << expected;
    after.erase(at, std::string(expected).size());
  }
  const std::size_t name = after.find(src + "/0\n");
  ASSERT_NE(name, std::string::npos);
  after.erase(name, src.size() + 3);
  EXPECT_EQ(after, before);
}

TEST_F(VornTokensTest, MacroResetNeedsAnOpenSource) {
  std::string define = file("define.v", "%d W 4\n");
  read(define);
  std::string use = file("use.v", "W\n");
  EXPECT_EQ(session_->run(":- macro_reset.\n"), "no\n");
  EXPECT_EQ(tokens(session_->run(std::string(kTokensPrelude) + ":- vorn_see('" + use +
                                 "'), macro_reset, vorn_get_token(L), toks(L), vorn_seen.\n")),
            "W\nend\n");
}

using VornTokensDeathTest = VornTokensTest;

TEST_F(VornTokensDeathTest, ArgumentsOfTheWrongKindStopTheEngine) {
  std::string src = file("s.v", "a\n");
  struct Case {
    std::string program;
    const char* message;
  };
  const Case cases[] = {
      {":- vorn_see(f(x)).", "prolog: crash in vorn_see\\(\\). argument is miss match\n"},
      {":- vorn_see('" + src + "'), vorn_get_token(x).",
       "\\?get_token: crash in vorn_get_token. X is not a variable.\n"},
      {":- vorn_see('" + src + "'), vorn_get_position(3).",
       "prolog: crash in vorn_get_position\\(\\). argument is not var\n"},
      {":- vorn_see('" + src + "'), vorn_get_append_posit(a).",
       "prolog: crash in vorn_get_append_posit\\(\\). argument is not var\n"},
      {":- vorn_see('" + src + "'), vorn_skip(a).",
       "prolog: crash in vorn_skip\\(\\). argument are miss match\n"},
      {":- vorn_see('" + src + "'), vorn_set_append_posit(x).",
       "prolog: crash in vorn_set_append_posit\\(\\). argument are miss match\n"},
      // A position outside the vorn area would put the end word anywhere in the memory.
      {":- vorn_see('" + src + "'), vorn_set_append_posit(12).",
       "prolog: crash in vorn_set_append_posit\\(\\). argument are miss match\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(session_->run_to_stop(c.program + "\n"), ::testing::ExitedWithCode(255), c.message)
        << c.program;
  }
}

TEST_F(VornTokensDeathTest, FullVornAreaStopsTheEngine) {
  // Model m holds 0x40000 words of tokens, 87381 of them, and a goal stack deep enough to
  // walk them all.
  session_.reset();
  session_ = std::make_unique<EngineSession>(0);
  std::string text;
  for (int i = 0; i < 90000; ++i) text += "t ";
  std::string src = file("big.v", text);
  EXPECT_EXIT(session_->run_to_stop(std::string(kTokensPrelude) +
                                    "walk([]) :- !.\nwalk([_|R]) :- walk(R).\n"
                                    ":- vorn_see('" + src + "'), vorn_get_token(L), walk(L).\n"),
              ::testing::ExitedWithCode(255), "prolog: crash in assert_vorn_token. no space.\n");
}

}  // namespace
}  // namespace velquor::prolog
