/*
 * Checks how decode_spf turns the def-special forms of a cell into a class code, a recorded name
 * and a pending memory file. The fixture holds the name table, output list and error stream that
 * the calls fill, and the tests commit a pending file themselves to see its content. Forms are
 * taken in order, so a name affects only a memory definition that comes after it.
 */
#include "netlist/fpganet/special_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_files.h"

namespace velquor::fpganet {
namespace {

using test_support::TempDir;
using test_support::TempStream;

// Memory files land in a scratch directory, named as the XNF file's directory would be.
class SpecialDecoder : public ::testing::Test {
 protected:
  std::optional<XnfClass> decode(const std::vector<SpecialForm>& forms) {
    return decode_spf(forms, "ram", mem_dir_, names_, outputs_, err_);
  }

  // Must stay ahead of mem_dir_, whose initializer reads it. Members are destroyed in reverse
  // order, so the pending files go before the directory.
  TempDir dir_{"fpganet-spf"};
  const std::string mem_dir_ = dir_.str() + "/";
  AssocArray<std::string> names_;
  std::vector<std::unique_ptr<runtime::ReplacingFile>> outputs_;
  TempStream err_;
};

TEST_F(SpecialDecoder, ClassNameAndMemoryDefinition) {
  const auto code = decode({{"xnf-clas", "MEM_MODULE"}, {"xnf-name", "RAM16"},
                            {"xnf-memdef", "D0", "D1", "D2"}});
  ASSERT_EQ(code, XnfClass::kMemModule);
  EXPECT_EQ(names_.lookup("ram"), "RAM16");
  EXPECT_EQ(err_.text(), "fpganet : write memory definition file " + mem_dir_ + "RAM16.mem\n");
  ASSERT_EQ(outputs_.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "RAM16.mem"));  // written only when the run succeeds
  ASSERT_TRUE(outputs_[0]->commit());
  EXPECT_EQ(dir_.read("RAM16.mem"), "D0 D1 D2 \n");
}

TEST_F(SpecialDecoder, MemdefFirstNamesTheFileAfterTheClass) {
  // No name is known yet when the memory definition is read, so the file is called ram.mem. Inside
  // that form "xnf-clas" is plain data. The three extra newlines expected below match the three
  // forms that follow it.
  const auto code = decode({{"xnf-memdef", "xnf-clas", "A"}, {"xnf-clas", "HARD_MACRO"},
                            {"xnf-clas", "SOFT_MACRO"}, {"xnf-name", "R"}});
  ASSERT_EQ(code, XnfClass::kSoftMacro);  // a later class form wins
  ASSERT_TRUE(outputs_.at(0)->commit());
  EXPECT_EQ(dir_.read("ram.mem"), "xnf-clas A \n\n\n\n");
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
      {{{"xnf-name", ".."}, {"xnf-memdef", "D0"}}, "Error : cannot create mem file\n"},
  };
  for (const Case& c : cases) {
    // A fresh stream for each row keeps earlier messages out of the comparison; names_ and
    // outputs_ are shared by the rows.
    TempStream err;
    EXPECT_FALSE(decode_spf(c.forms, "ram", mem_dir_, names_, outputs_, err));
    EXPECT_EQ(err.text(), c.err);
  }
}

}  // namespace
}  // namespace velquor::fpganet
