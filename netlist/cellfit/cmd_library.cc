// The library commands: lib lists the groups of interchangeable cells, sort orders their
// members, clock checks the clock inputs.
#include <cstdio>
#include <string>

#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/shell.h"

namespace velquor::cellfit {

void register_library_commands(CommandTable& table) {
  table.add("lib", [](CommandContext& c) {
    auto a = Shell::arguments(c.in, 1);
    if (!a.empty()) {
      std::fprintf(c.m.err, "\tcommand syntax error\n");
      std::fprintf(c.m.err, "\tYou cannot load pcd library by 'lib' command.\n");
      return;
    }
    class_class_out(c.m);
  });
  table.add("sort", [](CommandContext& c) {
    auto a = Shell::arguments(c.in, 1);
    lib_sort(c.m, a.empty() ? "area" : a[0]);
  });
  table.add("clock", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    clock_do(c.m, c.m.top_module);
  });
}

}  // namespace velquor::cellfit
