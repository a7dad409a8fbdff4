// The pad words: pad and lpad.
#include <cstdio>
#include <string>
#include <vector>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/pads.h"
#include "netlist/cellfit/pin_path.h"
#include "netlist/cellfit/shell.h"

namespace velquor::cellfit {
namespace {

using namespace netlist;

// Parses pad and lpad and passes checked arguments on. pad reads its whole line first, refuses a
// frozen top module or a current module that has a parent, then takes a pin path or -all, an
// optional class and the switches. No pad function is called until the whole line has been
// accepted.
void pad(CommandContext& c) {
  auto w = line_words(c);
  if (c.m.top_module->freeze) {
    std::fprintf(c.m.err, "Can't insert pads, because top_module is frozen!!\n ");
    return;
  }
  if (c.current->parent) {
    std::fprintf(c.m.err, "??error pad command is available at only top module\n");
    return;
  }
  if (w.empty()) {
    std::fprintf(c.m.err, "\tcommand syntax error\n");
    return;
  }
  bool all = w[0] == "-all";
  Pin* p = nullptr;
  if (!all) {
    p = path_and_pinname_to_pin(c.m, c.m.top_module, w[0]);
    if (!p) {
      std::fprintf(c.m.err, "Pin: %s is not found\n", w[0].c_str());
      return;
    }
  }
  std::size_t i = 1;
  Atom cls = nullptr;
  // A second word without a leading dash is the class. A lone "-" fills that place without naming
  // one, so "a - -inv" and "a -inv" both leave cls null.
  if (i < w.size() && w[i][0] != '-') cls = c.m.atom(w[i++]);
  else if (i < w.size() && w[i] == "-") ++i;
  int mode = 2, freeze = 1;
  bool inv = false, unfrz = false;
  for (; i < w.size(); ++i) {
    // inv and unfrz only catch repeats: a second -inv fails this test and ends in the error
    // branch.
    if (w[i] == "-inv" && !inv) {
      inv = true;
      mode = 1;
    } else if (w[i] == "-unfrz" && !unfrz) {
      unfrz = true;
      freeze = 0;
    } else {
      std::fprintf(c.m.err, "    command syntax error(Illigal parameter)\n");
      return;
    }
  }
  if (all) {
    // do_all_pad has no parameter for a class, so naming one together with -all is refused.
    if (cls) {
      std::fprintf(c.m.err, "    command syntax error(Pad class is disenable) \n");
      return;
    }
    do_all_pad(c.m, mode, freeze);
  } else {
    do_pad(c.m, p, cls, mode, freeze);
  }
}

void lpad(CommandContext& c) {
  auto w = Shell::arguments(c.in, 1);
  // No argument passes null; otherwise the short word is translated, "clk" to "pad-clk" for
  // example, and an unlisted word is refused.
  if (w.empty() || w[0].empty()) return do_lpad(c.m, nullptr);
  static const char* const words[][2] = {{"in", "pad-in"},   {"out", "pad-out"}, {"tri", "pad-tri"},
                                         {"bid", "pad-bid"}, {"clk", "pad-clk"}, {"rst", "pad-rst"},
                                         {"pin", "pin"}};
  for (const auto& e : words)
    if (w[0] == e[0]) return do_lpad(c.m, e[1]);
  std::fprintf(c.m.err, "    command syntax error(Illigal parameter)\n");
}

}  // namespace

void register_pad_commands(CommandTable& table) {
  table.add("pad", pad);
  table.add("lpad", lpad);
}

}  // namespace velquor::cellfit
