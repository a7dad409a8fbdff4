// Pieces shared by the delay-analysis and constraint commands: their argument words, the state
// word of a net, and an external event or load given to a top pin.
#pragma once

#include <cstdio>
#include <string>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/shell.h"

namespace velquor::cellfit {

// The next word of the command line (empty when the line has no more).
inline std::string token(CommandContext& c) {
  std::string w;
  Shell::get_token_in_line(c.in, w);
  return w;
}

inline void state_word(CommandContext& c, const Net* n) {
  const char* w = n->state == kInhibit  ? "    inhibit"
                  : n->state == kSink   ? "    sink"
                  : n->state == kSource ? "    source"
                                        : "    normal";
  std::fprintf(c.m.out, "%s", w);
}

// set and setp on one pin: the report line, then the pin's load (~) or the event of that edge,
// which makes the net a source (the larger value the latest time, the smaller the earliest).
inline void set_pin_event(CommandContext& c, Pin* p, char mark, double value) {
  Net* n = p->dot->net;
  state_word(c, n);
  std::fprintf(c.m.out, " pin ");
  print_module_name(c.m, p->owner_module());
  std::fprintf(c.m.out, " %s  changed", p->name->name.c_str());
  if (mark == '~') {
    set_pin_load(c.m, p, value);
    std::fprintf(c.m.out, "\n");
    return;
  }
  int e = edge_index(mark);
  if (value > latest(n, e)) latest(n, e) = value;
  if (value < earliest(n, e)) earliest(n, e) = value;
  n->state = kSource;
  std::fprintf(c.m.out, " to source pin\n");
}

}  // namespace velquor::cellfit
