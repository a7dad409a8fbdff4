/*
 * Writes a netlist's circuit sheets as a PostScript document, one operator line at a time, to a
 * stream the caller supplies. prolog comes first, out_module draws the sheets of a module, and
 * trailer comes last, because the page count and font list promised as (atend) are known only
 * then. The emitters share the remembered font, and the page writers share the running page
 * ordinal. Positions come from the placed cells and from sheet_geometry, in points on a page
 * turned by 90 degrees.
 */
#include "netlist/netdraw/ps_writer.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>

#include "netlist/netdraw/messages.h"
#include "runtime/stamp_time.h"

namespace velquor::netdraw {
namespace {

constexpr double kPoint = 2.834645;  // points per millimetre

std::string strtime() { return runtime::stamp_text("%Y/%m/%d %H:%M:%S"); }

}  // namespace

std::string ps_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '(' || c == ')') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

void PsWriter::printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(out_, fmt, ap);
  va_end(ap);
}

void PsWriter::raw(const std::string& text) {
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
}

void PsWriter::page(int module, int kind, int number, int ordinal) {
  printf("%%%%Page: %d-%d-%d %d\n", module, kind, number, ordinal);
}

void PsWriter::next_page() {
  raw("showpage");
  // Forgets the font, so that the next fontsize call writes its setfont again and the new page
  // does not lean on the one before.
  current_font_ = 0;
}

// Writes nothing when the font is already current. That memory stays true across include_eps,
// whose restore brings the graphics state back. font_used_ collects bit 1 for Courier and bit 2
// for Courier-Bold, which trailer turns into the font list.
void PsWriter::fontsize(int kind, double size) {
  const int k = kind == 1 ? 1 : 2;
  if (k == current_font_ && size == current_size_) return;
  current_font_ = k;
  current_size_ = size;
  printf(" /%s findfont %4.1f scalefont setfont\n", k == 1 ? "Courier-Bold" : "Courier", size);
  font_used_ |= k == 1 ? 2 : 1;
}

void PsWriter::rotate(double x, double y, double angle) {
  printf("%4.1f %4.1f translate %4.1f rotate\n", x, y, angle);
}

void PsWriter::line(double x1, double y1, double x2, double y2, int size) {
  printf("%4.1f %4.1f %4.1f %4.1f %d psline\n", x1, y1, x2, y2, size);
}

void PsWriter::box(double x1, double y1, double x2, double y2) {
  printf("%4.1f %4.1f %4.1f %4.1f psbox\n", x1, y1, x2, y2);
}

void PsWriter::string(double x, double y, const std::string& text) {
  printf("%4.1f %4.1f (%s) psstr\n", x, y, ps_escape(text).c_str());
}

void PsWriter::circle(double x, double y, double r) {
  printf("%4.1f %4.1f %4.1f psarc\n", x, y, r);
}

void PsWriter::dot(double x, double y, double r) {
  printf("%4.1f %4.1f %4.1f psdot\n", x, y, r);
}

void PsWriter::comment(const char* text) { printf("%%----- %s ----- %%\n", text); }

Geometry sheet_geometry(const DrawData& d, int cols, int rows, DocPoint* doc) {
  const double h = d.paper_height, w = d.paper_width;
  Geometry g;
  g.trans_x = h * rows * kPoint;
  g.trans_y = 0.0;
  g.left = 25.0;
  g.bottom = 25.0;
  g.right = w * cols * kPoint - 25.0;
  g.top = h * rows * kPoint - 25.0;
  g.middle = (g.right - g.left) * 0.5 + g.left;
  doc->x0 = 35;
  doc->y0 = static_cast<int>(static_cast<int>(h * rows * kPoint - 25.0) - 35.0);
  doc->lines = static_cast<int>((doc->y0 - 25.0) / 12.0) - 1;
  doc->second = static_cast<int>(g.right - 25.0) / 2 + 4;
  return g;
}

void PsWriter::set_sheet_geometry(int cols, int rows) {
  draw_point_ = sheet_geometry(st_.draw, cols, rows, &doc_point_);
}

void PsWriter::prolog(const std::string& title) {
  raw("%!PS-Adobe-");
  raw("%%Pages: (atend)");
  raw("%%DocumentFonts: (atend)");
  raw("%%Creator: netdraw(v2.3.0 r.3)");
  printf("%%%%CreationDate: %s\n", strtime().c_str());
  printf("%%%%Title: %s\n", title.c_str());
  const int type = st_.draw.paper_type;
  if (type != 0) {
    // 204 gives B4 and 104 gives A4.
    printf("%%%%DocumentPaperSizes: %c%d\n", type >= 200 ? 'B' : 'A', type % 100);
    raw("%%Orientation: Landscape");
  }
  raw("%%EndComments");
  term_init();
  part_init();
  page_def();
  part_def();
  raw("%%EndProlog");
}

