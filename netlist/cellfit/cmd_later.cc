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
       {"rm", "insg", "opt_gs", "polarfix", "aoi", "inv", "make", "encc", "encs", "disc",
        "diss", "flat", "enci", "encid", "encia", "dise", "eachn", "eachnr", "eachnre", "eachnrn",
        "out", "in", "ina", "pad", "lpad"})
    table.add(word, not_yet);
}

}  // namespace velquor::cellfit
