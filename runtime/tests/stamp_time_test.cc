/*
 * Tests the time used for stamps, which SOURCE_DATE_EPOCH can fix, and the check that a name stays
 * inside its directory. The fixture restores the variable after each test.
 */
#include "runtime/stamp_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/safe_name.h"

namespace velquor::runtime {
namespace {

class StampTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("SOURCE_DATE_EPOCH");
    had_ = v != nullptr;
    if (had_) saved_ = v;
  }
  void TearDown() override {
    if (had_) setenv("SOURCE_DATE_EPOCH", saved_.c_str(), 1); else unsetenv("SOURCE_DATE_EPOCH");
  }
  bool had_ = false;
  std::string saved_;
};

TEST_F(StampTime, FixedByTheEnvironment) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  EXPECT_EQ(stamp_time(), 0);
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  EXPECT_EQ(stamp_time(), 1700000000);
}

TEST_F(StampTime, PresentTimeOtherwise) {
  // Empty, negative, overflowing and partly numeric text is ignored. The leading blank in " 7"
  // matters because the usual C conversions would skip it.
  for (const char* bad : {"", "-5", "12x", " 7", "99999999999999999999999"}) {
    setenv("SOURCE_DATE_EPOCH", bad, 1);
    // The clock may tick during the call, so the result is held between two readings.
    const std::time_t before = std::time(nullptr);
    const std::time_t t = stamp_time();
    EXPECT_GE(t, before) << bad;
    EXPECT_LE(t, std::time(nullptr)) << bad;
  }
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_GE(stamp_time(), 1700000000);
}

TEST(SafeName, RefusesWhatLeavesTheDirectory) {
  for (const char* bad : {"/", "a/b", "/etc", "..", ".", "lib/", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(name_is_safe(bad)) << (bad != nullptr ? bad : "(null)");
  for (const char* good : {"adder", "...", ".hidden", "a..b", "x.lib"})
    EXPECT_TRUE(name_is_safe(good)) << good;
  // Seen as a C string this is just "a". The std::string form has to judge all 8 bytes, including
  // the slashes after the zero.
  EXPECT_FALSE(name_is_safe(std::string("a\0/../b", 8)));
  EXPECT_FALSE(name_is_safe(std::string("..")));
  EXPECT_TRUE(name_is_safe(std::string("adder")));
}

}  // namespace
}  // namespace velquor::runtime