void PsWriter::registration(ModCell* module, int number, int total) {
  const double r = frame_.right, b = frame_.bottom;
  std::string rev = st_.user.revision;
  // Drops leading blanks; a revision of nothing but blanks becomes empty.
  rev.erase(0, rev.find_first_not_of(' ') == std::string::npos ? rev.size()
                                                               : rev.find_first_not_of(' '));
  const std::string& c = st_.user.comment;
  const std::string line1 = c.substr(0, 61);
  const std::string line2 = c.size() > 61 ? c.substr(61, 61) : std::string();
  comment("User Comment frame");
  box(r - 304, b + 39, r, b);
  line(r - 304, b + 22, r, b + 22, 4);
  line(r - 304, b + 11, r, b + 11, 4);
  line(r - 162, b + 11, r - 162, b, 4);
  line(r - 90, b + 11, r - 90, b, 4);
  comment("Registation data");
  string(r - 299, b + 32, line1);
  string(r - 299, b + 26, line2);
  string(r - 299, b + 13, "Title: " + module->class_name);
  string(r - 299, b + 2, "Date: " + strtime());
  string(r - 159, b + 2, format("Sheet: %d/%d", number, total));
  string(r - 87, b + 2, "Rev: " + rev);
}

void PsWriter::column_nets(ClusterCell* column) {
  const double r = sizes_.pitch < 1.0 ? sizes_.pitch : 1.0;
  for (ChannelCell* ch = column->channels; ch; ch = ch->next)
    for (NetCell* n = ch->nets; n; n = n->next) {
      int size = 1, count = 0;
      for (DotCell* d = n->dots; d; d = d->chan_next) {
        if (d->line_kind == 4) size = 4;
        ++count;
      }
      const double tx = n->locate->x;
      const double ytop = n->top->pin->locate->y, ybot = n->bottom->pin->locate->y;
      line(tx, ytop, tx, ybot, size);
      for (DotCell* d = n->dots; d; d = d->chan_next)
        line(tx, d->pin->locate->y, d->pin->locate->x, d->pin->locate->y, size);
      int at_top = 0, at_bottom = 0;
      for (DotCell* d = n->dots; d; d = d->chan_next) {
        const double y = d->pin->locate->y;
        // Marks a branch that meets the trunk between its ends. trunc makes the test one of whole
        // points: a pin 0.8 points from an end counts as being at the end and gets no dot here.
        if (std::fabs(std::trunc(y - ytop)) > 0.05 && std::fabs(std::trunc(y - ybot)) > 0.05)
          dot(tx, y, r);
        if (y == ytop) ++at_top;
        if (y == ybot) ++at_bottom;
      }
      // With two pins the net is a plain line or corner. With more, an end needs a dot only if two
      // or more pins meet there.
      if (count > 2) {
        if (at_top >= 2) dot(tx, ytop, r);
        if (at_bottom >= 2) dot(tx, ybot, r);
      }
    }
}

void PsWriter::out_module(PageCell* pages, ModCell* module) {
  set_sheet_geometry(1, 1);
  // Taken before the loop resizes draw_point_, so the frame and the registration box keep the size
  // of a single sheet.
  frame_ = draw_point_;
  ++module_num_;
  int total = 0;
  for (PageCell* p = pages; p; p = p->next) total = p->number;
  message(st_, 11, total);
  int sheet = 1;
  for (PageCell* p = pages; p; p = p->next) {
    set_sheet_geometry(p->across, p->down);
    // Draws the whole page once per row and shifts it so that a different row lands on the paper,
    // top row first. With down 2 and a height of 210, r 2 shifts by 1190.6 points and shows
    // heights 595.3 to 1190.6; r 1 shows the part below.
    for (int r = p->down; r >= 1; --r) {
      page(module_num_, 1, sheet, page_total_++);
      comment("Page initialize");
      fontsize(2, 8.0);
      rotate(st_.draw.paper_height * r * kPoint, 0.0, 90.0);
      comment("Circuit Drawing frame");
      box(frame_.left, frame_.top, frame_.right, frame_.bottom);
      registration(module, p->number, total);
      ClusterCell* first = p->clusters;
      term_draw(first);
      column_nets(first);
      ++sheet;
      for (ClusterCell* c = first->next; c; c = c->next) {
        // The first and last columns hold terminals, the ones between hold parts. A page needs at
        // least one column, since first is used unchecked.
        if (!c->next) {
          term_draw(c);
          column_nets(c);
          break;
        }
        for (LocateCell* l = c->locates; l; l = l->next)
          if (l->kind == kLocModule) part_draw(l->mod);
        column_nets(c);
      }
      next_page();
    }
  }
}

void PsWriter::trailer() {
  raw("%%Trailer");
  std::string fonts = "%%DocumentFonts:";
  if (font_used_ & 1) fonts += " Courier";
  if (font_used_ & 2) fonts += " Courier-Bold";
  raw(fonts);
  // page_total_ starts at 1 and holds the ordinal of the next page.
  printf("%%%%Pages: %d\n", page_total_ - 1);
}

}  // namespace velquor::netdraw
