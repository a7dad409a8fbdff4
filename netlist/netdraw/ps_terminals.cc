// Terminals at the page edges, parts drawn from EPS symbol files, and the reference listings of
// the terminals.
#include <cstdio>
#include <string>

#include "netlist/core/tokenizer.h"
#include "netlist/netdraw/messages.h"
#include "netlist/netdraw/model.h"
#include "netlist/netdraw/ps_writer.h"

namespace velquor::netdraw {

// Places names so that a long one grows away from the drawing. m is the room for a name, w0 the
// width of this one with a spare character. With m 60 and pe 5, a 40 point input name starts at x
// - 58; an 80 point one under psextin gets s 85, starts at x - 83 and has w cut to 55.
void PsWriter::term_draw(ClusterCell* column) {
  const double pe = sizes_.expitch, fh = sizes_.exfonth, fw = sizes_.exfontw;
  const double m = sizes_.exmaxsize;
  fontsize(2, fh);
  for (LocateCell* l = column->locates; l; l = l->next) {
    if (l->kind != kLocPin) continue;
    const PinCell* p = l->pin;
    const double x = l->x, y = l->y;
    const double w0 = (p->name.size() + 1) * fw;
    double w = w0, sx = 0;
    const char* proc = nullptr;
    switch (p->type) {
      case kPinModuleIn:
      case kPinRelayIn: {
        double s = m;
        if (w0 > m) {
          const bool relay = p->type == kPinRelayIn;
          s = relay ? w0 : w0 + pe;
          w = relay ? m : m - pe;
        }
        sx = x + 2 - s;
        proc = p->type == kPinModuleIn ? "psextin" : "psrelin";
        break;
      }
      case kPinModuleOut:
      case kPinRelayOut:
        if (w0 > m) w = m - pe;
        // A short output name ends at x + 2 + m and a long one starts at x + 2 + pe: with m 60 and
        // pe 5, w 40 gives x + 22 and w 55 gives x + 7.
        sx = x + 2 + m - w;
        proc = p->type == kPinModuleOut ? "psextout" : "psrelout";
        break;
      default: continue;
    }
    const double sy = y - fh * 0.5 + 0.5;
    printf("%4.1f %4.1f %d %4.1f %4.1f %4.1f (%s) %s\n", x, y, p->line_kind, w, sx, sy,
           ps_escape(p->name).c_str(), proc);
  }
  fontsize(2, 8.0);
}

namespace {

// A coordinate negated as text: the minus sign taken off or put on.
std::string negated(double v) {
  // The sign is edited in the text: -3.5 gives 3.500000, 12 gives -12.000000 and 0 gives
  // -0.000000, which still reads as zero.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  return v < 0 ? std::string(buf + 1) + " " : "-" + std::string(buf) + " ";
}

}  // namespace

// The symbol file runs inside save and restore, with its own errors caught and whatever it
// leaves on the operand and dictionary stacks taken off again, so that no symbol can stop the
// document or disturb the drawing after it.
void PsWriter::include_eps(ModCell* part) {
  const SymCell* slot = st_.part_form[part->symbol];
  std::string bytes;
  if (!slot || !netlist::read_regular_file(slot->path, bytes)) {
    message(st_, 112, "(EPS)", slot ? slot->path.c_str() : part->class_name.c_str());
    return;
  }
  const SymCell* own = part->sym;
  const LocateCell* l = part->locate;
  const double p = sizes_.fact_pitch;
  const int h = l->height - 1, w = l->width;
  // Fits the span from origin to bound into w grid units across and h - 1 up. With p 5, w 10 and a
  // span of 100, sx is 5 / (100 / 10) = 0.5, so the symbol is 50 points wide. read_symbol_map
  // refuses a zero span, which would divide by zero here.
  const double sx = p / ((own->bound_x - own->origin_x) / w);
  const double sy = p / ((own->bound_y - own->origin_y) / (h - 1));
  const std::string name = format("PART_%d", part->symbol);
  printf("%f %f translate\n", l->x, l->y + p);
  printf("%f %f scale\n", sx, sy);
  raw(negated(slot->origin_x) + negated(slot->origin_y) + "translate");
  // The save comes after the scaling, so restore returns to the scaled coordinates and the last
  // three lines must undo them, in reverse order.
  printf("/%s save def\n", name.c_str());
  // count also sees the name just pushed, hence the 1 sub.
  printf("/%s_ops count 1 sub def\n", name.c_str());
  printf("/%s_dicts countdictstack def\n", name.c_str());
  raw("userdict begin");
  // A symbol's own showpage must not eject the sheet. The nulls these leave are popped below, and
  // restore brings the real operators back.
  raw("/showpage  { null } def");
  raw("/copypage  { null } def");
  raw("/erasepage { null } def");
  raw("/quit { } def");
  raw("0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin 10 setmiterlimit [] 0 setdash newpath");
  const std::size_t slash = slot->path.rfind('/');
  printf("%%%%BeginDocument: %s\n",
         slot->path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
  // The braces make the interpreter read this whole line before the filter starts, so the filter
  // begins at the symbol's first byte. It ends at the marker line; flushfile reads up to there
  // when the symbol stopped early, so that leftover bytes are not run as part of the document.
  printf("{ /%s_in currentfile 0 (%%%%netdraw-end %s) /SubFileDecode filter def "
         "%s_in cvx stopped pop %s_in flushfile } exec\n",
         name.c_str(), name.c_str(), name.c_str(), name.c_str());
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
  if (bytes.empty() || bytes.back() != '\n') std::fputc('\n', out_);
  printf("%%%%netdraw-end %s\n", name.c_str());
  raw("%%EndDocument");
  // Both stacks are cleared before restore, which fails if they still hold objects newer than the
  // save. The dictionary loop also ends the userdict begun above.
  printf("count %s_ops sub {pop} repeat\n", name.c_str());
  printf("countdictstack %s_dicts sub {end} repeat\n", name.c_str());
  printf("%s restore\n", name.c_str());
  printf("%f %f translate\n", slot->origin_x, slot->origin_y);
  printf("1.0 %f div 1.0 %f div scale\n", sx, sy);
  printf("-%f -%f translate\n", l->x, l->y + p);
}

void PsWriter::docframe() {
  comment("Page initialize");
  fontsize(2, 8.0);
  rotate(frame_.trans_x, frame_.trans_y, 90.0);
  comment("Document frame");
  box(frame_.left, frame_.top, frame_.middle - 4.0, frame_.bottom);
  box(frame_.middle + 4.0, frame_.top, frame_.right, frame_.bottom);
}

void PsWriter::doctitle(const std::string& module, const std::string& page_text, bool external) {
  const double x0 = frame_.left + 10.0, y0 = frame_.top - 23.0;
  const std::string title = format("module name [%s] %s", module.c_str(), page_text.c_str());
  const char* subtitle = external ? "Reference listings of EXTERNAL terminals."
                                  : "Reference listings of INTERNAL terminals.";
  if (frame_.right < 700.0) {
    fontsize(1, 9.0);
    string(x0 + 6.0, y0 + 12.0, title);
    string(x0 + 18.0, y0, subtitle);
  } else {
    fontsize(1, 10.0);
    string(x0 + 30.0, y0 + 12.0, title);
    string(x0 + 48.0, y0, subtitle);
  }
  fontsize(2, 9.0);
}

// Counts the lines first, because the title of the first page already shows the page total, then
// writes them. doc_point_ must be set beforehand: lc is a divisor, and its default of 0 would
// divide by zero.
void PsWriter::listing(ModCell* module, bool external) {
  const int lc = doc_point_.lines;
  auto listed = [&](NetCell* n) { return external ? n->done == 1 : n->inter_page == 1 && !n->connector.empty(); };
  auto counted = [&](DotCell* d) { return d->pin->owner != module; };
  int n = 1;
  for (NetCell* net = module->nets; net; net = net->next) {
    if (!listed(net)) continue;
    if (++n % lc == 0) ++n;
    for (DotCell* d = net->dots; d; d = d->next)
      if (counted(d) && ++n % lc == 0) ++n;
  }
  // n starts at 1, so 1 still means that no net qualified, and no page is started.
  if (n == 1) return;
  // Two columns of lc lines a page.
  const int pages = (n + 2 * lc - 1) / (2 * lc);
  message(st_, external ? 12 : 13, pages);
  const int kind = external ? 2 : 3;
  page(module_num_, kind, 1, page_total_++);
  docframe();
  doctitle(module->class_name, format("page (%3d/%3d)", 1, pages), external);
  int column = 1, lines = 0, pg = 1;
  double x = doc_point_.x0, y = doc_point_.y0;
  auto write_line = [&](const std::string& text) {
    if (lines == lc) {
      lines = 0;
      y = doc_point_.y0;
      if (column == 1) {
        column = 2;
        x = doc_point_.x0 + doc_point_.second;
      } else {
        ++pg;
        x = doc_point_.x0;
        next_page();
        page(module_num_, kind, pg, page_total_++);
        docframe();
        doctitle(module->class_name, format("page (%3d/%3d)", pg, pages), external);
        column = 1;
      }
    }
    ++lines;
    y -= 12;
    fontsize(2, 9.0);
    string(x, y, text);
  };
  int k = 0;
  for (NetCell* net = module->nets; net; net = net->next) {
    if (!listed(net)) continue;
    write_line(net->connector);
    // The column is full, so the net's name is repeated at the head of the next one. k counts the
    // repeat too, to stay in step with the lines written.
    if (++k % lc == 0) {
      write_line(net->connector);
      ++k;
    }
    net->dots = sort_list(net->dots, &DotCell::next, [](DotCell* a, DotCell* b) {
      return new_strcmp(a->pin->owner->inst_name, b->pin->owner->inst_name) < 0;
    });
    for (DotCell* d = net->dots; d; d = d->next) {
      // The external listing leaves out just the pin that names the net, so a second pin of the
      // module on that net is listed. The internal one leaves out the module's pins altogether.
      if (external ? (d->pin->owner == module && d->pin->name == net->connector) : !counted(d))
        continue;
      const ModCell* o = d->pin->owner;
      write_line(!o->parent ? format("     |- .%s", d->pin->name.c_str())
                            : format("     |-(%3d) %s.%s", o->locate->page, o->inst_name.c_str(),
                                     d->pin->name.c_str()));
      if (++k % lc == 0) {
        write_line(net->connector);
        ++k;
      }
    }
  }
  next_page();
}

void PsWriter::external_doc(ModCell* module) {
  for (NetCell* n = module->nets; n; n = n->next) {
    n->done = 0;
    for (DotCell* d = n->dots; d; d = d->next)
      if (d->pin->owner == module) {
        // If several pins of the module are on the net, the last one in the list names it. This
        // overwrites connector, which relay_doc reads as well.
        n->connector = d->pin->name;
        n->done = 1;
      }
  }
  listing(module, true);
}

void PsWriter::relay_doc(ModCell* module) { listing(module, false); }

}  // namespace velquor::netdraw
