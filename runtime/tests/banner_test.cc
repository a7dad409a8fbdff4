/*
 * Compares the banner's text line by line with the expected box. banner() has velherald() write to
 * a temporary stream and returns what arrived, and lines() splits it, so the tests can check
 * widths, default texts and justification apart from the newlines.
 */
#include "runtime/banner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"

namespace velquor::runtime {
namespace {

std::string banner(const char* name, const char* version, const char* date) {
  test_support::TempStream f;
  velherald(f, name, version, date);
  return f.text();
}

// A final newline adds no element, so the default banner counts seven lines.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Banner, DefaultsFillTheBox) {
  const auto l = lines(banner(nullptr, nullptr, nullptr));
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "+" + std::string(61, '-') + "+");
  EXPECT_EQ(l[2], "| (anonymous)              2.4.1 2001/12/03 (sparc-SunOS-5.6) |");
  EXPECT_EQ(l[5], l[1]);
  EXPECT_EQ(l[6], "");
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(l[i].size(), 63u) << l[i];
    EXPECT_EQ(l[i].front(), i == 1 || i == 5 ? '+' : '|');
  }
  EXPECT_EQ(l[3].substr(0, 2), "| ");
  EXPECT_NE(l[3].find("velquor"), std::string::npos);
  EXPECT_EQ(l[3].substr(l[3].size() - 3), ". |");  // right-justified
}

TEST(Banner, NameFieldAndLongTexts) {
  const auto l = lines(banner("KAIRO2", "3.0", "2024/01/02"));
  EXPECT_EQ(l[2], "| KAIRO2                     3.0 2024/01/02 (sparc-SunOS-5.6) |");
  // A name longer than its field widens the line.
  const auto w = lines(banner("a-very-long-program-name-here", nullptr, nullptr));
  // The 34 columns of version, date and platform leave 24 for the name; its 29 characters stretch
  // the line from 63 to 68.
  EXPECT_EQ(w[2], "| a-very-long-program-name-here 2.4.1 2001/12/03 (sparc-SunOS-5.6) |");
  // Version, date and platform past 59 columns: the name is right-justified in the excess.
  const std::string v(40, 'v');
  const auto r = lines(banner("N", v.c_str(), "d"));
  EXPECT_EQ(r[2], "|  N " + v + " d (sparc-SunOS-5.6) |");
  // Two empty lines give one newline each, and five box lines give 63 characters and a newline:
  // 322 bytes.
  EXPECT_EQ(banner(nullptr, nullptr, nullptr).size(), 2 + 5 * 64u);
  // Passes if the call returns: a null stream must be tolerated.
  velherald(nullptr, "x", nullptr, nullptr);  // nothing
}

}  // namespace
}  // namespace velquor::runtime
