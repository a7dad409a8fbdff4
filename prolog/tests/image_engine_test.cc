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

namespace velquor::prolog {
namespace {

std::string source_dir() {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/"));
}

std::uint32_t consult_text(const std::string& text, int mode = 0) {
  std::FILE* fp = std::tmpfile();
  std::fputs(text.c_str(), fp);
  std::rewind(fp);
  const std::uint32_t n = consult(mode, fp, GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
  std::fclose(fp);
  return n;
}

// Standard output of a query.
std::string run(const std::string& query) {
  testing::internal::CaptureStdout();
  consult_text(query);
  return testing::internal::GetCapturedStdout();
}

class ImageEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/velquor-image-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    image_ = name;
  }
  void TearDown() override {
    release_mem();
    std::remove(image_.c_str());
  }

  // A fresh memory of the model with the builtins declared.
  void fresh(int model) {
    release_mem();
    testing::internal::CaptureStderr();
    ASSERT_EQ(init_mem(model, 1), 0);
    testing::internal::GetCapturedStderr();
    std::FILE* fp = std::fopen((source_dir() + "/prg_blt.pl").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    max_bltin_pred_id = consult(1, fp, GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
    std::fclose(fp);
  }

  int load(int model) {
    release_mem();
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_mem(model, 1), 0);
    testing::internal::GetCapturedStderr();
    std::FILE* fp = std::fopen(image_.c_str(), "rb");
    testing::internal::CaptureStdout();
    const int status = image_load(fp);
    const std::string out = testing::internal::GetCapturedStdout();
    std::fclose(fp);
    if (status == 0) {
      EXPECT_EQ(out, "image load completed.\n");
    }
    return status;
  }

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
  testing::internal::CaptureStdout();
  ASSERT_EQ(image_load(fp), 0);
  testing::internal::GetCapturedStdout();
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
