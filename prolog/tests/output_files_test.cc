/*
 * Tests a stack of output files, file comparison and copying, a numbered message log, and a file
 * that replaces its target only on commit. The tests work under a temporary directory and, where a
 * message is due, capture standard output before the failing call. Text put through a FILE is read
 * back after the file is closed, since stdio may hold it in a buffer until then.
 */
#include "prolog/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/captured_output.h"
#include "tests/support/temp_files.h"

namespace velquor::prolog {
namespace {

namespace fs = std::filesystem;

class OutputFilesTest : public ::testing::Test {
 protected:
  // Closes files left open in the shared object, so that none carries over to the next test. Tests
  // with their own OutputFiles are not affected.
  void TearDown() override { output_files().seen_all(); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& p) { return test_support::read_file(p); }
  void write(const std::string& name, const std::string& text) const {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the caller goes on.
    std::ofstream(path(name), std::ios::binary) << text;
  }
  test_support::TempDir tmp_{"velquor-io"};
  // Must be declared after tmp_, from which it is initialised.
  fs::path dir_ = tmp_.path();
};

TEST_F(OutputFilesTest, SeeStackAtItsLimit) {
  OutputFiles files;
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(files.see(path("f" + std::to_string(i))));
  // f0 to f10 fill the stack, so the refused f11 must neither change the current file nor be
  // created.
  std::FILE* eleventh = files.current();
  test_support::CapturedOutput captured(test_support::StdStream::out);
  EXPECT_FALSE(files.see(path("f11")));
  EXPECT_EQ(captured.text(), "?see: there are no other file buffer.\n");
  EXPECT_EQ(files.current(), eleventh);
  EXPECT_EQ(files.open_count(), 11u);
  EXPECT_FALSE(fs::exists(path("f11")));
  std::fputs("last", files.current());
  files.seen_all();
  EXPECT_EQ(files.open_count(), 0u);
  EXPECT_EQ(read(path("f10")), "last");
}

TEST_F(OutputFilesTest, SeenReturnsToThePreviousFile) {
  OutputFiles files;
  ASSERT_TRUE(files.see(path("a")));
  std::fputs("a1 ", files.current());
  ASSERT_TRUE(files.see(path("b")));
  std::fputs("b1", files.current());
  EXPECT_TRUE(files.seen());
  // Writing goes on where a stopped; opening it again would have truncated it and lost a1.
  std::fputs("a2", files.current());
  EXPECT_TRUE(files.seen());
  EXPECT_EQ(files.current(), nullptr);
  test_support::CapturedOutput captured(test_support::StdStream::out);
  EXPECT_FALSE(files.seen());
  EXPECT_EQ(captured.text(), "?seen: there are no opened file.\n");
  EXPECT_EQ(read(path("a")), "a1 a2");
  EXPECT_EQ(read(path("b")), "b1");
}

TEST_F(OutputFilesTest, SeeOfAnUncreatableFileKeepsTheCurrentOne) {
  OutputFiles files;
  ASSERT_TRUE(files.see(path("a")));
  std::FILE* a = files.current();
  const std::string bad = path("no/such/dir/x");
  test_support::CapturedOutput captured(test_support::StdStream::out);
  EXPECT_FALSE(files.see(bad));
  EXPECT_EQ(captured.text(), "?see: can't open " + bad + ".\n");
  EXPECT_EQ(files.current(), a);
}

TEST_F(OutputFilesTest, SeeTruncatesAnExistingFile) {
  write("old", "previous contents");
  OutputFiles files;
  ASSERT_TRUE(files.see(path("old")));
  ASSERT_TRUE(files.seen());
  EXPECT_EQ(read(path("old")), "");
}

TEST_F(OutputFilesTest, FileCompareCountsReads) {
  write("abc", "abc");
  write("abd", "abd");
  write("ab", "ab");
  write("empty", "");
  std::string big(200000, 'x');
  write("big", big);
  // big is already written, so big2 differs from it in one byte: index 150001, reached by read
  // 150002.
  big[150001] = 'y';
  write("big2", big);
  // The count includes the read that ends the comparison: three bytes and the end of file for two
  // equal abc, 3 when the third bytes differ or one file has ended there, and 1 for two empty
  // files. That leaves 0 for a file that cannot be opened.
  struct {
    const char* a;
    const char* b;
    std::uint32_t reads;
  } cases[] = {
      {"abc", "abc", 4}, {"abc", "abd", 3}, {"abc", "ab", 3},
      {"ab", "abc", 3},  {"empty", "empty", 1}, {"big", "big", 200001},
      {"big", "big2", 150002},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file_compare(path(c.a), path(c.b)), c.reads) << c.a << " " << c.b;
}

TEST_F(OutputFilesTest, FileCompareOfAMissingFile) {
  write("abc", "abc");
  test_support::CapturedOutput captured(test_support::StdStream::out);
  EXPECT_EQ(file_compare(path("abc"), path("none")), 0u);
  EXPECT_EQ(captured.text(),
            "?file_compare: can't open " + path("none") + ".\n");
}

TEST_F(OutputFilesTest, CatfCopiesBytes) {
  // The explicit length keeps the zero byte, at which a copy by C strings would stop.
  write("t", std::string("a\0b\n", 4));
  test_support::CapturedOutput captured(test_support::StdStream::out);
  EXPECT_TRUE(catf(path("t")));
  EXPECT_FALSE(catf(path("none")));
  EXPECT_EQ(captured.text(),
            std::string("a\0b\n", 4) + "?catf: can't open " + path("none") + ".\n");
}

TEST_F(OutputFilesTest, MessageFileAppendsNumberedTexts) {
  const std::string gui = path("gui.msg");
  // The %d must reach the file as it stands: the text is data, not a format.
  ASSERT_TRUE(msg_out("first %d\n", gui.c_str()));
  ASSERT_TRUE(msg_out("second", gui.c_str()));
  const std::string text = read(gui);
  // The counter belongs to the process, so only the step between the two is known here.
  int n1 = 0, n2 = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "[%d] first %%d\n[%d] second", &n1, &n2), 2) << text;
  EXPECT_EQ(n2, n1 + 1);
  EXPECT_NE(text.find("first %d\n"), std::string::npos);
}

