// The listing and statistics commands: lc, lca, ls, lsn, lp, lct, scalc and scalcm.
#include <cstdio>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/listings.h"
#include "netlist/cellfit/shell.h"

namespace velquor::cellfit {

// Binds the listing words to the functions that print the reports: each handler takes its words
// from the command line and then hands over the model and a module. The handlers pass the current
// module, except scalc, which starts from the top module wherever the user stands.
void register_listing_commands(CommandTable& table) {
  table.add("lc", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    lc_do(c.m, c.current);
  });
  table.add("lca", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    lca_do(c.m, c.current);
  });
  table.add("ls", [](CommandContext& c) {
    auto a = Shell::arguments(c.in, 1);
    // Without a word the whole current module is listed; with one, the word is turned into an atom
    // and selects the variant for one class.
    if (a.empty()) ls_do(c.m, c.current);
    else ls_do_class(c.m, c.current, c.m.atom(a[0]));
  });
  table.add("lsn", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    lsn_do(c.m, c.current);
  });
  table.add("lp", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    lp_do(c.m, c.current);
  });
  table.add("lct", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    lct_do(c.m, c.current);
  });
  table.add("scalc", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    scalc(c.m, c.m.top_module);
    std::fprintf(c.m.out, "    all statistics calculated\n");
  });
  table.add("scalcm", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    scalcm(c.m, c.current, true);
  });
}

}  // namespace velquor::cellfit
