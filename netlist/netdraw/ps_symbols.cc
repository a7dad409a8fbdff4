// Placed parts: the built-in symbols (one call of their prolog procedure plus pin labels and
// stubs) and the AND-OR-INVERT family drawn from gate lines.
#include <cmath>
#include <string>
#include <vector>

#include "netlist/netdraw/model.h"
#include "netlist/netdraw/ps_writer.h"

namespace velquor::netdraw {
namespace {

// Draws placed parts as PostScript text. part_draw picks one of three routes by symbol number: an
// EPS picture, a built-in symbol, or an AND-OR-INVERT drawing looked up in kAois. For a built-in
// symbol, SymbolWriter writes pin labels, one call of the procedure named in this table, and stubs
// that reach from the pins to the shape; the AND-OR-INVERT route computes each gate's coordinates
// itself. Both take their scale from the writer's sizes, which must be filled first. The table is
// indexed by symbol number, so its order must follow the kinds.
constexpr const char* kProcs[] = {
    "psdefpart",  "psandpart", "psorpart",   "psinvpart",  "psnandpart", "psnorpart",
    "psregpart",  "psselpart", "psbuspart",  "psdmbuspart", "psdmmodpart", "psexorpart",
    "psnexorpart", "psbuffpart", "psbusdrvpart", "pstripart", "pstri1part", "pstri2part",
    "pstri3part",
};

// Depth of the curved back in gate units: 26 - 26 cos 30 degrees, the distance between its middle
// and its corners.
constexpr double kOrBack = 3.4833;

// A drawing plan in pitch rows above the part's lower edge. Inputs lists the rows in pin order,
// groups the rows feeding each first-stage gate from top to bottom, singles the rows that go
// straight to the second gate. A link is a vertical line between two rows at mid width.
struct Aoi {
  int kind;
  std::vector<int> inputs;
  std::vector<std::vector<int>> groups;
  std::vector<int> singles;
  int out;
  std::vector<std::pair<double, double>> links;  // b < 0: to the second gate's back curve
};

// For kAoi21, rows 4 and 3 feed a gate centred on row 3.5. The second gate covers rows 1 to 3
// around output row 2, so the link brings 3.5 down to its corner at 3. With three inputs in rows 4
// to 2 the centre is already row 3 and no link is needed.
const Aoi kAois[] = {
    {kAoi21, {4, 3, 1}, {{4, 3}}, {1}, 2, {{3.5, 3}}},
    {kAoi211, {4, 3, 2, 1}, {{4, 3}}, {2, 1}, 2, {{3.5, 3}}},
    {kAoi22, {5, 4, 2, 1}, {{5, 4}, {2, 1}}, {}, 3, {{1.5, 2}, {4, 4.5}}},
    {kAoi221, {6, 5, 4, 3, 1}, {{6, 5}, {4, 3}}, {1}, 2, {{3, 5.5}}},
    {kAoi222, {6, 5, 4, 3, 2, 1}, {{6, 5}, {4, 3}, {2, 1}}, {}, 3,
     {{1.5, 2}, {3.5, -1}, {4, 5.5}}},
    {kAoi31, {4, 3, 2, 1}, {{4, 3, 2}}, {1}, 2, {}},
    {kAoi32, {5, 4, 3, 2, 1}, {{5, 4, 3}, {2, 1}}, {}, 3, {{2, 1.5}}},
    {kAoi33, {6, 5, 4, 3, 2, 1}, {{6, 5, 4}, {3, 2, 1}}, {}, 3, {{4, 5}}},
    {kOai21, {4, 3, 1}, {{4, 3}}, {1}, 2, {{3, 3.5}}},
    {kOai211, {4, 3, 2, 1}, {{4, 3}}, {2, 1}, 2, {{3, 3.5}}},
    {kOai22, {5, 4, 2, 1}, {{5, 4}, {2, 1}}, {}, 3, {{1.5, 2}, {4, 4.5}}},
    {kOai221, {6, 5, 4, 3, 1}, {{6, 5}, {4, 3}}, {1}, 2, {{3, 5.5}}},
    {kOai222, {6, 5, 4, 3, 2, 1}, {{6, 5}, {4, 3}, {2, 1}}, {}, 3, {{1.5, 2}, {2, 5.5}}},
    {kOai31, {4, 3, 2, 1}, {{4, 3, 2}}, {1}, 2, {}},
    {kOai32, {5, 4, 3, 2, 1}, {{5, 4, 3}, {2, 1}}, {}, 3, {{1.5, 2}}},
    {kOai33, {6, 5, 4, 3, 2, 1}, {{6, 5, 4}, {3, 2, 1}}, {}, 3, {{4, 5}}},
};

}  // namespace

// Writes the parts of one module's diagram.
class SymbolWriter {
 public:
  // Copies the position and derived sizes once, so locate must be set and the sizes computed
  // beforehand. bx_ is the left edge of a body 32 units long, centred in the part width.
  SymbolWriter(PsWriter& w, ModCell* part) : w_(w), part_(part), z_(w.sizes()) {
    const LocateCell* l = part->locate;
    x_ = l->x;
    y_ = l->y;
    h_ = l->height - 1;
    wd_ = l->width;
    p_ = z_.fact_pitch;
    big_w_ = z_.part_width;
    big_h_ = h_ * p_;
    s_ = z_.scale;
    yc_ = y_ + big_h_ / 2;
    bx_ = x_ + (big_w_ - 32 * s_) / 2;
    l_ = 26 * s_ * 0.5 * 1.7320508;
    bt_ = x_ + (big_w_ - l_) / 2;
  }

