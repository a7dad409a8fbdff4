// The PostScript document: its output stream, the one-line emitters every writer uses, the
// header and trailer, and the sheets of one module's circuit diagram.
#pragma once

#include <cstdio>
#include <string>

#include "netlist/netdraw/state.h"

namespace velquor::netdraw {

// Sizes derived from the pitch, shared by the prolog and the symbol and terminal writers.
struct PartSizes {
  double pitch = 2.0;       // millimetres
  double fact_pitch = 0;    // one grid unit in points
  double part_width = 0;    // 10 grid units in points
  double line_margin = 0;
  double fontheight = 0, fontwidth = 0;
  // Terminal sizes.
  double expitch = 0, exfonth = 0, exfontw = 0, exmaxsize = 0;
  double scale = 0;         // the gate shape factor, fact_pitch * 2 / 26 * 0.8
};

struct Geometry {
  double trans_x = 0, trans_y = 0, left = 0, bottom = 0, right = 0, top = 0, middle = 0;
};

struct DocPoint {
  int x0 = 0, y0 = 0, lines = 0, second = 0;
};

// The geometry of a page of cols sheets across and rows sheets down, in points, and of the
// listings on it.
Geometry sheet_geometry(const DrawData& d, int cols, int rows, DocPoint* doc);

class PsWriter {
 public:
  PsWriter(State& st, std::FILE* out) : st_(st), out_(out) {}

  State& state() { return st_; }
  std::FILE* out() { return out_; }
  const PartSizes& sizes() const { return sizes_; }

  // Emitters: one line each.
  void page(int module, int kind, int number, int ordinal);
  void next_page();
  void fontsize(int kind, double size);
  void rotate(double x, double y, double angle);
  void line(double x1, double y1, double x2, double y2, int size);
  void box(double x1, double y1, double x2, double y2);
  void string(double x, double y, const std::string& text);
  void circle(double x, double y, double r);
  void dot(double x, double y, double r);
  void comment(const char* text);
  void raw(const std::string& text);  // a line as given, with its newline
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  void prolog(const std::string& title);
  void out_module(PageCell* pages, ModCell* module);
  void trailer();

  // The listings of external and internal terminals (-t Y).
  void external_doc(ModCell* module);
  void relay_doc(ModCell* module);

  int page_total() const { return page_total_; }

  // Draws one placed part (its location holds its position in points).
  void part_draw(ModCell* part);

 private:
  friend class SymbolWriter;
  void set_sheet_geometry(int cols, int rows);
  void registration(ModCell* module, int number, int total);
  void column_nets(ClusterCell* column);
  void term_draw(ClusterCell* column);
  void include_eps(ModCell* part);
  void docframe();
  void doctitle(const std::string& module, const std::string& page_text, bool external);
  void listing(ModCell* module, bool external);

  void term_init();
  void part_init();
  void page_def();
  void part_def();

  State& st_;
  std::FILE* out_;
  PartSizes sizes_;
  int page_total_ = 1;
  int module_num_ = 0;
  int font_used_ = 0;
  int current_font_ = 0;
  double current_size_ = 0;
  Geometry draw_point_;
  Geometry frame_;
  DocPoint doc_point_;
};

// Text for a PostScript string: a backslash before every "\", "(" and ")".
std::string ps_escape(const std::string& text);


}  // namespace velquor::netdraw
