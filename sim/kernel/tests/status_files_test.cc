// Status files over a design with a stage, a segment and a stateless segment: the round trip,
// the comparison of states, and a refused file that changes nothing.
#include "sim/kernel/status_files.h"

#include <cstdio>
#include <string>

#include "sim/kernel/model_commands.h"
#include "sim/kernel/tests/shell_session.h"
#include "sim/model/classes.h"
#include "sim/model/install.h"
#include "sim/model/memory.h"
#include "sim/model/value_print.h"
#include "sim/model/tests/design_testing.h"
#include "tests/support/temp_files.h"

namespace velquor::kernel {
namespace {

using model::FACILITY;
using model::testing::atom;
using model::testing::E;
using model::testing::pack;
using model::testing::run;

// The same facility codes as in sim_designs.h, written in hexadecimal: 0x8C55 is 35925, the stage.
constexpr uint32_t kStage = 0x8C55, kSegment = 0x8D55, kState = 0x8E96, kRegister = 0x89B1;

// Gives every test the installed design segs and a file name in a temporary directory of its own.
// The design lives as long as the process, so register values and states carry over from one test
// to the next. Tests therefore set or save the values they depend on before they compare.
class StatusFileTest : public Session {
 protected:
  void SetUp() override {
    Session::SetUp();
    model_commands_init();
    status_files_init();
    // The class records are global and outlive the fixture, so they are sent only once per
    // process.
    static bool made = false;
    if (!made) {
      made = true;
      const auto m = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("segs"), E});
      // The initial value comes in 16-bit words, lowest first: 0xABCD and then 5 make the 20-bit
      // value 0x5ABCD.
      run({0, pack(kRegister, 0, 0), pack(1, 0, 0), atom("acc"), pack(2, 0, 0), m, pack(3, 0, 20),
           pack(11, 0, 20), 0x0000ABCD, 0x00000005, E});
      const auto st = run({0, pack(kStage, 0, 0), pack(1, 0, 0), atom("st"), pack(2, 0, 0), m, E});
      const auto s0 = run({0, pack(kState, 0, 0), pack(1, 0, 0), atom("s0"), pack(2, 0, 0), st, E});
      run({0, pack(kState, 0, 0), pack(1, 0, 0), atom("s1"), pack(2, 0, 0), st, E});
      // The segment has no states of its own; its current state is one of its stage's, s0 or s1.
      run({0, pack(kSegment, 0, 0), pack(1, 0, 0), atom("sg"), pack(2, 0, 0), st, E});
      // The leading 4 adds to an existing record. The initial state can only be given here,
      // because s0 needs the stage as its parent and so is created after it.
      run({4, st, pack(11, 0, 0), s0});
      run({0, pack(35761, 0, 0), pack(1, 0, 0), atom("m"), pack(2, 0, 0), m, pack(3, 0, 8),
           pack(4, 0, 0), 16, E});
      // A stage without an initial state: no current state, so no record and no check.
      run({0, pack(kStage, 0, 0), pack(1, 0, 0), atom("zz"), pack(2, 0, 0), m, E});
    }
    // Installs the design only if another test has replaced or cleared the top module.
    if (TOP_module == nullptr || TOP_module->class_of != model::find_class("segs")) {
      TOP_module = nullptr;
      model::install_class(model::find_class("segs"), nullptr);
    }
    Environment.position = TOP_module;
    Environment.mark = TOP_module;
    file_ = dir_.path().string() + "/state.st";
  }
  static int cmd(Tokens t) {
    Command = t[0];
    return find_command(t[0])->handler(t);
  }
  FACILITY* get(const char* path) { return model::vorn_get(path, nullptr); }
  test_support::TempDir dir_;
  std::string file_;
};

TEST_F(StatusFileTest, SegmentStatesRoundTrip) {
  FACILITY* sg = get("st.sg");
  FACILITY* s0 = get("st.s0");
  FACILITY* s1 = get("st.s1");
  ASSERT_NE(sg, nullptr);
  ASSERT_EQ(sg->state, s0);
  ASSERT_EQ(get("zz")->state, nullptr);
  ASSERT_EQ(cmd({"stsave", "/", file_}), 0);
  // Comparing gives 0 when all states agree and 1 when some differ.
  EXPECT_EQ(cmd({"stcmp", "/", file_}), 0);
  // The segment and its stage hold their states separately, so both are moved and both must show
  // up in the comparison.
  sg->state = s1;
  get("st")->state = s1;
  EXPECT_EQ(cmd({"stcmp", "/", file_}), 1);
  const std::string err = read(err_);
  EXPECT_NE(err.find("Different status on '/st'.\n\tcurrent=s1 saved=s0\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Different status on '/st.sg'.\n\tcurrent=s1 saved=s0\n"), std::string::npos) << err;
  EXPECT_EQ(cmd({"stload", "/", file_}), 0);
  EXPECT_EQ(sg->state, s0);
  EXPECT_EQ(get("st")->state, s0);
}