  void builtin();
  void aoi(const Aoi& a);

 private:
  // An estimate from the character count, not from font metrics: five characters at width 3 count
  // as 15.
  double tw(const std::string& name) const { return name.size() * z_.fontwidth; }
  // At pitch 1 and below, pin labels are left out and part_line passes a blank class name.
  bool labels() const { return z_.pitch > 1.0; }
  // The operands follow the push order of kPartOps. Names are escaped because they stand inside
  // PostScript parentheses.
  void part_line() {
    const std::string cname = labels() ? part_->class_name : " ";
    w_.printf("%4.1f %4.1f %d %d (%s) (%s) %s\n", x_, y_, h_, wd_, ps_escape(cname).c_str(),
              ps_escape(part_->inst_name).c_str(), kProcs[part_->symbol]);
  }
  // Gate lines: number groups that the gate procedure takes from the stack.
  struct Gate {
    // Measures of one gate: a is the height, b the straight part, c the full length, d the depth
    // of a curved back and e the diameter of the circle.
    double a, b, c, d, e;
  };
  // Scales the 26-unit gate to height a. Flat-backed bodies get d = 0, so callers can use d
  // without asking for the shape.
  static Gate gate(double a, bool or_body) {
    return {a, (or_body ? 10.0 : 19.0) / 26 * a, 32.0 / 26 * a,
            or_body ? kOrBack / 26 * a : 0.0, 4.0 / 26 * a};
  }
  void groups(std::string& s, std::initializer_list<double> v) {
    s += ' ';
    bool first = true;
    for (double x : v) {
      if (!first) s += ' ';
      first = false;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%4.2f", x);
      s += buf;
    }
    s += ' ';
  }
  // Pushed in reverse of use: the last pair is the start of the bottom edge, which andpart takes
  // first, and the first pairs end up in its last lineto calls.
  void and_groups(std::string& s, const Gate& g, double x, double y) {
    groups(s, {x, y});
    groups(s, {x, y + g.a});
    groups(s, {x + g.b, y + g.a});
    groups(s, {x + g.b, y + g.a / 2});
    groups(s, {g.a / 2, 90, 270});
    groups(s, {x + g.b, y});
    groups(s, {x, y});
  }
  // Also in reverse of use, to fit orpart: back arc deepest, then top edge, upper nose arc, lower
  // nose arc, and the bottom edge on top.
  void or_groups(std::string& s, const Gate& g, double x, double y) {
    groups(s, {x - g.a, y + g.a / 2});
    groups(s, {g.a, 330, 30});
    groups(s, {x - g.d, y + g.a});
    groups(s, {x + g.b, y + g.a});
    groups(s, {x + g.b, y});
    groups(s, {g.a, 90, 30});
    groups(s, {x + g.b, y + g.a});
    groups(s, {g.a, 330, 270});
    groups(s, {x + g.b, y});
    groups(s, {x - g.d, y});
  }
  void gate_line(const Gate& g, double x, double y, bool or_body, bool negated) {
    std::string s;
    // The circle is drawn last, so its numbers must go on the stack before those of the body.
    if (negated) {
      groups(s, {x + g.c + g.e / 2, y + g.a / 2});
      groups(s, {g.e / 2, 0, 360});
    }
    if (or_body) or_groups(s, g, x, y);
    else and_groups(s, g, x, y);
    s += or_body ? (negated ? "norpart" : "orpart") : (negated ? "nandpart" : "andpart");
    w_.raw(s);
  }
  // Finds where a horizontal line at this height meets the curved back. At the gate's centre the
  // result is x; at a corner, half of a away, it is x - 0.134 a. The clamp keeps sqrt from a
  // negative value when the height is more than a from the centre.
  static double back(const Gate& g, double x, double y, double height) {
    const double dy = height - (y + g.a / 2);
    const double r = g.a * g.a - dy * dy;
    return x - g.a + std::sqrt(r > 0 ? r : 0);
  }

