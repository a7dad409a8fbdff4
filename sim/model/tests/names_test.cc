#include "sim/model/names.h"

#include <gtest/gtest.h>

#include "sim/model/tests/fake_design.h"

namespace velquor::model {
namespace {

using testing::FakeDesign;

TEST(Names, PathTable) {
  FakeDesign d;
  struct Case {
    const FACILITY* record;
    const char* want;
  } cases[] = {
      {d.r, "/r"},     {d.s, "/t.g.s"},  {d.s0, "/t.s0"}, {d.par, "/1"},   {d.simple, "/1.2"},
      {d.x, "/sub/x"}, {d.inst, "/sub"}, {d.top, "/"},    {d.link, "/c1"}, {nullptr, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(print_vorn(d, c.record), c.want);
  EXPECT_EQ(make_pname(d, d.top), "");
  EXPECT_EQ(print_vorn2(d, d.link), "/c1:/c2");
  EXPECT_EQ(print_vorn2(d, d.r), "/r");
}

TEST(Names, PrintValueTable) {
  FakeDesign d;
  struct Case {
    const FACILITY* f;
    std::uint32_t address;
    char base;
    std::optional<std::string> want;
  } cases[] = {
      {d.r, 0, 'D', "5"},
      {d.r, 0, 'b', "00000101"},
      {d.a, 0, 'X', "03"},
      {d.b, 0, 'B', "00001111"},  // not written: its default
      {d.q, 0, 'B', "zzzz"},      // undriven
      {d.q, 0, 'D', "z"},
      {d.q, 0, 'b', std::nullopt},
      {d.m, 5, 'B', "1010"},
      {d.m, 8, 'B', std::nullopt},  // past the end
      {d.t, 0, 'B', "g.s"},
      {d.c1, 0, 'X', "f0"},  // linked: the link record's value
      {d.par, 0, 'B', std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print_value(d, c.f, c.address, c.base), c.want) << print_vorn(d, c.f);
  }
  d.t->state = d.s0;
  EXPECT_EQ(print_value(d, d.t, 0, 'B'), "s0");
  d.t->state = nullptr;
  EXPECT_EQ(print_value(d, d.t, 0, 'B'), "");
}

}  // namespace
}  // namespace velquor::model
