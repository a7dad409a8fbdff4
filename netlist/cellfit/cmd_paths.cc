// Path reports for reading the hierarchy along a path: cp lists the paths of the failing setup
// constraints, each step with the module boundaries its nets cross.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/constraints.h"
#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/shell.h"
#include "netlist/cellfit/startup.h"
#include "netlist/cellfit/timing_reports.h"

namespace velquor::cellfit {

using namespace netlist;

// Reports the path behind each setup failure collected from the top module. crt_path gathers the
// failures and has path_search fill the list behind delay_list_root; path_listing prints that list
// arc by arc, and boundary_pins adds the module pins met on each net. The list is shared, so it
// must be searched for the right failure just before it is read.
const char* edge_label(char e) { return e == '/' ? "[RISE]" : e == '\\' ? "[FALL]" : "[UNDF]"; }

// The pins of NLD modules on a net (where it crosses the hierarchy): five by name, then a dot
// for each further one.
void boundary_pins(Model& m, const Net* n, bool before) {
  int shown = 0;
  for (Dot* d = n->dots; d; d = d->next) {
    const Module* mod = d->pin->owner_module();
    if (!mod || mod->kind != kNldModule) continue;
    // Counted before the test, so with seven such pins five are named and the last two become
    // "..".
    if (++shown > 5) {
      std::fprintf(m.out, ".");
      continue;
    }
    std::string text = instance_name_text(m, mod) + "." + d->pin->name->name;
    std::fprintf(m.out, before ? "%s -> " : " -> %s", text.c_str());
  }
}

// Mode 1 reads the latest time and any other mode the earliest, in line with the modes given to
// path_search.
static double time_at(Net* n, char edge, int mode) {
  int e = edge_index(edge);
  return mode == 1 ? latest(n, e) : earliest(n, e);
}

// Prints delay_list_root; returns false when it is empty.
bool path_listing(Model& m, int mode) {
  int step = 1;
  bool first = true;
  // Each arc finishes the line the one before it left open, so two arcs print steps 1, 2 and 3.
  // The last line stays open for the caller to end.
  for (const ModArc& a : delay_list_root()) {
    if (OPT_quit) break;
    Net* from = a.from_pin()->dot->net;
    Net* to = a.to_pin()->dot->net;
    if (first)
      std::fprintf(m.out, "%d %s %e ", step, edge_label(a.arc->from_edge),
                   time_at(from, a.arc->from_edge, mode));
    else
      std::fprintf(m.out, " => ");
    first = false;
    boundary_pins(m, from, true);
    std::string path = instance_name_text(m, a.module);
    std::fprintf(m.out, "%s(%s).%s\n", path.c_str(), a.module->class_name->name.c_str(),
                 a.from_pin()->name->name.c_str());
    ++step;
    std::fprintf(m.out, "%d %s %e %s.%s", step, edge_label(a.arc->to_edge),
                 time_at(to, a.arc->to_edge, mode), path.c_str(), a.to_pin()->name->name.c_str());
    boundary_pins(m, to, false);
  }
  return !first;
}

namespace {

void crt_path(Model& m, int n) {
  hist_lctf_free();
  collect_failures(m, m.top_module, kSpeedUp, "setup");
  std::vector<Failure>& list = failure_list(kSpeedUp);
  for (Failure& entry : list) {
    Failure* f = &entry;
    if (OPT_quit) break;
    if (!f->pin->dot) continue;
    Net* net = f->pin->dot->net;
    int e = edge_index(f->edge);
    std::string where = instance_name_text(m, f->pin->owner_module()) + "." + f->pin->name->name;
    // The count limits the listings, not the summaries: with n at 1 and three failures, one path
    // is listed and all three get a "##" line. A negative n moves away from 0 and so sets no
    // limit.
    if (n != 0) {
      path_search(m, net, e, 1);
      if (path_listing(m, 1)) std::fprintf(m.out, " -> [%s]\t[TARGET] %e\n", where.c_str(), f->target);
      --n;
    }
    // Searched again because with n at 0 no search was made for this failure, and the list could
    // still hold another path. The step count is one more than the arcs, since it counts the
    // points they join.
    path_search(m, net, e, 1);
    std::fprintf(m.out, "## setup constraint failure steps=%d ## amount=%e, pin=%s, edge=%c\n",
                 static_cast<int>(delay_list_root().size()) + 1, f->difference, where.c_str(),
                 f->edge);
  }
  list.clear();
}

}  // namespace

void register_path_commands(CommandTable& table) {
  table.add("cp", [](CommandContext& c) {
    std::string t;
    Shell::get_token_in_line(c.in, t);
    Shell::skip_lf(c.in);
    if (c.current != c.m.top_module) {
      std::fprintf(c.m.out, "??error critical path command is available at only top module\n");
      return;
    }
    crt_path(c.m, t.empty() ? 1 : std::atoi(t.c_str()));
  });
}

}  // namespace velquor::cellfit
