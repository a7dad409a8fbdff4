// Images through the engine itself: saved by the image_save builtin, loaded into a fresh memory
// as a host does before every translation, and refused under another memory model.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "prolog/atoms.h"
#include "prolog/clause_store.h"
#include "prolog/image.h"
#include "prolog/memory.h"
#include "tests/support/captured_output.h"
#include "tests/support/temp_files.h"

namespace velquor::prolog {
namespace {

std::string source_dir() {
  return VELQUOR_PROLOG_DIR;
}

std::uint32_t consult_text(const std::string& text, int mode = 0) {
  test_support::TempStream fp(text);
  return consult(mode, fp, GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
}

// Standard output of a query.
std::string run(const std::string& query) {
  test_support::CapturedOutput captured(test_support::StdStream::out);
  consult_text(query);
  return captured.text();
}

class ImageEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { image_ = tmp_.write("test.img", "").string(); }
  void TearDown() override { release_mem(); }

  // A fresh memory of the model with the builtins declared.
  void fresh(int model) {
    release_mem();
    test_support::CapturedOutput captured(test_support::StdStream::err);
    ASSERT_EQ(init_mem(model, 1), 0);
    captured.text();
    std::FILE* fp = std::fopen((source_dir() + "/prg_blt.pl").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    max_bltin_pred_id = consult(1, fp, GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
    std::fclose(fp);
  }

  int load(int model) {
    release_mem();
    test_support::CapturedOutput captured(test_support::StdStream::err);
    EXPECT_EQ(init_mem(model, 1), 0);
    captured.text();
    std::FILE* fp = std::fopen(image_.c_str(), "rb");
    test_support::CapturedOutput captured2(test_support::StdStream::out);
    const int status = image_load(fp);
    const std::string out = captured2.text();
    std::fclose(fp);
    if (status == 0) {
      EXPECT_EQ(out, "image load completed.\n");
    }
    return status;
  }

  test_support::TempDir tmp_{"velquor-image"};
  std::string image_;
};

const char* const kProgram =
    "colour(red).\n"
    "colour('light green').\n"
    "pair(X, f(Y, [1, 2])) :- colour(Y), display(X).\n"
    "?- atom_value_set(which, red).\n";

TEST_F(ImageEngineTest, ReloadedImageListsAndAnswersAsBefore) {
  fresh(3);
  run(kProgram);
  run("?- image_save('" + image_ + "').\n");
  const std::string listed = run("?- list.\n");
  ASSERT_NE(listed.find("pair(L0,f(G0,'.'(1,'.'(2,'[]')))):-"), std::string::npos) << listed;

  for (int round = 0; round < 2; ++round) {  // a host loads the image for every translation
    ASSERT_EQ(load(3), 0);
    EXPECT_EQ(run("?- list.\n"), listed);
    EXPECT_NE(run("?- pair(a, P), disp_sc, display(P), nl.\n").find("af(red,.(1,.(2,[])))\n"),
              std::string::npos);
    EXPECT_NE(run("?- atom_value_read(which, X), display(X), nl.\n").find("red\n"),
              std::string::npos);
    EXPECT_NE(atom_find("colour", 1), 0u);
  }
}

TEST_F(ImageEngineTest, ImageLoadedOverAnAtomAreaOfTheSameLengthIsLookedUpAfresh) {
  fresh(3);
  run(kProgram);
  run("?- image_save('" + image_ + "').\n");
  // Another program whose atoms fill exactly as many words: the loaded area ends where the
  // replaced one did, yet a lookup must find the image's atoms and not the replaced ones.
  fresh(3);
  std::string other = kProgram;
  for (std::size_t at; (at = other.find("colour")) != std::string::npos;)
    other.replace(at, 6, "cooler");
  run(other);
  run("?- atom('" + std::string(image_.size(), 'z') + "').\n");  // as long as the image's path
  const std::uint32_t replaced_end = atom_append_posit;
  std::FILE* fp = std::fopen(image_.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  test_support::CapturedOutput captured(test_support::StdStream::out);
  ASSERT_EQ(image_load(fp), 0);
  captured.text();
  std::fclose(fp);
  ASSERT_EQ(atom_append_posit, replaced_end);
  EXPECT_NE(atom_find("colour", 1), 0u);
  EXPECT_EQ(atom_find("cooler", 1), 0u);
  EXPECT_NE(run("?- pair(a, P), disp_sc, display(P), nl.\n").find("af(red,.(1,.(2,[])))\n"),
            std::string::npos);
}

TEST_F(ImageEngineTest, ImageOfAnotherModelIsRefusedAndLeavesAnEmptyStore) {
  fresh(3);
  run(kProgram);
  run("?- image_save('" + image_ + "').\n");
  EXPECT_EQ(load(2), -1);
  EXPECT_EQ(db_append_posit, TRAIL_STK_BTM + kDirectoryWords);
  EXPECT_EQ(atom_append_posit, MEM_SIZE + kAtomBuckets);
  for (std::uint32_t i = 0; i < kDirectoryWords; ++i) ASSERT_EQ(mem[TRAIL_STK_BTM + i], 0u);
  EXPECT_EQ(atom_find("colour", 1), 0u);
}

}  // namespace
}  // namespace velquor::prolog
