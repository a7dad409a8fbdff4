// The delay-analysis commands: init, lcalc, dcalc, inhi, set, unset, net, path, hist and maxn.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/shell.h"
#include "netlist/cellfit/startup.h"
#include "netlist/cellfit/timing_reports.h"
#include "netlist/cellfit/timing_words.h"
#include "netlist/core/tokenizer.h"

namespace velquor::cellfit {
namespace {

using namespace netlist;

// Turns the delay-analysis words into changes to, or reports on, the loads, times and states of
// nets. Most words are read with token, and select_pins turns an optional pin name into the pins
// to work on. In set, unset, net and path a mark stands directly before that name: an edge mark
// picks the times of one edge, and ~ picks the load where it is allowed. inhi, set and unset work
// on the nets of the selected pins, while net, path, hist and maxn report. Pins that are on no net
// are passed over.
void syntax_error(CommandContext& c) { std::fprintf(c.m.err, "    command syntax error\n"); }

// The pins a command works on: the named pin of the current module, or all of its pins.
struct Selection {
  std::vector<Pin*> pins;
  bool named = false;
};

Selection select_pins(CommandContext& c, const std::string& name) {
  Selection s;
  if (name.empty()) {
    s.pins = c.current->pins;
    return s;
  }
  s.named = true;
  // A name without an atom selects nothing, and the module is not searched. Callers see an unknown
  // name and a module without pins alike, as an empty list.
  Atom a = c.m.atoms.find(name);
  if (Pin* p = a ? c.current->search_pin(a) : nullptr) s.pins.push_back(p);
  return s;
}

// The pin must be on a net. The line is left open so that the caller can add its own ending.
void pin_changed(CommandContext& c, Pin* p) {
  state_word(c, p->dot->net);
  std::fprintf(c.m.out, " pin ");
  print_module_name(c.m, p->owner_module());
  std::fprintf(c.m.out, " %s  changed", p->name->name.c_str());
}

// An empty text is accepted as 0, so "set /a" sets the value 0. A text that chk_atof rejects is
// reported here, and the caller only has to return.
bool value_of(CommandContext& c, const std::string& text, double* value) {
  *value = 0;
  if (text.empty()) return true;
  bool ok = false;
  *value = chk_atof(text, &ok);
  if (!ok) std::fprintf(c.m.out, "??error %s is not recognized\n", text.c_str());
  return ok;
}

void count_states(CommandContext& c) {
  int counts[5] = {0, 0, 0, 0, 0};
  // States of 5 and above are left out, as counts has room for 0 to 4 only.
  for (Net* n = c.m.net_root; n; n = n->next)
    if (n->state < 5) ++counts[n->state];
  std::fprintf(c.m.out,
               "        normal net  %5d\n        in calc net %5d\n        source net  %5d\n"
               "        inhibit net %5d\n        sink net    %5d\n",
               counts[0], counts[1], counts[2], counts[3], counts[4]);
}

// Picks the delay_init mode from the second word: 0 for none, 1 for pin, 2 for p_inhi and 3 for
// n_inhi. The first two start from the top module, the others from the current one. OPT_quit is
// tested after each pass so that a stopped one is not reported as done.
void cmd_init(CommandContext& c) {
  std::string t = token(c);
  Model& m = c.m;
  if (t == "pin") {
    std::string v = token(c);
    Shell::skip_lf(c.in);
    double value;
    if (!value_of(c, v, &value)) return;
    delay_init(m, m.top_module, 1, value);
    if (OPT_quit) return;
    std::fprintf(m.out, "    top module pin initialized\n");
  } else if (t == "p_inhi") {
    Shell::skip_lf(c.in);
    delay_init(m, c.current, 2, 0);
    if (OPT_quit) return;
    std::fprintf(m.out, "    inhibit flg set to current module external pin connected tristate pin\n");
  } else if (t == "n_inhi") {
    Shell::skip_lf(c.in);
    delay_init(m, c.current, 3, 0);
    if (OPT_quit) return;
    std::fprintf(m.out, "    inhibit flg set to current module internal net including tristate pin\n");
  } else if (!t.empty()) {
    Shell::skip_lf(c.in);
    syntax_error(c);
    return;
  } else {
    Shell::skip_lf(c.in);
    delay_init(m, m.top_module, 0, 0);
    if (OPT_quit) return;
    std::fprintf(m.out, "    all event removed and all delay initialized\n");
  }
  count_states(c);
  // Only a bare init goes on to calculate the loads; the other forms end with the state counts.
  if (!t.empty()) return;
  load_calc(m);
  if (OPT_quit) return;
  std::fprintf(m.out, "    all load calculated\n");
}

void cmd_inhi(CommandContext& c) {
  std::string name = token(c);
  Selection s = select_pins(c, name);
  if (s.pins.empty()) std::fprintf(c.m.out, "    no pin found\n");
  for (Pin* p : s.pins) {
    if (OPT_quit) break;
    if (!p->dot) continue;
    state_word(c, p->dot->net);
    std::fprintf(c.m.out, " pin ");
    print_module_name(c.m, p->owner_module());
    std::fprintf(c.m.out, " %s  changed to inhibit pin\n", p->name->name.c_str());
    // Changed after the line is printed, so the state shown there is the one the net had before.
    p->dot->net->state = kInhibit;
  }
  Shell::skip_lf(c.in);
}

// edge_index is negative for a character that is no edge mark, so ~ has to be let in separately,
// and only for callers that handle loads.
bool is_mark(char ch, bool load) { return (load && ch == '~') || edge_index(ch) >= 0; }

void cmd_set(CommandContext& c) {
  std::string sel = token(c);
  if (sel.empty()) {
    Shell::skip_lf(c.in);
    syntax_error(c);
    return;
  }
  if (c.current != c.m.top_module) {
    std::fprintf(c.m.out, "    you can set in top module only.\n");
    Shell::skip_lf(c.in);
    return;
  }
  if (!is_mark(sel[0], true)) {
    syntax_error(c);
    Shell::skip_lf(c.in);
    return;
  }
  // The mark is cut off and the rest is the name: "/a" selects pin a, while "/" alone leaves an
  // empty name and selects all pins of the top module.
  Selection s = select_pins(c, sel.substr(1));
  if (s.pins.empty()) {
    std::fprintf(c.m.out, "    no pin found\n");
    Shell::skip_lf(c.in);
    return;
  }
  std::string v = token(c);
  Shell::skip_lf(c.in);
  double value;
  // Checked before the loop, so a bad number changes no pin.
  if (!value_of(c, v, &value)) return;
  for (Pin* p : s.pins) {
    if (OPT_quit) break;
    if (p->dot) set_pin_event(c, p, sel[0], value);
  }
}

void cmd_unset(CommandContext& c) {
  std::string sel = token(c);
  Shell::skip_lf(c.in);
  if (sel.empty()) return syntax_error(c);
  if (c.current != c.m.top_module) {
    std::fprintf(c.m.out, "    you can unset in top module only.\n");
    return;
  }
  if (!is_mark(sel[0], true)) return syntax_error(c);
  Selection s = select_pins(c, sel.substr(1));
  if (s.pins.empty()) {
    std::fprintf(c.m.out, "    no pin found\n");
    return;
  }
  for (Pin* p : s.pins) {
    if (OPT_quit) break;
    if (!p->dot) continue;
    pin_changed(c, p);
    // The load form is finished within this branch; the lines below that reset times and state are
    // for edge marks only.
    if (sel[0] == '~') {
      set_pin_load(c.m, p, 0);
      std::fprintf(c.m.out, "\n");
      continue;
    }
    Net* n = p->dot->net;
    int e = edge_index(sel[0]);
    // Only the marked edge loses its times, but the state belongs to the net and so returns to
    // normal for both edges.
    latest(n, e) = kUnsetLow;
    earliest(n, e) = kUnsetHigh;
    n->state = kNormal;
    std::fprintf(c.m.out, " to normal pin\n");
  }
}

// Indexed by the result of edge_index, so the order must follow its numbering.
const char* const kEdgeWord[] = {"undefined", "rise", "fall"};

// net and path: the mark and the pins of the rest of the line; false when there are none (the
// message printed).
bool report_pins(CommandContext& c, bool load, std::string* sel, Selection* s) {
  *sel = token(c);
  Shell::skip_lf(c.in);
  // load decides whether ~ is a valid mark: net passes true, path passes false.
  if (sel->empty() || !is_mark((*sel)[0], load)) {
    syntax_error(c);
    return false;
  }
  *s = select_pins(c, sel->substr(1));
  if (s->pins.empty()) std::fprintf(c.m.out, "    no pin found\n");
  return !s->pins.empty();
}

// The heading of one selected pin in a net or path report: its net's state and its name.
// Null for a pin on no net, which the reports pass over.
Net* pin_heading(CommandContext& c, Pin* p) {
  if (!p->dot) return nullptr;
  Net* n = p->dot->net;
  state_word(c, n);
  std::fprintf(c.m.out, " pin  %s\n", p->name->name.c_str());
  return n;
}

void cmd_net(CommandContext& c) {
  std::string sel;
  Selection s;
  if (!report_pins(c, true, &sel, &s)) return;
  if (sel[0] == '~')
    std::fprintf(c.m.out, "                 No.   load       max drive   module(class)  pin\n");
  std::fprintf(c.m.out, "    ------------------------------------------------------------------\n");
  for (Pin* p : s.pins) {
    if (OPT_quit) break;
    Net* n = pin_heading(c, p);
    if (!n) continue;
    // The load report gives the net's load and then its pins, under the column headings printed
    // before the loop.
    if (sel[0] == '~') {
      std::fprintf(c.m.out, "            net     %11.5e\n", n->load);
      print_net_pins(c.m, n, p);
      continue;
    }
    int e = edge_index(sel[0]);
    const char* w = kEdgeWord[e];
    // An unset time holds a marker value, so it is tested first and reported in words instead of
    // being printed as a number.
    if (latest_set(n, e)) std::fprintf(c.m.out, "        maximum %s delay  %11.5e\n", w, latest(n, e));
    else std::fprintf(c.m.out, "        maximum %s delay  not calculated\n", w);
    if (earliest_set(n, e)) std::fprintf(c.m.out, "        minimum %s delay  %11.5e\n", w, earliest(n, e));
    else std::fprintf(c.m.out, "        minimum %s delay  not calculated\n", w);
  }
}

void cmd_path(CommandContext& c) {
  std::string sel;
  Selection s;
  if (!report_pins(c, false, &sel, &s)) return;
  int e = edge_index(sel[0]);
  for (Pin* p : s.pins) {
    if (OPT_quit) break;
    Net* n = pin_heading(c, p);
    if (!n) continue;
    std::fprintf(c.m.out, "      maximum %s delay path\n", kEdgeWord[e]);
    // Both searches use the same shared list, so the maximum path (mode 1) is printed before the
    // minimum one (mode 2) is searched for.
    path_search(c.m, n, e, 1);
    print_delay_list(c.m, 1);
    std::fprintf(c.m.out, "      minimum %s delay path\n", kEdgeWord[e]);
    path_search(c.m, n, e, 2);
    print_delay_list(c.m, 2);
  }
}

// absent stands in for a missing word only; a word that does not start with a number gives 0
// through atoi.
int count_of(const std::string& t, int absent) { return t.empty() ? absent : std::atoi(t.c_str()); }

void cmd_hist(CommandContext& c) {
  std::string what = token(c);
  if (what == "net") {
    std::string mark = token(c);
    int n = count_of(token(c), 10);
    Shell::skip_lf(c.in);
    // ~ makes a single listing with mode 3, and the edge argument is just 0. An edge mark makes
    // two, the maximum with mode 1 and then the minimum with mode 2.
    if (mark == "~") return net_delay_hist(c.m, 0, 3, n);
    if (mark.size() != 1 || edge_index(mark[0]) < 0) return syntax_error(c);
    net_delay_hist(c.m, edge_index(mark[0]), 1, n);
    net_delay_hist(c.m, edge_index(mark[0]), 2, n);
  } else if (what == "path") {
    std::string mark = token(c);
    int n = count_of(token(c), 10);
    Shell::skip_lf(c.in);
    if (mark.size() != 1 || edge_index(mark[0]) < 0) return syntax_error(c);
    delay_path_hist(c.m, edge_index(mark[0]), 1, n);
    delay_path_hist(c.m, edge_index(mark[0]), 2, n);
  } else if (what == "lctf") {
    int n = count_of(token(c), 10);
    Shell::skip_lf(c.in);
    constraint_hist_all(c.m, c.current, n);
  } else {
    Shell::skip_lf(c.in);
    syntax_error(c);
  }
}

// Takes a mark and a count, 1 when left out. ~ goes to the net listing and an edge mark to the
// path listing, both with mode 99 where hist uses 1 to 3.
void cmd_maxn(CommandContext& c) {
  std::string mark = token(c);
  int n = count_of(token(c), 1);
  Shell::skip_lf(c.in);
  if (mark == "~") return net_delay_hist(c.m, 0, 99, n);
  if (mark.size() != 1 || edge_index(mark[0]) < 0) return syntax_error(c);
  delay_path_hist(c.m, edge_index(mark[0]), 99, n);
}

}  // namespace

void register_timing_commands(CommandTable& table) {
  table.add("init", cmd_init);
  table.add("lcalc", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    load_calc(c.m);
    if (!OPT_quit) std::fprintf(c.m.out, "    all load calculated\n");
  });
  table.add("dcalc", [](CommandContext& c) {
    std::string t = token(c);
    Shell::skip_lf(c.in);
    // Only the exact word "loop" passes 1; no word or a different one passes 0.
    delay_calc(c.m, t == "loop" ? 1 : 0);
    if (!OPT_quit) std::fprintf(c.m.out, "    all delay calculated\n");
  });
  table.add("inhi", cmd_inhi);
  table.add("set", cmd_set);
  table.add("unset", cmd_unset);
  table.add("net", cmd_net);
  table.add("path", cmd_path);
  table.add("hist", cmd_hist);
  table.add("maxn", cmd_maxn);
}

// Drops the path list and the class arcs, then makes the same two calls as a bare init, without
// its messages or its tests of OPT_quit.
void initialize_quill(Model& m) {
  delay_list_root().clear();
  forget_class_arcs();
  delay_init(m, m.top_module, 0, 0);
  load_calc(m);
}

}  // namespace velquor::cellfit
