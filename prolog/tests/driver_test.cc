// The translator driver over a small install tree of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "prolog/driver.h"
#include "prolog/memory.h"
#include "prolog/toplevel.h"

namespace velquor::prolog {
namespace {

namespace fs = std::filesystem;

std::string g_claimed;
void record_claim(const char* text) { g_claimed += text; }
const char* image_name(int) { return "com/test_n.img"; }

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velquor-driver-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "com");
    fs::copy_file(fs::path(__FILE__).parent_path().parent_path() / "prg_blt.pl",
                  root_ / "com" / "prg_blt.pl", fs::copy_options::overwrite_existing);
    write("com/vorn_trns.pl", "show(N) :- atom_value_read(N, V), display(V), nl.\n");
    ::setenv("VELQUOR", root_.c_str(), 1);
    ___image_file_path = image_name;
    set_trans_claim(record_claim);
    g_claimed.clear();
    release_mem();
    ::testing::internal::CaptureStderr();
    init_mem(2, 1);
    ::testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    release_mem();
    set_trans_claim(nullptr);
    fs::remove_all(root_);
  }
  void write(const std::string& relative, const std::string& text) {
    std::ofstream(root_ / relative) << text;
  }
  fs::path root_;
};

TEST_F(DriverTest, HandsTheInputsOverAsGlobalValuesAndFollowsTheLastDirective) {
  write("com/vorntrns.pl",
        ":- show(file_name), show(mode_flg), show(trns_mode), show(out_file_name), "
        "show(image_file_name).\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(trans("sim", "design.v", "severe", 2, nullptr), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string image = (root_ / "com/test_n.img").string();
  EXPECT_EQ(g_claimed, "Make '" + image + "'.\n");
  EXPECT_NE(out.find("design.v\nsim\nsevere\nsevere\n" + image + "\n"), std::string::npos) << out;
  EXPECT_EQ(prolog_stack_has_been_initialized, 1);

  // Later calls keep the program and only run the translation file again.
  g_claimed.clear();
  write("com/vorntrns.pl", ":- show(file_name), equal(0, 1).\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(trans("exp", "other.v", "out.hsl", 2, nullptr), -1);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("other.v\nno\n"), std::string::npos);
  EXPECT_EQ(g_claimed, "");
}

TEST_F(DriverTest, MissingSourcesAndBreakPointsFail) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(trans("sim", "design.v", "loose", 2, nullptr), -1);
  EXPECT_EQ(trans("exp", ".", "x", 2, nullptr), -1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(g_claimed.find("Error: (vornread) cannot open '" + (root_ / "com/vorntrns.pl").string() + "'.\n"),
            std::string::npos)
      << g_claimed;
}

TEST_F(DriverTest, ABreakPointIsContinuedBySourceDotOutsideSimulation) {
  write("com/vorntrns.pl", ":- display(first), nl, break, show(mode_flg).\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(trans("exp", "design.v", "out.hsl", 2, nullptr), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("first\nexp\n"), std::string::npos);

  // The run saved by the break goes on from the goal after it, with the new inputs.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(trans("chk", ".", "top", 2, nullptr), 0);
  const std::string resumed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(resumed.find("chk\n"), std::string::npos) << resumed;
  EXPECT_EQ(resumed.find("first"), std::string::npos) << resumed;

  // A failed run drops the break point: source "." then has nothing to continue.
  write("com/vorntrns.pl", ":- break, equal(0, 1).\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(trans("exp", "design.v", "out.hsl", 2, nullptr), -1);
  EXPECT_EQ(trans("exp", ".", "out.hsl", 2, nullptr), -1);
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace velquor::prolog
