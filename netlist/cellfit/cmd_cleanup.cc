// The clean-up and gate commands: rm, insg, opt_gs, polarfix and aoi.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/constants.h"
#include "netlist/cellfit/gate_substitution.h"
#include "netlist/cellfit/polarfix.h"
#include "netlist/cellfit/rm.h"
#include "netlist/cellfit/shell.h"

namespace velquor::cellfit {

// The shell's refusal of a top-only command away from the top module (true when refused).
bool refuse_below_top(CommandContext& c) {
  if (!c.current->parent) return false;
  std::fprintf(c.m.err, "??error %s command is available at only top module\n", c.word.c_str());
  return true;
}

// Takes words until the reader reports the end or hands back an empty one, then drops the newline.
// The whole line is consumed before a caller can refuse the command, so its leftovers are not read
// as the next command.
std::vector<std::string> line_words(CommandContext& c) {
  std::vector<std::string> words;
  std::string w;
  while (Shell::get_token_in_line(c.in, w) >= 0 && !w.empty()) words.push_back(w);
  Shell::skip_lf(c.in);
  return words;
}

void register_cleanup_commands(CommandTable& table) {
  table.add("rm", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    if (refuse_below_top(c)) return;
    cmd_remove(c.m);
  });
  table.add("insg", [](CommandContext& c) {
    // The argument is read before the refusal, for the same reason as in line_words: a refused
    // command must not leave its words in the input.
    auto a = Shell::arguments(c.in, 1);
    if (refuse_below_top(c)) return;
    if (a.empty() || a[0].empty()) {
      std::fprintf(c.m.err, "\tcommand syntax error\n");
      return;
    }
    insert_global_pin(c.m, c.m.atom(a[0]));
  });
  table.add("opt_gs", [](CommandContext& c) {
    auto a = Shell::arguments(c.in, 2);
    if (refuse_below_top(c)) return;
    bool loop = !a.empty() && a[0] == "loop";
    // The count follows the word loop or stands alone: "loop 5" gives loop and 5, "5" gives no
    // loop and 5. A missing count becomes an empty string, which atoi turns into 0.
    std::string count = loop ? (a.size() > 1 ? a[1] : "") : (a.empty() ? "" : a[0]);
    opt_gs(c.m, loop, std::atoi(count.c_str()));
  });
  table.add("polarfix", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    if (refuse_below_top(c)) return;
    cmd_polarfix(c.m);
  });
  table.add("aoi", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    if (refuse_below_top(c)) return;
    cmd_aoi(c.m);
  });
}

}  // namespace velquor::cellfit
