/*
 * Connects a synthesizer to the Prolog engine: records the program name and the exit hook, then
 * puts the four builtins into their host slots, so that Prolog calls reach this code.
 */
#include "synth/multilevel/synth_builtins.h"

#include "prolog/builtins_host.h"
#include "synth/multilevel/netcube.h"
#include "synth/multilevel/protocol.h"
#include "synth/multilevel/twolevel_builtins.h"

namespace velquor::multilevel {

void install_synthesis_builtins(const SynthesisHost& host) {
  set_program_name(host.program);
  set_before_exit(host.before_exit);
  prolog::set_host_builtin(prolog::kSlotMultiLevel, blt_multi_level);
  prolog::set_host_builtin(prolog::kSlotIntmini, blt_intmini);
  prolog::set_host_builtin(prolog::kSlotIntmini1, blt_intmini1);
  prolog::set_host_builtin(prolog::kSlotIntmini2, blt_intmini2);
}

}  // namespace velquor::multilevel
