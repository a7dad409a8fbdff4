// The message catalogue: its codes, and the texts the shell raises are catalogued ones.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "sim/kernel/message_catalog.h"

namespace velquor::kernel {
namespace {

// Texts that share a code count once, because the codes go into a set: U01 alone has two texts
// below. A new code therefore changes the total of 79, while a new text under a known code does
// not.
TEST(MessageCatalog, SeventyNineWellFormedCodes) {
  std::set<std::string> codes;
  for (const MessageText& m : message_catalog()) {
    // The length is asserted first because the next checks index characters 1 and 2, and because
    // strchr also matches the terminating zero, so an empty code would pass the letter check.
    ASSERT_EQ(std::strlen(m.code), 3u) << m.code;
    EXPECT_NE(std::strchr("UIDEFX", m.code[0]), nullptr) << m.code;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(m.code[1])) &&
                std::isdigit(static_cast<unsigned char>(m.code[2])))
        << m.code;
    codes.insert(m.code);
  }
  EXPECT_EQ(codes.size(), 79u);
}

// The lookup takes the code and the unformatted text together, placeholders and final newline
// included.
TEST(MessageCatalog, TextsAsPrinted) {
  const MessageText* rc = catalog_find("X01", "Failed to open rc file '%s'.\n");
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->severities[0], 1);
  const MessageText* u91 = catalog_find("U91", "Script is broken by error(s). Status=%d.\n");
  ASSERT_NE(u91, nullptr);
  EXPECT_EQ(u91->severities[0], -1);
  // Two texts end inside the line.
  EXPECT_NE(catalog_find("U01", "Severity must be smaller than or equal to %d."), nullptr);
  EXPECT_NE(catalog_find("U01", "Specified time(%d) is negative."), nullptr);
  EXPECT_EQ(catalog_find("X10", "Interrupted.\n"), nullptr);
}

}  // namespace
}  // namespace velquor::kernel