TEST_F(OutputFilesTest, MessageFileThatCannotBeOpenedIsReported) {
  const std::string bad = path("no/dir/gui.msg");
  test_support::CapturedOutput captured(test_support::StdStream::out);
  EXPECT_FALSE(msg_out("lost", bad.c_str()));
  EXPECT_EQ(captured.text(), "?msg_out: can't open " + bad + ".\n");
}

TEST_F(OutputFilesTest, ReplacingFileTouchesItsTargetOnlyOnCommit) {
  write("dump", "previous contents");
  {
    // Leaving the scope without commit() must drop the half-written text. The single directory
    // entry counted below shows that no temporary file stays behind.
    ReplacingFile dropped(path("dump"));
    ASSERT_NE(dropped.get(), nullptr);
    std::fputs("half a dump", dropped.get());
  }
  EXPECT_EQ(read(path("dump")), "previous contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  ReplacingFile kept(path("dump"));
  std::fputs("new dump", kept.get());
  ASSERT_TRUE(kept.commit());
  EXPECT_EQ(read(path("dump")), "new dump");

  ReplacingFile nowhere(path("missing/dump"));
  EXPECT_EQ(nowhere.get(), nullptr);
  EXPECT_FALSE(nowhere.commit());
}

TEST_F(OutputFilesTest, ReplacingFileRefusesWhatARenameWouldDestroy) {
  write("real", "old");
  fs::create_symlink("real", path("link"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("dir"));
  write("one", "old");
  fs::create_hard_link(path("one"), path("two"));
  // Renaming a new file over these names would replace the link itself, the fifo, or one of two
  // names of a shared file, whose other name would keep the old text. The directory is refused as
  // well.
  for (const char* target : {"link", "fifo", "dir", "two"}) {
    ReplacingFile refused(path(target));
    EXPECT_EQ(refused.get(), nullptr) << target;
  }
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_TRUE(fs::is_fifo(path("fifo")));
  EXPECT_EQ(fs::hard_link_count(path("one")), 2u);
  EXPECT_EQ(read(path("real")) + read(path("one")), "oldold");

  // A replaced file keeps its mode, a private one included.
  write("private", "old");
  fs::permissions(path("private"), fs::perms::owner_read | fs::perms::owner_write);
  ReplacingFile replaced(path("private"));
  ASSERT_NE(replaced.get(), nullptr);
  std::fputs("new", replaced.get());
  ASSERT_TRUE(replaced.commit());
  EXPECT_EQ(read(path("private")), "new");
  EXPECT_EQ(fs::status(path("private")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace velquor::prolog
