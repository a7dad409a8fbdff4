/*
 * Prints one module as a BDNET model: a fixed header, pin lines for the module, the two supply
 * lines, then an INSTANCE block per child. The module's own pins and its children's pins all go
 * through pin_line, which first takes a census of what drives and reads the pin and then picks the
 * line from it. Nets appear as creation numbers, so pins on one net are joined by carrying the
 * same number. An error raises model.error but does not stop the writing.
 */
#include "netlist/cellfit/bdnet_writer.h"

#include <string>

#include "netlist/cellfit/level_nets.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

// A net's number in the file: its creation number, the same wherever the net is met and never
// shared by two nets.
unsigned long long net_number(const Net* n) { return static_cast<unsigned long long>(n->seq); }

// One pin of the model itself (model form) or of a child (instance form).
void pin_line(Model& model, const Module* x, const Pin* p, bool model_form, std::FILE* f) {
  NetCensus c;
  // A library cell's pin is judged by its own type, and only when connected; an unconnected one
  // that is not global keeps an all-zero census and falls through to the UNCONNECTED line.
  if (x->kind == kPcdModule) {
    if (p->dot) {
      if (p->type == kInput) c.in = 1;
      else if (p->type == kOutput) c.out = 1;
      else if (p->type == kTristate) c.tri = 1;
    }
  } else {
    c = pin_census(p, x);
  }
  const char* name = p->name->name.c_str();
  if (p->type == kGlobal) {
    if (c.out || c.tri) {
      ++model.error;
    } else if (supply_of(p->name->name) == Supply::kNone) {
      std::fprintf(model.err, "GLOBAL pin's name(%s) must be Vdd! or GND! for bdnet\n", name);
      ++model.error;
    }
    // Even a valid global pin gets no line here, because bdnet_writem writes Vdd! and GND! itself
    // for the model and for each instance.
    return;
  }
  if (c.out > 1 || (c.out == 1 && c.tri)) {
    ++model.error;
    return;
  }
  if (c.out == 1) {
    std::fprintf(f, model_form ? "\tOUTPUT \"%s\":\"[%llu]\";\n" : "\t       \"%s\":\"[%llu]\";\n",
                 name, net_number(p->dot->net));
    return;
  }
  if (c.tri) {
    std::fprintf(model.err, "tristate or bidirect pin must not be used for bdnet\n");
    ++model.error;
    return;
  }
  if (c.in) {
    const char* lead = model_form ? "\tINPUT " : "\t      ";
    // An input on a supply net takes the name bound by the SUPPLY and GROUND lines; a net number
    // would leave it cut off from them.
    switch (net_supply(p->dot->net)) {
      case Supply::kVdd: std::fprintf(f, "%s\"%s\":\"Vdd\";\n", lead, name); break;
      case Supply::kGnd: std::fprintf(f, "%s\"%s\":\"GND\";\n", lead, name); break;
      case Supply::kNone:
        std::fprintf(f, "%s\"%s\":\"[%llu]\";\n", lead, name, net_number(p->dot->net));
        break;
    }
    return;
  }
  if (x->kind == kPcdModule && !model_form) std::fprintf(f, "\t      \"%s\":UNCONNECTED;\n", name);
}

}  // namespace

void bdnet_writem(Model& model, const Module* m, std::FILE* f) {
  if (m->kind == kPcdModule) return;
  std::fprintf(f, "MODEL \"%s\":velquor;\n\n",
               (m->write_name ? m->write_name : m->class_name)->name.c_str());
  std::fputs("TECHNOLOGY scmos;\nVIEWTYPE SYMBOLIC;\nEDITSTYLE SYMBOLIC;\n", f);
  for (const Pin* p : m->pins) pin_line(model, m, p, true, f);
  std::fputs("\tSUPPLY \"Vdd!\":\"Vdd\";\n\tGROUND \"GND!\":\"GND\";\n", f);
  for (const Module* c : m->children) {
    // Leaving the loop rather than the function lets ENDMODEL still close the model.
    if (OPT_quit) break;
    std::fprintf(f, "\nINSTANCE \"%s\":%s NAME = \"%s\"\n",
                 (c->write_name ? c->write_name : c->class_name)->name.c_str(),
                 c->kind == kPcdModule ? "physical" : "velquor", c->name->name.c_str());
    for (const Pin* p : c->pins) pin_line(model, c, p, false, f);
    std::fputs("\t       \"Vdd!\":\"Vdd\";\n\t       \"GND!\":\"GND\";\n", f);
  }
  std::fputs("\nENDMODEL;\n\n", f);
}

}  // namespace velquor::cellfit
