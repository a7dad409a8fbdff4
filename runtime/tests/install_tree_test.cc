/*
 * Checks how installation directories and file paths are derived from the VELQUOR environment
 * variable. The accessors read the variable on each call and return text in buffers of their own,
 * while velquor_path and install_path take an accessor and join a name to its directory. The two
 * joins differ when space is short: velquor_path cuts the result, and install_path fails and
 * empties it.
 */
#include "runtime/install_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace velquor::runtime {
namespace {

// Restores VELQUOR after each test, keeping unset apart from empty. The value is copied because a
// later setenv may invalidate the pointer from getenv.
class InstallTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("VELQUOR");
    had_ = v != nullptr;
    if (had_) saved_ = v;
  }
  void TearDown() override {
    if (had_) setenv("VELQUOR", saved_.c_str(), 1); else unsetenv("VELQUOR");
  }
  bool had_ = false;
  std::string saved_;
};

TEST_F(InstallTree, DirectoriesFromTheRoot) {
  struct Case {
    const char* root;  // null: unset
    const char* prefix;
    const char* bin;
  };
  // The prefix comes back exactly as set, backslashes and trailing slashes included. The bin
  // directory is normalized after "/com" is added: "/opt/v/" gives one slash before com, while
  // "/a//" keeps two of its three. A pair at the very start, as in "//com", stays.
  const Case cases[] = {
      {nullptr, "/usr/local/velquor", "/usr/local/velquor/com"},
      {"", "", "/com"},
      {"/", "/", "//com"},
      {"/a//", "/a//", "/a//com"},
      {"/opt/v/", "/opt/v/", "/opt/v/com"},
      {"C:\\x", "C:\\x", "C:/x/com"},
  };
  for (const auto& c : cases) {
    if (c.root == nullptr) unsetenv("VELQUOR"); else setenv("VELQUOR", c.root, 1);
    EXPECT_STREQ(velquor_prefix(), c.prefix);
    EXPECT_STREQ(velquor_libdir(), c.prefix);
    EXPECT_STREQ(velquor_datadir(), c.prefix);
    EXPECT_STREQ(velquor_bindir(), c.bin);
    EXPECT_STREQ(velquor_libexecdir(), c.bin);
  }
}

TEST_F(InstallTree, EachAccessorOwnsItsBufferAndRereadsTheEnvironment) {
  setenv("VELQUOR", "/one", 1);
  const char* bin = velquor_bindir();
  const char* libexec = velquor_libexecdir();
  // Compares addresses, not text: both strings read "/one/com" here. A returned pointer changes
  // its content when the same accessor runs again, so callers that need the old value must copy
  // it.
  EXPECT_NE(bin, libexec);
  setenv("VELQUOR", "/two", 1);
  EXPECT_STREQ(velquor_bindir(), "/two/com");
  EXPECT_STREQ(libexec, "/one/com");  // not rebuilt until its own accessor runs
}

TEST_F(InstallTree, PathJoin) {
  setenv("VELQUOR", "/opt/v/", 1);
  char buf[1025];
  EXPECT_STREQ(velquor_path(buf, sizeof buf, velquor_prefix, "com"), "/opt/v/com");
  EXPECT_STREQ(velquor_path(buf, sizeof buf, velquor_prefix, nullptr), "/opt/v");
  // A null accessor stands for an empty directory, so the result starts at the root.
  EXPECT_STREQ(velquor_path(buf, sizeof buf, nullptr, "x\\y"), "/x/y");
  EXPECT_STREQ(velquor_path(buf, sizeof buf, velquor_bindir, "prime/"), "/opt/v/com/prime");
  EXPECT_EQ(velquor_path(nullptr, 10, velquor_prefix, "x"), nullptr);
  char small[8];
  // Seven characters fit, which is "/opt/v/", and the trailing slash is then dropped.
  EXPECT_STREQ(velquor_path(small, sizeof small, velquor_prefix, "com"), "/opt/v");  // cut
  char* p = nullptr;
  velquor_path_normalize(p);  // ignored
  char s[] = "a\\b//";
  velquor_path_normalize(s);
  // Normalizing alone folds the doubled slash but keeps one at the end, unlike velquor_path.
  EXPECT_STREQ(s, "a/b/");
}

TEST_F(InstallTree, OverlongRootIsCutInsideTheBuffer) {
  const std::string root(3000, 'r');
  setenv("VELQUOR", ("/" + root).c_str(), 1);
  const char* bin = velquor_bindir();
  // The root has 3001 characters; the accessor keeps the first 1024 and ends them with a zero.
  EXPECT_EQ(std::strlen(bin), 1024u);
  EXPECT_EQ(std::string(bin), ("/" + root).substr(0, 1024));
  char buf[16];
  std::memset(buf, 'z', sizeof buf);
  // Only 10 of the 16 bytes are offered, so nine characters and the zero are written and the fill
  // beyond must survive.
  velquor_path(buf, 10, velquor_prefix, "com");
  EXPECT_EQ(std::strlen(buf), 9u);
  EXPECT_EQ(buf[10], 'z');  // nothing written past the length
}

}  // namespace
}  // namespace velquor::runtime

namespace velquor::runtime {
namespace {

TEST(InstallPath, WholeOrNothing) {
  const char* old = std::getenv("VELQUOR");
  const std::string keep = old != nullptr ? old : "";
  std::string path = "stale";
  setenv("VELQUOR", "/opt/v/", 1);
  EXPECT_TRUE(install_path(path, velquor_datadir, "lib/kairo2"));
  EXPECT_EQ(path, "/opt/v/lib/kairo2");
  EXPECT_TRUE(install_path(path, velquor_datadir, nullptr));
  EXPECT_EQ(path, "/opt/v");
  // "/opt/v/com/vorn_edit" is 20 bytes: it fits 21 with its zero, not 20.
  EXPECT_TRUE(install_path(path, velquor_libexecdir, "vorn_edit", 21));
  EXPECT_EQ(path, "/opt/v/com/vorn_edit");
  EXPECT_FALSE(install_path(path, velquor_libexecdir, "vorn_edit", 20));
  EXPECT_EQ(path, "");
  // A long root fits a wide limit only.
  const std::string long_root = "/" + std::string(1100, 'r');
  setenv("VELQUOR", long_root.c_str(), 1);
  EXPECT_TRUE(install_path(path, velquor_datadir, "com/x.pl", 4096));
  EXPECT_EQ(path, long_root + "/com/x.pl");
  // The result has 1101 + 9 = 1110 characters, which is more than the default limit allows, though
  // 4096 was enough.
  EXPECT_FALSE(install_path(path, velquor_datadir, "com/x.pl"));
  // The old pointer serves only as a sign that the variable was set; its text comes from the copy.
  if (old != nullptr) setenv("VELQUOR", keep.c_str(), 1); else unsetenv("VELQUOR");
}

}  // namespace
}  // namespace velquor::runtime
