// task and peep on an installed design: a stage with two states and a task, built from
// design-model records as the translator sends them.
#include <string>

#include "sim/kernel/model_commands.h"
#include "sim/kernel/small_commands.h"
#include "sim/kernel/tests/shell_session.h"
#include "sim/model/classes.h"
#include "sim/model/install.h"
#include "sim/model/tests/design_testing.h"

namespace velquor::kernel {
namespace {

using model::testing::atom;
using model::testing::E;
using model::testing::pack;
using model::testing::run;

class TaskTest : public Session {
 protected:
  void SetUp() override {
    Session::SetUp();
    model_commands_init();
    static bool made = false;
    if (!made) {
      made = true;
      const auto m = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("fsmt"), E});
      const auto st = run({0, pack(35925, 0, 0), pack(1, 0, 0), atom("st"), pack(2, 0, 0), m, E});
      const auto s0 = run({0, pack(36502, 0, 0), pack(1, 0, 0), atom("s0"), pack(2, 0, 0), st, E});
      run({0, pack(36502, 0, 0), pack(1, 0, 0), atom("s1"), pack(2, 0, 0), st, E});
      run({0, pack(36729, 0, 0), pack(1, 0, 0), atom("go"), pack(2, 0, 0), st, E});
      run({0, pack(36729, 0, 0), pack(1, 0, 0), atom("idle"), pack(2, 0, 0), st, E});
      run({4, st, pack(11, 0, 0), s0});
    }
    // Another test of this binary may have left its own design installed.
    if (TOP_module == nullptr || TOP_module->class_of != model::find_class("fsmt")) {
      TOP_module = nullptr;
      model::install_class(model::find_class("fsmt"), nullptr);
    }
    ASSERT_NE(TOP_module, nullptr);
    Environment.position = TOP_module;
    Environment.mark = TOP_module;
    stage_ = model::vorn_get("st", nullptr);
    ASSERT_NE(stage_, nullptr);
  }
  void TearDown() override {
    if (stage_ != nullptr) stage_->flags &= ~0x000F;
    Session::TearDown();
  }
  model::FACILITY* stage_ = nullptr;
};

TEST_F(TaskTest, OnlyActiveStagesAreListedWithTheirRunningTasks) {
  Tokens t{"task"};
  EXPECT_EQ(cmd_task(t), 0);
  EXPECT_EQ(read(out_), "");  // nothing active
  stage_->flags |= 0x0001;
  model::FACILITY* go = model::vorn_get("st.go", nullptr);
  ASSERT_NE(go, nullptr);
  model::VALUE* saved = go->value;
  go->value = model::VALUE_one;
  EXPECT_EQ(cmd_task(t), 0);
  go->value = saved;
  EXPECT_EQ(read(out_), "/st\t(s0)\t:\tgo\n");
}

TEST_F(TaskTest, PeepShowsTheRecordInLinesOfEight) {
  Tokens t{"peep", "st", "16"};
  EXPECT_EQ(cmd_peep(t), 0);
  const std::string out = read(out_);
  // The address line, eight bytes ending in a newline, eight bytes each followed by a blank.
  const size_t first = out.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.substr(first + 1, 6), "8c 55 ");  // the stage code, big-endian
  const std::string rest = out.substr(first + 1);
  ASSERT_EQ(rest.size(), 24u + 24u + 1u);
  EXPECT_EQ(rest[23], '\n');
  EXPECT_EQ(rest.substr(rest.size() - 2), " \n");
  Tokens raw{"peep", "%7ffc0000", "16"};
  EXPECT_EQ(cmd_peep(raw), 200);  // no raw addresses
}

}  // namespace
}  // namespace velquor::kernel
