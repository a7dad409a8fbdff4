// The optimization and trace words: opt, trace_b and trace_f.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/optimize.h"
#include "netlist/cellfit/shell.h"
#include "netlist/cellfit/startup.h"
#include "netlist/cellfit/traces.h"

namespace velquor::cellfit {
namespace {

// Parses the arguments of the three words and starts the optimizer or a trace. A trace takes an
// edge mark and then a pin path; the mark is checked first, and read_pin resolves the path from
// the current module. Each way out leaves the command line read to its end, so the next command
// starts on a fresh line.
bool is_edge_mark(char c) { return c == '/' || c == '\\' || c == '%'; }

// The pin path word, the rest of the line passed over; the pin, or null.
Pin* read_pin(CommandContext& c, std::string& path) {
  Shell::get_token_in_line(c.in, path);
  Shell::skip_lf(c.in);
  return path_and_pinname_to_pin(c.m, c.current, path);
}

void cmd_opt(CommandContext& c) {
  std::string t;
  Shell::get_token_in_line(c.in, t);
  int delay_flag = 0;
  if (t == "delay") {
    delay_flag = 1;
    // Emptied before the second read so that "delay" cannot be left standing as the count. "opt
    // delay 3" passes 1 and 3, "opt 3" passes 0 and 3, and a bare "opt" passes 0 and 1.
    t.clear();
    Shell::get_token_in_line(c.in, t);
  }
  Shell::skip_lf(c.in);
  if (c.current != c.m.top_module) {
    std::fprintf(c.m.out, "??error opt command is available at only top module\n");
    return;
  }
  opt(c.m, delay_flag, t.empty() ? 1 : std::atoi(t.c_str()));
}

void cmd_trace_b(CommandContext& c) {
  std::string mark;
  Shell::get_token_in_line(c.in, mark);
  if (mark.size() != 1 || !is_edge_mark(mark[0])) {
    Shell::skip_lf(c.in);
    std::fprintf(c.m.out, "??error command syntax error\n");
    return;
  }
  std::string path;
  Pin* p = read_pin(c, path);
  if (!p) {
    std::fprintf(c.m.out, "pin not found.\n");
    return;
  }
  trace_back(c.m, mark[0], p);
}

void cmd_trace_f(CommandContext& c) {
  std::string mark;
  Shell::get_token_in_line(c.in, mark);
  // Two messages tell the mistakes apart: no valid mark at the start is "No event", while a valid
  // mark with text attached, such as "/a", is "No space".
  if (mark.empty() || !is_edge_mark(mark[0])) {
    Shell::skip_lf(c.in);
    std::fprintf(c.m.err, "    command syntax error(No event)\n");
    return;
  }
  if (mark.size() != 1) {
    Shell::skip_lf(c.in);
    std::fprintf(c.m.err, "    command syntax error(No space)\n");
    return;
  }
  std::string path;
  Pin* p = read_pin(c, path);
  if (!p) {
    std::fprintf(c.m.out, "    pin: %s is not found\n", path.c_str());
    return;
  }
  if (OPT_quit) return;
  trace_f(c.m, p, mark[0]);
}

}  // namespace

void register_optimize_commands(CommandTable& table) {
  table.add("opt", cmd_opt);
  table.add("trace_b", cmd_trace_b);
  table.add("trace_f", cmd_trace_f);
}

}  // namespace velquor::cellfit
