#include "netlist/fpganet/special_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "netlist/fpganet/tests/capture.h"

namespace velquor::fpganet {
namespace {

// Runs in a fresh working directory, where memory files land.
class SpecialDecoder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("fpganet-spf-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  std::optional<XnfClass> decode(const std::vector<SpecialForm>& forms) {
    return decode_spf(forms, "ram", names_, outputs_, err_.stream());
  }
  static std::string file(const std::string& name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  AssocArray<std::string> names_;
  std::vector<std::unique_ptr<PendingFile>> outputs_;
  Capture err_;
  std::filesystem::path old_, dir_;
};

TEST_F(SpecialDecoder, ClassNameAndMemoryDefinition) {
  const auto code = decode({{"xnf-clas", "MEM_MODULE"}, {"xnf-name", "RAM16"},
                            {"xnf-memdef", "D0", "D1", "D2"}});
  ASSERT_EQ(code, XnfClass::kMemModule);
  EXPECT_EQ(names_.lookup("ram"), "RAM16");
  EXPECT_EQ(err_.text(), "fpganet : write memory definition file RAM16.mem\n");
  ASSERT_EQ(outputs_.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists("RAM16.mem"));  // written only when the run succeeds
  ASSERT_TRUE(outputs_[0]->commit());
  EXPECT_EQ(file("RAM16.mem"), "D0 D1 D2 \n");
}

TEST_F(SpecialDecoder, MemdefFirstNamesTheFileAfterTheClass) {
  const auto code = decode({{"xnf-memdef", "xnf-clas", "A"}, {"xnf-clas", "HARD_MACRO"},
                            {"xnf-clas", "SOFT_MACRO"}, {"xnf-name", "R"}});
  ASSERT_EQ(code, XnfClass::kSoftMacro);  // a later class form wins
  ASSERT_TRUE(outputs_.at(0)->commit());
  EXPECT_EQ(file("ram.mem"), "xnf-clas A \n\n\n\n");
}

TEST_F(SpecialDecoder, Errors) {
  struct Case {
    std::vector<SpecialForm> forms;
    std::string err;
  };
  const Case cases[] = {
      {{}, "Error : xnf command is not defined in ram.pcd\n"},
      {{{}}, "Error : xnf command is not defined in ram.pcd\n"},
      {{{"xnf-clas"}}, "Error : xnf command is not defined in ram.pcd\n"},
      {{{"xnf-clas", "MACRO"}}, "Error : xnf-clas is not defined in ram.pcd\n"},
      {{{"xnf-clas", "HARD_MACRO", "extra"}}, "Error : Illegal def-spec field in ram.pcd\n"},
      {{{"other", "x"}}, "Error : Illegal def-spec field in ram.pcd\n"},
  };
  for (const Case& c : cases) {
    Capture err;
    EXPECT_FALSE(decode_spf(c.forms, "ram", names_, outputs_, err.stream()));
    EXPECT_EQ(err.text(), c.err);
  }
}

}  // namespace
}  // namespace velquor::fpganet
