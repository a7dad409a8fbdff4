#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test/vectora/tests/fixture.h"

namespace velquor::vectora {
namespace {

// The pin `name` of the first cell of the module read last, or nullptr.
const Token* cell_pin(const Session& s, const std::string& name) {
  for (const Token* m : s.now_mod->members) {
    if (!is_cell_type(m->kind)) continue;
    for (const Token* pin : m->pins) {
      if (pin->name && *pin->name == name) return pin;
    }
  }
  return nullptr;
}

TEST(PcdReader, PinAttributesAfterALoadAreRead) {
  // A note after the load form (bare or parenthesised) still marks the pin; the load is skipped.
  const char* pins[] = {
      "(def-pin C type input load 1 note clock)",
      "(def-pin C load (+ 1 (* 2 ~Q)) note clock type input)",
      "(def-pin C type input note clock load 1)",
  };
  for (const char* pin : pins) {
    const std::string dir = ::testing::TempDir();
    std::ofstream(dir + "/ckcell.pcd") << "(def-module ckcell\n  " << pin
                                       << "\n  (def-pin D type input) (def-pin Q type output)\n"
                                          "  (def-function Q (reg_out C D)))\n";
    std::ofstream(dir + "/ck.nld") << "(def-module ck (def-pin c type input)\n"
                                      "  (def-pin d type input) (def-pin q type output)\n"
                                      "  (def-comp ckcell r) (def-net c r.C) (def-net d r.D)\n"
                                      "  (def-net r.Q q))\n";
    Session s;
    ASSERT_TRUE(testing::load_netlist(s, dir, dir, "ck.nld")) << pin;
    const Token* clock = cell_pin(s, "C");
    ASSERT_NE(clock, nullptr) << pin;
    EXPECT_TRUE(clock->flags & kFlagClock) << pin;
  }
}

}  // namespace
}  // namespace velquor::vectora
