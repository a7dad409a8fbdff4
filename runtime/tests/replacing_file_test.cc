/*
 * Checks a writer that collects new content apart from the target file and puts it in place on
 * commit. Dropping the object without a commit leaves the old file alone. Targets that cannot be
 * replaced this way are refused at construction, which shows as a null stream and a failing
 * commit.
 */
#include "runtime/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_files.h"

namespace velquor::runtime {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Uses lstat, so a symbolic link would report its own mode and not that of its target.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(ReplacingFile, ReplacesOnlyOnCommitAndKeepsTheMode) {
  TempDir dir;
  const fs::path target = dir.write("m.nld", "old\n");
  chmod(target.c_str(), 0640);
  {
    ReplacingFile f(target.string());
    ASSERT_NE(f.get(), nullptr);
    std::fputs("half", f.get());
  }  // dropped without commit: the old file stays, no temporary file is left
  EXPECT_EQ(dir.read("m.nld"), "old\n");
  // The target must be the one entry left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  ReplacingFile f(target.string());
  std::fputs("new\n", f.get());
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(dir.read("m.nld"), "new\n");
  EXPECT_EQ(mode_of(target), 0640u);
}

TEST(ReplacingFile, RefusesWhatARenameWouldBreak) {
  TempDir dir;
  const fs::path real = dir.write("real.nld", "kept\n");
  fs::create_symlink(real, dir / "link.nld");
  fs::create_hard_link(real, dir / "hard.nld");
  fs::create_directory(dir / "sub.nld");
  // Renaming over a link would replace the link itself, and renaming over one of two hard links
  // would separate the names. A directory cannot be replaced by a file.
  for (const char* name : {"link.nld", "hard.nld", "sub.nld"}) {
    ReplacingFile f((dir / name).string());
    EXPECT_EQ(f.get(), nullptr) << name;
    EXPECT_FALSE(f.commit()) << name;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.nld"));
  EXPECT_EQ(dir.read("real.nld"), "kept\n");
  ReplacingFile device("/dev/full");
  EXPECT_EQ(device.get(), nullptr);
}

TEST(ReplacingFile, RefusesAWriteProtectedFileAsAPlainOpenWould) {
  // A rename needs write permission on the directory, not on the file, so the file's own mode has
  // to be checked separately.
  if (geteuid() == 0) GTEST_SKIP() << "write protection does not hold for the super-user";
  TempDir dir;
  const fs::path target = dir.write("ro.nld", "kept\n");
  chmod(target.c_str(), 0444);
  ReplacingFile f(target.string());
  EXPECT_EQ(f.get(), nullptr);
  EXPECT_EQ(dir.read("ro.nld"), "kept\n");
}

}  // namespace
}  // namespace velquor::runtime