TEST_F(StatusFileTest, WideRegisterKeepsAllItsBits) {
  FACILITY* acc = get("acc");
  ASSERT_NE(acc, nullptr);
  ASSERT_EQ(cmd({"stsave", "/", file_}), 0);
  // Cleared first, so that the bits checked below can only have come from the file.
  model::value_set_zero(acc->value);
  EXPECT_EQ(cmd({"stload", "/", file_}), 0);
  // This is 0x5ABCD in binary, with the leading zero kept to fill all 20 bits.
  EXPECT_EQ(model::print_bits_binary(acc->value), "01011010101111001101");
  std::rewind(out_);
  // Without a file name the states are written to the speaking stream as set commands.
  EXPECT_EQ(cmd({"stsave", "/"}), 0);
  const std::string script = read(out_);
  EXPECT_NE(script.find("set /acc\t%B01011010101111001101 ;\n"), std::string::npos) << script;
  EXPECT_NE(script.find("set /st.sg\ts0 ;\n"), std::string::npos) << script;
  // A stage without a current state is written with an empty value.
  EXPECT_NE(script.find("set /zz\t'' ;\n"), std::string::npos) << script;
}

TEST_F(StatusFileTest, RefusedLoadChangesNothingAndLeavesNoFile) {
  ASSERT_EQ(cmd({"stsave", "/", file_}), 0);
  // A file that ends inside a record is refused whole.
  std::FILE* f = std::fopen(file_.c_str(), "rb");
  std::string bytes(4096, '\0');
  // The buffer is cut to the number of bytes read, so a status file longer than 4096 bytes would
  // be taken only in part.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  const std::string cut = dir_.path().string() + "/cut.st";
  f = std::fopen(cut.c_str(), "wb");
  // Leaving off three bytes makes the file end in the middle of a record.
  std::fwrite(bytes.data(), 1, bytes.size() - 3, f);
  std::fclose(f);
  FACILITY* acc = get("acc");
  // The register now differs from the saved 0x5ABCD, so a load that applied its first records
  // before refusing would be noticed.
  model::value_set_one(acc->value);
  const std::string before = model::print_bits_binary(acc->value);
  EXPECT_EQ(cmd({"stload", "/", cut}), 200);
  EXPECT_EQ(model::print_bits_binary(acc->value), before);
  // A file that cannot be written leaves nothing behind.
  EXPECT_EQ(cmd({"stsave", "/", dir_.path().string() + "/no/such/dir/x.st"}), 200);
}

// Every single-byte change and every truncation of a good file either loads or is refused
// with nothing changed; none crashes.
TEST_F(StatusFileTest, DamagedFilesNeverHalfLoad) {
  FACILITY* m = get("m");
  ASSERT_NE(m, nullptr);
  model::VALUE* word = model::value_alloc(8);
  // Puts 21, 28 and 35 at addresses 3 to 5, so the file also holds memory contents to damage.
  for (uint32_t a = 3; a < 6; ++a) model::mem_update(m, a, model::value_make(a * 7, word));
  ASSERT_EQ(cmd({"stsave", "/", file_}), 0);
  std::FILE* f = std::fopen(file_.c_str(), "rb");
  std::string good(4096, '\0');
  good.resize(std::fread(good.data(), 1, good.size(), f));
  std::fclose(f);

  // Takes the whole state as text by running stsave into a temporary file. The speaking stream is
  // put back before that file is closed.
  auto snapshot = [&] {
    std::string text;
    std::FILE* out = std::tmpfile();
    std::FILE* keep = speaking;
    speaking = out;
    Tokens t{"stsave", "/"};
    cmd_stsave(t);
    speaking = keep;
    text = read(out);
    std::fclose(out);
    return text;
  };
  const std::string bad = dir_.path().string() + "/bad.st";
  auto try_load = [&](const std::string& bytes) {
    f = std::fopen(bad.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // A state unlike the file's, so that a load that half happened would show.
    model::value_set_one(get("acc")->value);
    const std::string before = snapshot();
    const int status = cmd({"stload", "/", bad});
    // Only refused loads are compared. A changed byte can still make a well-formed file with
    // another value, and such a load may rightly change the state.
    if (status >= 200) {
      EXPECT_EQ(snapshot(), before) << "refused load changed the state";
    }
  };
  // The masks flip the lowest bit, the highest bit and all the bits of a byte.
  const unsigned char masks[] = {0x01, 0x80, 0xFF};
  for (size_t i = 0; i < good.size(); ++i) {
    for (unsigned char mask : masks) {
      std::string bytes = good;
      bytes[i] = static_cast<char>(bytes[i] ^ mask);
      try_load(bytes);
    }
    // Cuts the file before byte i, so the first round tries an empty file and the last leaves off
    // a single byte.
    try_load(good.substr(0, i));
  }
  model::value_free(word);
  // The undamaged file must still load after all these attempts, and it puts the saved states back
  // for the tests that follow.
  EXPECT_EQ(cmd({"stload", "/", file_}), 0);
}

}  // namespace
}  // namespace velquor::kernel
