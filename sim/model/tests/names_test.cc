/*
 * Checks how records of a design become text and how that text leads back to them. The path
 * printers name a record, the view's lookup resolves such a name, and print_value renders a
 * record's content in a chosen base. The tests take the design and its view by reference from
 * view_design() and model_view(), so a test that changes a record puts it back.
 */
#include "sim/model/names.h"

#include <gtest/gtest.h>

#include "sim/model/tests/view_design.h"

namespace velquor::model {
namespace {

using testing::view_design;

TEST(Names, PathTable) {
  const testing::ViewDesign& d = view_design();
  const ModelView& v = model_view();
  // The separator carries meaning: c_inst prints as /sub/c and c_sub as /sub.c. A null record
  // gives an empty string.
  struct Case {
    const FACILITY* record;
    const char* want;
  } cases[] = {
      {d.r, "/r"},           {d.s, "/t.g.s"},        {d.s0, "/t.s0"},    {d.k, "/t.k"},
      {d.par, "/1"},         {d.simple, "/1.2"},     {d.x, "/sub/x"},    {d.inst, "/sub"},
      {d.sub, "/sub"},       {d.top, "/"},           {d.c_inst, "/sub/c"}, {d.c_sub, "/sub.c"},
      {d.link, "/sub/c"},    {nullptr, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(print_vorn(v, c.record), c.want);
  EXPECT_EQ(make_pname(v, d.top), "");
  // A linked record prints both ends joined by a colon, one without a link just its own path.
  EXPECT_EQ(print_vorn2(v, d.link), "/sub/c:/sub.c");
  EXPECT_EQ(print_vorn2(v, d.r), "/r");
}

// A name printed for a record finds that record again.
TEST(Names, PrintedPathsLookUpTheirRecords) {
  const testing::ViewDesign& d = view_design();
  const ModelView& v = model_view();
  // The record sub is left out because it prints as /sub like inst, and one path can lead back to
  // only one of them.
  for (const FACILITY* f : {d.r, d.s, d.s0, d.k, d.par, d.simple, d.x, d.c_sub, d.inst})
    EXPECT_EQ(v.lookup(print_vorn(v, f)), f) << print_vorn(v, f);
  EXPECT_EQ(v.lookup("/nothing"), nullptr);
  EXPECT_EQ(v.lookup("1/3"), nullptr);
}

TEST(Names, PrintValueTable) {
  const testing::ViewDesign& d = view_design();
  const ModelView& v = model_view();
  // The bases treat undriven q differently: 'B' gives one z per digit, 'D' a single z, and 'b' no
  // value. No value is distinct from the empty string expected below for a null state.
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
      {d.x, 0, 'B', "1u01"},
      {d.m, 5, 'B', "1010"},
      {d.m, 7, 'B', "0000"},
      {d.m, 8, 'B', std::nullopt},  // past the end
      {d.t, 0, 'B', "g.s"},
      {d.g, 0, 'B', "g.s"},       // a segment shows its stage's state
      {d.s0, 0, 'B', "s0"},       // a state is its own state
      {d.c_sub, 0, 'X', "f0"},    // linked: the link record's value
      {d.c_inst, 0, 'X', "f0"},
      {d.par, 0, 'B', std::nullopt},
      {d.sub, 0, 'B', std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print_value(v, c.f, c.address, c.base), c.want) << print_vorn(v, c.f);
  }
  // Saved and restored because the table above relies on this state being g.s.
  FACILITY* was = d.t->state;
  d.t->state = d.s0;
  EXPECT_EQ(print_value(v, d.t, 0, 'B'), "s0");
  d.t->state = nullptr;
  EXPECT_EQ(print_value(v, d.t, 0, 'B'), "");
  d.t->state = was;
}

}  // namespace
}  // namespace velquor::model