  PsWriter& w_;
  ModCell* part_;
  const PartSizes& z_;
  double x_, y_, p_, big_w_, big_h_, s_, yc_, bx_, l_, bt_;
  int h_, wd_;
};

void SymbolWriter::builtin() {
  const int k = part_->symbol;
  PinCell* in = part_->in_pins;
  PinCell* out = part_->out_pins;
  // Walks a pin list and lets the caller's function choose each position; an empty list writes
  // nothing.
  auto label_all = [&](PinCell* list, auto place) {
    for (PinCell* p = list; p; p = p->next) {
      double lx, ly;
      place(p, &lx, &ly);
      w_.string(lx, ly, p->name);
    }
  };
  auto py = [](PinCell* p) { return p->locate->y; };
  const double s = s_, P = p_, W = big_w_;
  if (labels()) {
    switch (k) {
      case kDef:
        label_all(in, [&](PinCell* p, double* x, double* y) { *x = x_ + 1.5 * P + 2; *y = py(p); });
        label_all(out, [&](PinCell* p, double* x, double* y) {
          *x = x_ + W - 1.3 * P - tw(p->name) - 2; *y = py(p); });
        break;
      case kAnd: case kNand: case kOr: case kNor: case kExor: case kNexor: {
        // The plain OR body has its corners left of bx_, so its labels must move further out. The
        // NOR and exclusive bodies are shifted right in the prolog and reach no further than bx_.
        const double back = k == kOr ? kOrBack * s : 0;
        label_all(in, [&](PinCell* p, double* x, double* y) {
          *x = bx_ - back - tw(p->name) - 2; *y = py(p) + 1; });
        double ox = bx_ + 32 * s + 2;
        if (k == kNor) ox = bx_ + kOrBack * s + 32 * s + 2;
        if (k == kExor) ox = bx_ + 5 * s + kOrBack * s + 32 * s + 2;
        if (k == kNexor) ox = bx_ + 5 * s + kOrBack * s + 32 * s + 5 * s + 2;
        if (out) w_.string(ox, yc_ + 1, out->name);
        break;
      }
      case kInverter: case kBuffer:
        if (out) w_.string(bt_ + (k == kInverter ? 2 * s : 0) + l_ + 2, yc_ + 1, out->name);
        if (in) w_.string(bt_ - tw(in->name) - 2, yc_ + 1, in->name);
        break;
      case kTriState: case kTriState1: case kTriState2: case kTriState3:
        label_all(in, [&](PinCell* p, double* x, double* y) {
          *x = bt_ - tw(p->name) - 2; *y = py(p) + 1; });
        if (out) w_.string(bt_ + l_ + 2, yc_ + P + 1, out->name);
        break;
      case kRegister:
        label_all(in, [&](PinCell* p, double* x, double* y) { *x = x_ + 1.8 * P + 2; *y = py(p); });
        label_all(out, [&](PinCell* p, double* x, double* y) {
          *x = x_ + W - P - tw(p->name) - 2; *y = py(p); });
        break;
      case kSelector: case kBus: case kBusDrive:
        label_all(in, [&](PinCell* p, double* x, double* y) { *x = x_ + P / 2 + 2; *y = py(p); });
        label_all(out, [&](PinCell* p, double* x, double* y) {
          *x = x_ + W - P / 2 - tw(p->name) - 2; *y = py(p); });
        break;
      case kDmBus: {
        // Left side of the 0.75 pitch capsule, the same place that psdmbuspart computes when the
        // part is ten pitches wide.
        const double bm = x_ + (W - 0.75 * P) / 2;
        label_all(in, [&](PinCell* p, double* x, double* y) {
          *x = bm - tw(p->name) - 2; *y = py(p) + 1; });
        label_all(out, [&](PinCell* p, double* x, double* y) { *x = bm + 0.75 * P + 2; *y = py(p); });
        break;
      }
      case kDmMod: {
        const double bd = x_ + (W - 26 * s) / 2;
        const double ly = y_ + big_h_ - 13 * s + 1;
        if (out) w_.string(bd + 26 * s + 2, ly, out->name);
        if (in) w_.string(bd - tw(in->name) - 2, ly, in->name);
        break;
      }
      default: break;
    }
  }
  part_line();
  // Draws from the pin to the shape at the pin's own height. With own_size the pin's line_kind
  // sets the weight, otherwise it is 1.
  auto stubs = [&](PinCell* list, auto end, bool own_size) {
    for (PinCell* p = list; p; p = p->next)
      w_.line(p->locate->x, p->locate->y, end(p), p->locate->y, own_size ? p->line_kind : 1);
  };
  switch (k) {
    case kDef: case kSelector: case kBus: case kBusDrive:
      stubs(in, [&](PinCell*) { return x_ + P / 2; }, true);
      stubs(out, [&](PinCell*) { return x_ + W - P / 2; }, true);
      break;
    case kRegister:
      stubs(in, [&](PinCell*) { return x_ + P; }, true);
      stubs(out, [&](PinCell*) { return x_ + W - P; }, true);
      break;
    case kDmBus: {
      const double bm = x_ + (W - 0.75 * P) / 2;
      stubs(in, [&](PinCell*) { return bm; }, true);
      stubs(out, [&](PinCell*) { return bm + 0.75 * P; }, true);
      break;
    }
    case kAnd: case kNand:
      stubs(in, [&](PinCell*) { return bx_; }, false);
      break;
    case kOr:
      // Pins level with the body end at bx_, the middle of the back curve. Pins above or below it
      // end at the corner line, where the prolog extends the back edge vertically.
      stubs(in, [&](PinCell* p) {
        const double y = p->locate->y;
        return yc_ - 13 * s <= y && y <= yc_ + 13 * s ? bx_ : bx_ - kOrBack * s; }, false);
      break;
    case kNor:
      stubs(in, [&](PinCell* p) {
        const double y = p->locate->y;
        return yc_ - 13 * s < y && y < yc_ + 13 * s ? bx_ + kOrBack * s : bx_; }, false);
      break;
    case kExor: case kNexor:
      stubs(in, [&](PinCell* p) {
        const double y = p->locate->y;
        return yc_ - 13 * s < y && y < yc_ + 13 * s ? bx_ + 5 * s : bx_; }, false);
      break;
    // The remaining kinds need no stubs here, as their prolog procedures draw the pin lines.
    default: break;
  }
}

void SymbolWriter::aoi(const Aoi& a) {
  // Relies on the kinds being numbered with the AOI group before the OAI group. The flag swaps the
  // body shapes of both stages.
  const bool oai = a.kind >= kOai21;
  const double P = p_, W = big_w_, xm = x_ + W / 2;
  auto row = [&](double r) { return y_ + r * P; };
  w_.box(x_, y_, x_ + W, y_ + big_h_);
  for (const auto& group : a.groups) {
    // Two inputs give a height of 1.5 pitches and three give 2.5, leaving a quarter pitch beyond
    // the outer rows. The gate is set so that its output ends at mid width.
    const Gate g = gate((group.size() == 2 ? 1.5 : 2.5) * P, oai);
    const int lowest = group.back();
    const double gx = xm - g.c, gy = y_ + (lowest - 0.25) * P;
    gate_line(g, gx, gy, oai, false);
    for (int r : group) w_.line(x_, row(r), oai ? back(g, gx, gy, row(r)) : gx, row(r), 1);
  }
  const Gate g2 = gate(2 * P, !oai);
  // A curved second gate moves right by d, which puts its back corners on the mid-width line where
  // the links run.
  const double x2 = oai ? xm : xm + g2.d, y2 = y_ + (a.out - 1) * P;
  gate_line(g2, x2, y2, !oai, true);
  for (const auto& link : a.links) {
    if (link.second < 0) w_.line(xm, row(link.first), back(g2, x2, y2, row(link.first)), row(link.first), 1);
    else w_.line(xm, row(link.first), xm, row(link.second), 1);
  }
  w_.line(x_ + W, row(a.out), x2 + g2.c + g2.e, row(a.out), 1);
  for (int r : a.singles) w_.line(x_, row(r), oai ? xm : back(g2, x2, y2, row(r)), row(r), 1);
  if (labels()) {
    if (PinCell* o = part_->out_pins) w_.string(x_ + W - tw(o->name) - 2, row(a.out) + 1, o->name);
    // Pins and rows are paired in list order, and the loop stops at the shorter of the two.
    std::size_t i = 0;
    for (PinCell* p = part_->in_pins; p && i < a.inputs.size(); p = p->next, ++i)
      w_.string(x_ + 2, row(a.inputs[i]) + 1, p->name);
  }
  const double nx = xm - tw(part_->class_name) / 2;
  w_.string(nx, y_ + 1, part_->class_name);
  w_.string(nx, y_ + big_h_ - z_.fontheight, part_->inst_name);
}

void PsWriter::part_draw(ModCell* part) {
  fontsize(2, sizes_.fontheight);
  const int k = part->symbol;
  // Kinds from kBuiltinKinds up must be caught first, because the tables below do not cover them.
  // An AND-OR-INVERT kind that matches no entry draws no symbol.
  if (k >= kBuiltinKinds) {
    include_eps(part);
  } else if (k <= kTriState3) {
    SymbolWriter(*this, part).builtin();
  } else {
    for (const Aoi& a : kAois)
      if (a.kind == k) SymbolWriter(*this, part).aoi(a);
  }
  const double r = sizes_.pitch / 2;
  for (PinCell* p = part->in_pins; p; p = p->next)
    if (p->type == kPinUnused || p->type == kPinDummyWord) circle(p->locate->x, p->locate->y, r);
  for (PinCell* p = part->out_pins; p; p = p->next)
    if (p->type == kPinUnused || p->type == kPinDummyWord) {
      // The cast cuts the fraction off, so pitch 3 moves the circle by 1 and pitch 1.5 does not
      // move it.
      const int shift = sizes_.pitch >= 1.5 ? static_cast<int>(r) : static_cast<int>(r / 2);
      circle(p->locate->x + shift, p->locate->y, r);
    }
  // Leaves size 8 in force for whatever is written after the part.
  fontsize(2, 8.0);
}

}  // namespace velquor::netdraw
