#include "synth/multilevel/synth_builtins.h"

#include "prolog/builtins_host.h"

namespace velquor::multilevel {

namespace {

SynthesisHost g_host;

}  // namespace

void install_synthesis_builtins(const SynthesisHost& host) { g_host = host; }

}  // namespace velquor::multilevel
