// The command of the cell-function group: bid_split.
#include <unistd.h>

#include <cstdio>

#include "netlist/cellfit/cell_function.h"
#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/shell.h"

namespace velquor::cellfit {

void register_cell_function_commands(CommandTable& table) {
  table.add("bid_split", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    if (c.current->parent) {
      std::fprintf(c.m.err, "??error bid_split command is available at only top module\n");
      return;
    }
    // A design that cannot be split ends a batch run; at a terminal the session goes on
    // unchanged.
    if (!bid_split(c.m) && !::isatty(STDIN_FILENO)) netlist::error_exit(c.m);
  });
}

}  // namespace velquor::cellfit
