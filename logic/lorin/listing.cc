/*
 * Prints the gates, their functions and the signal names of the network on standard output. A cube
 * keeps two bit masks over the internal variables, while the text forms run through the external
 * input columns, so they first invert GL.order to find the bit of each column. The gate printers
 * take a gate id, or a negative number for all gates, and the given functions are chosen by output
 * name. Don't-care covers are not read from the network but worked out from the on and off covers
 * each time they are printed.
 */
#include "logic/lorin/listing.h"

#include <cstdio>

#include "logic/lorin/cells.h"
#include "logic/lorin/minimize.h"

namespace velquor::lorin {
namespace {

// internal variable of every external column
std::vector<int> column_vars() {
  // The inverse of GL.order: order {2, 0, 1} gives var {1, 2, 0}. Entries outside the input range
  // are skipped, and a column that no entry names keeps variable 0.
  std::vector<int> var(static_cast<size_t>(GL.ninputs), 0);
  for (int k = 0; k < GL.ninputs; ++k)
    if (GL.order[k] >= 0 && GL.order[k] < GL.ninputs) var[static_cast<size_t>(GL.order[k])] = k;
  return var;
}

// A column past the name list gives an empty string, static so that the returned reference stays
// valid. Only the upper end is checked, so the column must not be negative.
const std::string& input_name(int column) {
  static const std::string kNone;
  return column < static_cast<int>(GL.inames.size()) ? GL.inames[static_cast<size_t>(column)]
                                                     : kNone;
}

// One hexadecimal word for each cube, padded to at least eight digits, so the l0 and l1 lines of
// one cover stand under each other cube by cube.
void print_masks(const Cover& c, bool second) {
  for (const Cube& q : c) std::printf("%08lx ", static_cast<unsigned long>(second ? q.l1 : q.l0));
}

// The four mask lines of a function: the head of the first line is already printed; the
// others start with `indent`.
void print_func_masks(const Func& f, const char* indent) {
  print_masks(f.on, false);
  std::printf("\n%sGon  l1  ", indent);
  print_masks(f.on, true);
  std::printf("\n%sGoff l0  ", indent);
  print_masks(f.off, false);
  std::printf("\n%sGoff l1  ", indent);
  print_masks(f.off, true);
  std::printf("\n");
}

// A negative number selects every gate.
bool selected(const Gate* g, int number) { return number < 0 || g->id == number; }

}  // namespace

// Sum of products with the external names. An empty cover gives an empty string, and a cube
// without any literal is written "U", since it would otherwise leave a blank term.
std::string literal_form(const Cover& c) {
  std::string s;
  const std::vector<int> var = column_vars();
  for (size_t i = 0; i < c.size(); ++i) {
    if (i > 0) s += " + ";
    const Cube& q = c[i];
    if (q.universal()) {
      s += "U";
      continue;
    }
    for (int col = 0; col < GL.ninputs; ++col) {
      const int k = var[static_cast<size_t>(col)];
      // Both bits set mean the plain literal, both clear the complement; l0 clear with l1 set
      // means the input is free and prints nothing. For inputs a, b, c with a = 1, b = 0 and c
      // free, the term is "a b'".
      const bool p = q.l0 & bit(k), m = q.l1 & bit(k);
      if (p && m) s += input_name(col) + " ";
      else if (!p && !m) s += input_name(col) + "'";
    }
  }
  return s;
}

// One line for each cube with a character for each external column, so the cube a = 1, b = 0, c
// free is "10-". An empty cover gives no lines at all.
std::string cube_lines(const Cover& c) {
  std::string s;
  const std::vector<int> var = column_vars();
  for (const Cube& q : c) {
    for (int col = 0; col < GL.ninputs; ++col) {
      const int k = var[static_cast<size_t>(col)];
      // l0 is tested first; l1 only separates a free input from a 0.
      s += (q.l0 & bit(k)) ? '1' : ((q.l1 & bit(k)) ? '-' : '0');
    }
    s += '\n';
  }
  return s;
}

// Whatever lies in neither the on nor the off cover: the complement of their union, minimized in
// place on a local copy, so f stays as it is. When the two covers fill the whole space, nothing is
// left and the result is empty.
Cover dont_care_cover(const Func& f) {
  Cover dc = fNOT(fOR(f.on, f.off), GL.ninputs);
  minimize(dc, nullptr, MinMode::kFull, GL.ninputs);
  return dc;
}

void print_gates(int number) {
  std::printf("### gate list\n");
  std::printf(GL.mapped ? "  id  type  libtype posi   inputs\n" : "  id  type  posi   inputs\n");
  static const char* const kTypes[] = {"  EXT   ", "  AND   ", "  OR    ", "  NAND  ", "  NOR   ",
                                       "  NOT   ", "  XOR   ", "  XNR   ", "  PLA   "};
  // The interrupt flag is looked at between gates, so a long listing stops after a whole line.
  for (int i = 0; i < GL.nactive && !interrupt_flag; ++i) {
    Gate* g = active(i);
    if (!selected(g, number)) continue;
    std::printf(" %3d", g->id);
    // In a mapped network '#' marks the AND and OR gates, which are parts of a cell and not cells
    // themselves.
    if (GL.mapped && g->type == kAnd) std::printf("# AND   ");
    else if (GL.mapped && g->type == kOr) std::printf("# OR    ");
    else std::printf("%s", g->type >= 0 && g->type <= 8 ? kTypes[g->type] : "  UNDEF ");
    if (GL.mapped) std::printf("%s", cell_data(this_gate_is(g)).name);
    std::printf("%s", g->posi == kExtPos ? "EXT   " : g->posi == kInt ? "INT   " : "UNDEF ");
    for (Link& l : g->fanin) std::printf(" %2d", l.gate->id);
    std::printf("\n");
  }
}

void print_func(int number, Form form) {
  static const char* const kHeads[] = {"### gate functions\n", "### gate functions (cube)\n",
                                       "### gate functions (internal format)\n"};
  // The heading is picked by the numeric value of the form, so the array has to keep the order of
  // the Form values. print_spf and print_givenf do the same.
  std::printf("%s", kHeads[static_cast<int>(form)]);
  for (int i = 0; i < GL.nactive && !interrupt_flag; ++i) {
    Gate* g = active(i);
    // Gates without a computed output function are left out silently, even when one is asked for
    // by number.
    if (!selected(g, number) || !g->outf) continue;
    const Func& f = *g->outf;
    switch (form) {
      case Form::kLiteral:
        std::printf(" %3d Gon  %s\n", g->id, literal_form(f.on).c_str());
        std::printf("     Goff %s\n", literal_form(f.off).c_str());
        break;
      case Form::kCube:
        std::printf("< %3d Gon >\n%s", g->id, cube_lines(f.on).c_str());
        std::printf("< %3d Goff>\n%s", g->id, cube_lines(f.off).c_str());
        break;
      case Form::kData:
        std::printf(" %3d Gon  l0  ", g->id);
        print_func_masks(f, "     ");
        break;
    }
  }
}

void print_spf(int number, Form form) {
  static const char* const kHeads[] = {"### gate spf\n", "### gate spf (cube)\n",
                                       "### gate spf (internal format)\n"};
  std::printf("%s", kHeads[static_cast<int>(form)]);
  for (int i = 0; i < GL.nactive && !interrupt_flag; ++i) {
    Gate* g = active(i);
    if (!selected(g, number) || !g->spf) continue;
    // Prints one function either for a gate, where only a is used, or for the connection from gate
    // a to gate b. Sharing the code keeps both layouts in step.
    auto show = [&](const Func& f, int a, int b, bool gate) {
      switch (form) {
        case Form::kLiteral:
          if (gate) std::printf("Gate %3d Gon  %s\n", a, literal_form(f.on).c_str());
          else std::printf(" %3d-%3d Gon  %s\n", a, b, literal_form(f.on).c_str());
          std::printf("         Goff %s\n", literal_form(f.off).c_str());
          std::printf("         Gdc  %s\n", literal_form(dont_care_cover(f)).c_str());
          break;
        case Form::kCube:
          if (gate) {
            std::printf("<Gate %3d Gon >\n%s", a, cube_lines(f.on).c_str());
            std::printf("<Gate %3d Goff>\n%s", a, cube_lines(f.off).c_str());
            std::printf("<Gate %3d Gdc >\n%s", a, cube_lines(dont_care_cover(f)).c_str());
          } else {
            std::printf("< %3d-%3d Gon >\n%s", a, b, cube_lines(f.on).c_str());
            std::printf("< %3d-%3d Goff>\n%s", a, b, cube_lines(f.off).c_str());
            std::printf("< %3d-%3d Gdc >\n%s", a, b, cube_lines(dont_care_cover(f)).c_str());
          }
          break;
        case Form::kData:
          if (gate) std::printf("Gate %3d Gon  l0  ", a);
          else std::printf(" %3d-%3d Gon  l0  ", a, b);
          // The internal format shows the stored masks only, so it has no don't-care part and
          // costs no minimization.
          print_func_masks(f, "         ");
          break;
      }
    };
    show(*g->spf, g->id, 0, true);
    // Connections are listed under the gate they lead into, and only if they hold a function. A
    // gate without one of its own was skipped above, together with its connections.
    for (Link& l : g->fanin)
      if (l.spf) show(*l.spf, l.gate->id, g->id, false);
    std::printf("\n");
  }
}

void print_outf(int number, Form form) {
  // There are just two layouts here: every form other than the literal one is printed as cubes,
  // the internal format included.
  std::printf(form == Form::kLiteral ? "### output gate functions\n"
                                     : "### output gate functions (cube)\n");
  for (OutRec* r : GL.o) {
    Gate* g = r->gate;
    // A constant output has no gate and therefore no entry.
    if (g == nullptr || !g->outf || !selected(g, number)) continue;
    if (form == Form::kLiteral) {
      std::printf(" %3d Gon  %s\n", g->id, literal_form(g->outf->on).c_str());
      std::printf("     Goff %s\n", literal_form(g->outf->off).c_str());
    } else {
      std::printf("<Gate %3d Gon >\n%s", g->id, cube_lines(g->outf->on).c_str());
      std::printf("<Gate %3d Goff>\n%s", g->id, cube_lines(g->outf->off).c_str());
    }
  }
}

void print_givenf(const std::string& name, Form form) {
  static const char* const kHeads[] = {"### given functions\n", "### given functions (cube)\n",
                                       "### given functions (internal format)\n"};
  std::printf("%s", kHeads[static_cast<int>(form)]);
  for (size_t j = 0; j < GL.givenf.size(); ++j) {
    // The conditional yields a temporary string, which the const reference keeps alive for the
    // whole pass. An output without a name is shown as an empty one.
    const std::string& out_name = j < GL.onames.size() ? GL.onames[j] : std::string();
    // An empty name selects all functions.
    if (!name.empty() && name != out_name) continue;
    const OutRec* r = GL.givenf[j].rec;
    static const Func kEmpty;
    // A record without a function is printed with empty on and off covers, so its whole input
    // space counts as don't-care.
    const Func& f = r->spf ? *r->spf : kEmpty;
    switch (form) {
      case Form::kLiteral:
        std::printf("<%s>\n", out_name.c_str());
        std::printf("     Gon  %s\n", literal_form(f.on).c_str());
        std::printf("     Goff %s\n", literal_form(f.off).c_str());
        std::printf("     Gdc  %s\n", literal_form(dont_care_cover(f)).c_str());
        break;
      case Form::kCube:
        std::printf("<%s Gon >\n%s", out_name.c_str(), cube_lines(f.on).c_str());
        std::printf("<%s Goff>\n%s", out_name.c_str(), cube_lines(f.off).c_str());
        std::printf("<%s Gdc >\n%s", out_name.c_str(), cube_lines(dont_care_cover(f)).c_str());
        break;
      case Form::kData:
        std::printf("<%s>\n     Gon  l0  ", out_name.c_str());
        print_func_masks(f, "     ");
        break;
    }
  }
}

void print_names(int mode) {
  // Mode 0 is the quiet form and prints only with the verbose setting on. Mode 1 adds the output
  // gates, and mode 2 also the number and order tables.
  if (mode == 0 && !GL.verbose) return;
  std::printf("<module name>\n    %s\n", GL.module.c_str());
  std::printf("<external %d inputs>\n    ", GL.ninputs);
  for (const std::string& s : GL.inames) std::printf("%s ", s.c_str());
  std::printf("\n");
  if (mode == 2) {
    std::printf("<external input variable number>\n    ");
    for (int k = 0; k < GL.ninputs; ++k) std::printf("%d ", k);
    std::printf("\n<internal order for input variable>\n    ");
    for (int k = 0; k < GL.ninputs; ++k) std::printf("%d ", GL.order[k]);
    std::printf("\n<internal order for inputs>\n    ");
    // order[k] is the external column of internal variable k, so this line shows the names in the
    // order of the mask bits.
    for (int k = 0; k < GL.ninputs; ++k) std::printf("%s ", input_name(GL.order[k]).c_str());
    std::printf("\n");
  }
  std::printf("<external %d outputs>\n    ", static_cast<int>(GL.onames.size()));
  for (const std::string& s : GL.onames) std::printf("%s ", s.c_str());
  std::printf("\n");
  if (mode == 2) {
    std::printf("<external output function number>\n    ");
    for (size_t j = 1; j <= GL.onames.size(); ++j) std::printf("f%d ", static_cast<int>(j));
    std::printf("\n");
  }
  if (mode >= 1) {
    std::printf("<external output gate id>\n    ");
    for (const GivenRec& gr : GL.givenf) {
      // The same rule as constant_word in the cell writers: constant 1 needs a non-empty on cover
      // and an empty off cover, and anything else without a gate prints Const0.
      const OutRec* r = gr.rec;
      if (r->gate != nullptr) std::printf("%d ", r->gate->id);
      else if (r->spf && !r->spf->on.empty() && r->spf->off.empty()) std::printf("Const1 ");
      else std::printf("Const0 ");
    }
    std::printf("\n");
  }
  if (mode == 2) {
    std::printf("<internal order for output gates>\n    ");
    // This follows GL.o, not the given order, and skips constants, so it can be shorter than the
    // list of gate ids above.
    for (OutRec* r : GL.o)
      if (r->gate != nullptr) std::printf("%d ", r->gate->id);
    std::printf("\n");
  }
}

}  // namespace velquor::lorin
