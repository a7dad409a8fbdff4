// vornread's path through the installed tree: the translator driver loads the kai2 image of
// the memory model and runs com/vorntrns.pl on a source, as kairo2 calls it, with a design
// model that records the records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "prolog/design_record.h"
#include "prolog/driver.h"
#include "prolog/memory.h"
#include "prolog/toplevel.h"
#include "tests/support/temp_files.h"
#include "vorn/tests/record_text.h"

namespace velquor::vorn {
namespace {

namespace fs = std::filesystem;

using testing::g_records;
using testing::kFirstHandle;
using testing::recording_fac_exp;
using test_support::read_file;

std::string g_claimed;
// The records as text, written while the engine memory that holds their names is alive.
std::string g_text;

void record_claim(const char* text) { g_claimed += text; }
const char* kairo2_image(int model) { return model == 3 ? "com/kai2_s.img" : "com/kai2_n.img"; }

std::string records() {
  std::string text;
  for (std::size_t i = 0; i < g_records.size(); ++i)
    text += "#" + std::to_string(i) + " = " + testing::record_text(g_records[i], kFirstHandle) + "\n";
  return text;
}

// One vornread's worth of engine work: fresh memory, the driver, the memory released.
int translate(const fs::path& source, int model) {
  g_records.clear();
  g_claimed.clear();
  prolog::release_mem();
  ::testing::internal::CaptureStderr();
  prolog::init_mem(model, 1);
  ::testing::internal::GetCapturedStderr();
  prolog::set_fac_exp_hook(recording_fac_exp);
  prolog::set_trans_claim(record_claim);
  prolog::___image_file_path = kairo2_image;
  ::testing::internal::CaptureStdout();
  const int result = prolog::trans("sim", source.c_str(), "severe", model, nullptr);
  ::testing::internal::GetCapturedStdout();
  prolog::set_fac_exp_hook(nullptr);
  prolog::set_trans_claim(nullptr);
  g_text = records();
  prolog::release_mem();
  return result;
}

TEST(VornDriver, TranslatesThroughTheInstalledImageOfEachModel) {
  const fs::path examples(VORN_EXAMPLES_DIR);
  for (int model : {static_cast<int>(prolog::kModelN), 3}) {
    SCOPED_TRACE(model);
    EXPECT_EQ(translate(examples / "counter.vorn", model), 0);
    EXPECT_EQ(g_claimed, "");  // the image was there: no "Make" request
    EXPECT_EQ(g_text, read_file(examples / "records" / "counter.records"));
    EXPECT_EQ(translate(examples / "hier.vorn", model), 0);
    EXPECT_EQ(g_text, read_file(examples / "records" / "hier.records"));
  }
}

TEST(VornDriver, ABrokenSourceFailsTheDriverWithoutRecords) {
  const fs::path dir = fs::temp_directory_path() / ("vorn_driver_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "broken.vorn") << "module m;\n  output q;\n  q := x;\nend\n";
  EXPECT_EQ(translate(dir / "broken.vorn", prolog::kModelN), -1);
  EXPECT_TRUE(g_records.empty());
  EXPECT_EQ(translate(dir / "missing.vorn", prolog::kModelN), -1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velquor::vorn
