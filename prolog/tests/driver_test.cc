// The translator driver over a small install tree of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "prolog/driver.h"
#include "prolog/memory.h"
#include "prolog/toplevel.h"
#include "tests/support/temp_files.h"
#include "tests/support/captured_output.h"

namespace velquor::prolog {
namespace {

namespace fs = std::filesystem;

// Collects the claim texts in a global, since set_trans_claim is given a plain function, which has
// no object to keep them in. SetUp empties it before each test.
std::string g_claimed;
void record_claim(const char* text) { g_claimed += text; }
const char* image_name(int) { return "com/test_n.img"; }

// Builds an install tree in a temporary directory and points VELQUOR at it, so that the driver
// loads the source tree's builtin declarations together with a small program. com/vorntrns.pl is
// left out: a test writes its own or relies on its absence.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "com");
    fs::copy_file(fs::path(VELQUOR_PROLOG_DIR) / "prg_blt.pl",
                  root_ / "com" / "prg_blt.pl", fs::copy_options::overwrite_existing);
    // show/1 prints the global value stored under a name, one to a line, so that directives can
    // reveal what trans handed over.
    write("com/vorn_trns.pl", "show(N) :- atom_value_read(N, V), display(V), nl.\n");
    ::setenv("VELQUOR", root_.c_str(), 1);
    ___image_file_path = image_name;
    set_trans_claim(record_claim);
    g_claimed.clear();
    // init_mem keeps a model that is already set up, so the memory must be released first for
    // model 2 to take effect. The capture keeps its report out of the test log.
    release_mem();
    test_support::CapturedOutput captured(test_support::StdStream::err);
    init_mem(2, 1);
    captured.text();
  }
  void TearDown() override {
    release_mem();
    set_trans_claim(nullptr);
  }
  void write(const std::string& relative, const std::string& text) {
    std::ofstream(root_ / relative) << text;
  }
  // Declared before root_, whose initializer reads its path.
  test_support::TempDir tmp_{"velquor-driver"};
  fs::path root_ = tmp_.path();
};

TEST_F(DriverTest, HandsTheInputsOverAsGlobalValuesAndFollowsTheLastDirective) {
  write("com/vorntrns.pl",
        ":- show(file_name), show(mode_flg), show(trns_mode), show(out_file_name), "
        "show(image_file_name).\n");
  test_support::CapturedOutput captured(test_support::StdStream::out);
  EXPECT_EQ(trans("sim", "design.v", "severe", 2, nullptr), 0);
  const std::string out = captured.text();
  const std::string image = (root_ / "com/test_n.img").string();
  EXPECT_EQ(g_claimed, "Make '" + image + "'.\n");
  // The third argument arrives under two names, trns_mode and out_file_name, hence "severe" twice.
  EXPECT_NE(out.find("design.v\nsim\nsevere\nsevere\n" + image + "\n"), std::string::npos) << out;
  EXPECT_EQ(prolog_stack_has_been_initialized, 1);

  // Later calls keep the program and only run the translation file again.
  g_claimed.clear();
  // equal(0, 1) cannot succeed, so the directive prints "no" and trans returns -1. show still
  // works, though this file does not define it.
  write("com/vorntrns.pl", ":- show(file_name), equal(0, 1).\n");
  test_support::CapturedOutput captured2(test_support::StdStream::out);
  EXPECT_EQ(trans("exp", "other.v", "out.hsl", 2, nullptr), -1);
  EXPECT_NE(captured2.text().find("other.v\nno\n"), std::string::npos);
  EXPECT_EQ(g_claimed, "");
}

TEST_F(DriverTest, MissingSourcesAndBreakPointsFail) {
  test_support::CapturedOutput captured(test_support::StdStream::out);
  // com/vorntrns.pl was not written here, so the first call cannot open it; the second asks to
  // continue with ".", and no break point has been saved.
  EXPECT_EQ(trans("sim", "design.v", "loose", 2, nullptr), -1);
  EXPECT_EQ(trans("exp", ".", "x", 2, nullptr), -1);
  captured.text();
  EXPECT_NE(g_claimed.find("Error: (vornread) cannot open '" + (root_ / "com/vorntrns.pl").string() + "'.\n"),
            std::string::npos)
      << g_claimed;
}

TEST_F(DriverTest, ABreakPointIsContinuedBySourceDotOutsideSimulation) {
  write("com/vorntrns.pl", ":- display(first), nl, break, show(mode_flg).\n");
  test_support::CapturedOutput captured(test_support::StdStream::out);
  EXPECT_EQ(trans("exp", "design.v", "out.hsl", 2, nullptr), 0);
  // break does not end the run: the goal after it still prints the mode here.
  EXPECT_NE(captured.text().find("first\nexp\n"), std::string::npos);

  // The run saved by the break goes on from the goal after it, with the new inputs.
  test_support::CapturedOutput captured2(test_support::StdStream::out);
  EXPECT_EQ(trans("chk", ".", "top", 2, nullptr), 0);
  const std::string resumed = captured2.text();
  EXPECT_NE(resumed.find("chk\n"), std::string::npos) << resumed;
  EXPECT_EQ(resumed.find("first"), std::string::npos) << resumed;

  // A failed run drops the break point: source "." then has nothing to continue.
  write("com/vorntrns.pl", ":- break, equal(0, 1).\n");
  test_support::CapturedOutput captured3(test_support::StdStream::out);
  EXPECT_EQ(trans("exp", "design.v", "out.hsl", 2, nullptr), -1);
  EXPECT_EQ(trans("exp", ".", "out.hsl", 2, nullptr), -1);
  captured3.text();
}

}  // namespace
}  // namespace velquor::prolog
