// A second program on the kernel: its identity record changes the prompt, the image names and
// the model-file release, and kairo2's comes back when it is set again.
#include <gtest/gtest.h>

#include <string>

#include "prolog/memory.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/tokenizer.h"

namespace velquor::kernel {
namespace {

const ProgramIdentity kOther{"kairo",     "KAIRO",     "KAIRO> ",
                             "doc/kairo", "lib/kairo", "com/kai1_",
                             model::ModelRelease::R1_1};

struct ImageCase {
  int model;
  const char* kairo2;
  const char* other;
};

TEST(ProgramIdentityTest, PromptImagesAndReleaseFollowTheRecord) {
  const ImageCase cases[] = {
      {prolog::kModelM, "com/kai2_m.img", "com/kai1_m.img"},
      {prolog::kModel8, "com/kai2_m.img", "com/kai1_m.img"},
      {prolog::kModelN, "com/kai2_n.img", "com/kai1_n.img"},
      {prolog::kModelSSS, "com/kai2_sss.img", "com/kai1_sss.img"},
      {prolog::kModelLLL, "com/kai2_lll.img", "com/kai1_lll.img"},
      {prolog::kModelCount, "", ""},
      {-1, "", ""},
  };
  EXPECT_EQ(command_prompt(), "KAIRO2> ");
  for (const ImageCase& c : cases) EXPECT_STREQ(image_file_path(c.model), c.kairo2) << c.model;

  set_program_identity(kOther);
  EXPECT_EQ(command_prompt(), "KAIRO> ");
  EXPECT_EQ(program_identity().model_release, model::ModelRelease::R1_1);
  for (const ImageCase& c : cases) EXPECT_STREQ(image_file_path(c.model), c.other) << c.model;

  set_program_identity(kKairo2Identity);
  EXPECT_EQ(command_prompt(), "KAIRO2> ");
  for (const ImageCase& c : cases) EXPECT_STREQ(image_file_path(c.model), c.kairo2) << c.model;
}

}  // namespace
}  // namespace velquor::kernel
