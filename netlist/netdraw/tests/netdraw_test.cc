// The numbers of netdraw's geometry: grid sizes, sheet geometry, pin rows of the symbols and
// the coordinates of an AND-OR-INVERT part.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "netlist/netdraw/layout.h"
#include "netlist/netdraw/model.h"
#include "netlist/netdraw/ps_writer.h"

namespace velquor::netdraw {
namespace {

TEST(GridSizes, A4AndA5) {
  State st;
  calc_pitch(st);
  EXPECT_DOUBLE_EQ(st.draw.height, 88.0);
  EXPECT_DOUBLE_EQ(st.draw.width, 138.5);
  EXPECT_EQ(st.draw.draw_width, 118);
  EXPECT_EQ(st.draw.passage_line, 26);
  EXPECT_EQ(st.draw.ext_pin_max, 44);
  EXPECT_EQ(st.draw.draw_height, 62);
  st.draw.paper_height = 148.5;
  st.draw.paper_width = 210.0;
  st.draw.pitch = 4.0;
  calc_pitch(st);
  EXPECT_DOUBLE_EQ(st.draw.width, 47.5);
  EXPECT_EQ(st.draw.draw_width, 27);
}

TEST(SheetGeometry, OneA4Sheet) {
  DrawData d;
  DocPoint doc;
  const Geometry g = sheet_geometry(d, 1, 1, &doc);
  EXPECT_NEAR(g.trans_x, 595.3, 0.05);
  EXPECT_NEAR(g.right, 816.9, 0.05);
  EXPECT_NEAR(g.top, 570.3, 0.05);
  EXPECT_EQ(doc.y0, 535);
  EXPECT_EQ(doc.lines, 41);
  EXPECT_EQ(doc.second, 399);
}

class Rows : public ::testing::Test {
 protected:
  ModCell* cell(int kind, std::initializer_list<const char*> ins, int outs = 1) {
    ModCell* m = make_mod_cell(st, nullptr, "c", "_ROOT_", 1);
    m->symbol = kind;
    for (const char* n : ins) make_pin_list(st, m, n, kPinInput);
    for (int i = 0; i < outs; ++i) make_pin_list(st, m, "y" + std::to_string(i), kPinOutput);
    return m;
  }
  static std::string rows(ModCell* m) {
    std::string s;
    for (PinCell* p = m->in_pins; p; p = p->next) s += p->name + "=" + std::to_string(p->locate->row) + " ";
    for (PinCell* p = m->out_pins; p; p = p->next) s += p->name + "=" + std::to_string(p->locate->row) + " ";
    return s;
  }
  State st;
  std::FILE* err = std::tmpfile();
  void SetUp() override { st.err = err; }
  void TearDown() override { std::fclose(err); }
};

TEST_F(Rows, Gates) {
  struct Case {
    int kind;
    std::initializer_list<const char*> ins;
    const char* rows;
    int height;
  };
  const Case cases[] = {
      {kAnd, {"a", "b", "c"}, "a=4 b=3 c=2 y0=3 ", 5},
      {kAnd, {"a", "b"}, "a=4 b=2 y0=3 ", 5},
      {kNand, {"a", "b", "c", "d"}, "a=6 b=5 c=3 d=2 y0=4 ", 7},
      {kDef, {"a", "bb", "c"}, "bb=4 c=3 a=2 y0=3 ", 5},
      {kAoi21, {"a", "b", "c"}, "a=5 b=4 c=2 y0=3 ", 6},
      {kAoi221, {"a", "b", "c", "d", "e"}, "a=7 b=6 c=5 d=4 e=2 y0=3 ", 8},
      {kOai32, {"a", "b", "c", "d", "e"}, "a=6 b=5 c=4 d=3 e=2 y0=4 ", 7},
  };
  for (const Case& c : cases) {
    ModCell* m = cell(c.kind, c.ins);
    set_mod_size(m);
    ASSERT_EQ(chk_symbol(st, m), 0) << get_symbol(c.kind);
    EXPECT_EQ(rows(m), c.rows) << get_symbol(c.kind);
    EXPECT_EQ(m->locate->height, c.height) << get_symbol(c.kind);
  }
}

TEST_F(Rows, CountsThatDoNotFitTheKind) {
  EXPECT_EQ(chk_symbol(st, cell(kAoi21, {"a", "b", "c", "d"})), -1);
  EXPECT_EQ(chk_symbol(st, cell(kAnd, {"a", "b"}, 2)), -1);
  EXPECT_EQ(chk_symbol(st, cell(kTriState, {"a"})), -1);
}

// An AOI21 drawn at a pitch of one point, at the origin: the gate lines and the lines to them.
TEST(AoiSymbol, Aoi21AtOnePoint) {
  State st;
  st.draw.pitch = 1.0 / 2.834645;
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  PsWriter w(st, f);
  std::FILE* err = std::tmpfile();
  st.err = err;
  w.prolog("t");
  std::fflush(f);
  const std::size_t start = len;
  ModCell* m = make_mod_cell(st, nullptr, "aoi21", "u1", 0);
  m->symbol = kAoi21;
  for (const char* n : {"a", "b", "c"}) make_pin_list(st, m, n, kPinInput);
  make_pin_list(st, m, "y", kPinOutput);
  m->locate->height = 7;  // drawn height 6
  m->locate->width = 10;
  w.part_draw(m);
  std::fclose(f);
  std::fclose(err);
  const std::string text(buf + start, len - start);
  free(buf);
  // The AND gate starts at (3.15, 2.75); the NOR at (5.27, 1.00), its circle at (7.88, 2.00)
  // with radius 0.15.
  EXPECT_NE(text.find(" 3.15 2.75  3.15 4.25 "), std::string::npos) << text;
  EXPECT_NE(text.find(" 7.88 2.00  0.15 0.00 360.00  "), std::string::npos) << text;
  // The NOR at x 5.27: its back curve is centred at x - A = 3.27, its straight edges start at
  // x - D = 5.00.
  EXPECT_NE(text.find(" 3.27 2.00  2.00 330.00 30.00  5.00 3.00 "), std::string::npos) << text;
  // The single input ends on the NOR's back curve, the output on the far side of the circle.
  EXPECT_NE(text.find(" 0.0  1.0  5.0  1.0 1 psline"), std::string::npos) << text;
  EXPECT_NE(text.find("10.0  2.0  8.0  2.0 1 psline"), std::string::npos) << text;
}

}  // namespace
}  // namespace velquor::netdraw
