// The test helpers themselves: scratch folders go away, captures restore the descriptor, and a
// child's outputs and status come back apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "tests/support/captured_output.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"

namespace velquor::test_support {
namespace {

// Covers nested folders, binary content and removal of a tree that holds a read-only folder.
TEST(TempDir, HoldsWrittenFilesAndGoesAwayWithThem) {
  std::filesystem::path kept;
  {
    TempDir dir("support-test");
    kept = dir.path();
    EXPECT_TRUE(std::filesystem::is_directory(kept));
    // The explicit length 4 keeps the NUL inside the text; a plain literal would stop after "x".
    const auto p = dir.write("sub/deeper/a.txt", std::string("x\0y\n", 4));
    EXPECT_EQ(p, dir / "sub/deeper/a.txt");
    EXPECT_EQ(dir.read("sub/deeper/a.txt"), std::string("x\0y\n", 4));
    // Without the write right on sub, its entry "deeper" cannot be removed by an ordinary user, so
    // the destructor has to add it back.
    std::filesystem::permissions(dir / "sub", std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_exec);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// Calls text() between writes and between reads; a lost position would overwrite "one " or return
// the wrong character.
TEST(TempStream, TextKeepsThePositionForMoreWriting) {
  TempStream s;
  std::fputs("one ", s);
  EXPECT_EQ(s.text(), "one ");
  std::fputs("two", s);
  EXPECT_EQ(s.text(), "one two");
  TempStream in("abc");
  EXPECT_EQ(std::fgetc(in), 'a');
  // The whole content comes back although one character was already read, and the next read still
  // gives 'b'.
  EXPECT_EQ(in.text(), "abc");
  EXPECT_EQ(std::fgetc(in), 'b');
}

TEST(CapturedOutput, TakesEveryWriterAndGivesTheDescriptorBack) {
  CapturedOutput err(StdStream::err);
  std::fputs("stdio ", stderr);
  std::cerr << "stream ";
  ASSERT_EQ(write(2, "raw", 3), 3);
  EXPECT_EQ(err.text(), "stdio stream raw");
  // Starts while the first capture is still in scope, so the two are nested and end in reverse
  // order.
  CapturedOutput again(StdStream::err);
  std::fputs("second", stderr);
  EXPECT_EQ(again.text(), "second");
}

TEST(CapturedOutput, HoldsMoreThanAPipeBuffer) {
  CapturedOutput out(StdStream::out);
  // Larger than the usual 64 KiB pipe capacity on Linux, where a writer without a reader would
  // block.
  const std::string big(200000, 'v');
  std::fwrite(big.data(), 1, big.size(), stdout);
  EXPECT_EQ(out.text(), big);
}

TEST(RunProgram, OutputsStatusInputDirectoryAndEnvironment) {
  TempDir dir;
  RunOptions o;
  o.input = "from stdin\n";
  o.directory = dir.path();
  // The quote shows that the value reaches the child without passing through shell quoting.
  o.environment = {{"SUPPORT_WORD", "it's"}};
  const RunResult r = run_program(
      {"sh", "-c", "cat; pwd; echo \"$SUPPORT_WORD\" >&2; exit 3"}, o);
  EXPECT_TRUE(r.started);
  // The temporary base may be a symbolic link, and pwd then prints the resolved path.
  EXPECT_EQ(r.out, "from stdin\n" + std::filesystem::canonical(dir.path()).string() + "\n");
  EXPECT_EQ(r.err, "it's\n");
  EXPECT_EQ(r.status, 3);
}

TEST(RunProgram, SignalAndMissingProgram) {
  // In the shell, $$ is its own process id, so it ends by the signal instead of exiting.
  EXPECT_EQ(run_program({"sh", "-c", "kill -TERM $$"}).status, 128 + 15);
  const RunResult missing = run_program({"/no/such/program"});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.status, 127);
  // The status equals that of the missing program; started is what tells the two apart.
  const RunResult exits127 = run_program({"sh", "-c", "exit 127"});
  EXPECT_TRUE(exits127.started);
  EXPECT_EQ(exits127.status, 127);
}

}  // namespace
}  // namespace velquor::test_support
