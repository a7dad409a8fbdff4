// The session commands: version, author, echo, bye, move, help, and the words of cellfit's
// command modules (tovel, marb, fenx, drun), which name their module.
#include <cstdio>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/shell.h"
#include "runtime/banner.h"

namespace velquor::cellfit {
namespace {

// Serves the words that deal with the session rather than the design. Handlers act on it through
// the context: move assigns the current module, bye sets end_session for the caller to act on, and
// echo and help are passed to the shell.
const char* kAuthorLines =
    "cellfit: technology mapper of the velquor suite\n"
    "written by the velquor developers\n";

void module_word(CommandContext& c) {
  Shell::skip_lf(c.in);
  if (c.current->parent) {
    std::fprintf(c.m.err, "??error %s command is available at only top module\n",
                 c.word.c_str());
    return;
  }
  std::fprintf(c.m.out, "%s: a command module of cellfit, by the velquor developers\n",
               c.word.c_str());
}

}  // namespace

void register_session_commands(CommandTable& table) {
  table.add("version", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    std::fflush(c.m.out);
    runtime::velherald(c.m.out, "CELLFIT", nullptr, nullptr);
  });
  table.add("author", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    std::fputs(kAuthorLines, c.m.out);
  });
  table.add("echo", [](CommandContext& c) { c.shell.echo_do(c.in); });
  table.add("bye", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    // Sent out before the quit message, which goes to another stream and could otherwise appear
    // ahead of earlier output.
    std::fflush(c.m.out);
    std::fprintf(c.m.err, "** quit **\n");
    c.end_session = true;
  });
  table.add("move", [](CommandContext& c) {
    auto a = Shell::arguments(c.in, 1);
    // c.current is a reference to the caller's pointer, so the module returned by move_do stays
    // current for later commands.
    if (a.empty()) c.shell.describe(c.current);
    else c.current = c.shell.move_do(a[0], c.current);
  });
  table.add("help", [](CommandContext& c) {
    auto a = Shell::arguments(c.in, 1);
    c.shell.help_do(a.empty() ? std::string() : a[0]);
  });
  // One handler serves these words and tells them apart only by c.word.
  for (const char* word : {"tovel", "marb", "fenx", "drun"}) table.add(word, module_word);
}

}  // namespace velquor::cellfit
