// The variable commands: lv lists the variables of the delay forms, setv and unsetv give one a
// value or take it back.
#include <cstdio>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/shell.h"
#include "netlist/cellfit/startup.h"
#include "netlist/core/tokenizer.h"

namespace velquor::cellfit {
namespace {

using namespace netlist;

// Lists and changes variables the model already holds; none is created here. setv and unsetv share
// set_or_unset, which differs in the number of words it needs and the state it leaves: 2 for a
// variable with a value, 1 for one without. lv goes by that state, not by the number stored.
void set_or_unset(CommandContext& c, bool set) {
  auto a = Shell::arguments(c.in, set ? 2 : 1);
  if (a.size() < (set ? 2u : 1u)) {
    std::fprintf(c.m.err, "\tcommand syntax error\n");
    return;
  }
  Atom name = c.m.atoms.find(a[0]);
  Variable* v = name ? c.m.search_variable(name) : nullptr;
  if (!v) {
    std::fprintf(c.m.err, "??error variable(%s) is not defined\n", a[0].c_str());
    return;
  }
  if (!set) {
    // The old number stays in value, but lv prints UNSET because the state is no longer 2.
    v->state = 1;
    return;
  }
  bool ok = false;
  // Read into a local first, so a text that is not a number leaves the variable as it was.
  double value = chk_atof(a[1], &ok);
  if (!ok) {
    std::fprintf(c.m.err, "??error %s is not recognized\n", a[1].c_str());
    return;
  }
  v->value = value;
  v->state = 2;
}

}  // namespace

void register_variable_commands(CommandTable& table) {
  table.add("lv", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    for (Variable* v = c.m.variable_root; v && !OPT_quit; v = v->next) {
      if (v->state == 2) std::fprintf(c.m.out, "\t%s(%g)\n", v->name->name.c_str(), v->value);
      else std::fprintf(c.m.out, "\t%s(UNSET)\n", v->name->name.c_str());
    }
  });
  table.add("setv", [](CommandContext& c) { set_or_unset(c, true); });
  table.add("unsetv", [](CommandContext& c) { set_or_unset(c, false); });
}

}  // namespace velquor::cellfit
