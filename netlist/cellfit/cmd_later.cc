// Words of the command table whose operations come with later parts of cellfit: each is
// reserved here and refused with a message until its group registers it.
#include <cstdio>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/shell.h"

namespace velquor::cellfit {
namespace {

void not_yet(CommandContext& c) {
  Shell::skip_lf(c.in);
  std::fprintf(c.m.err, "??error %s command is not available yet in this cellfit\n",
               c.word.c_str());
  ++c.m.error;
}

}  // namespace

void register_later_commands(CommandTable& table) {
  for (const char* word :
       {"blif",
       "opt", "bid_split", "trace_b",
       "trace_f", "write",
       "write_org_type", "last", "last_org_type", "writem", "lastm", "edif", "bdnet", "cnn",
       "scan"})
    table.add(word, not_yet);
}

}  // namespace velquor::cellfit
