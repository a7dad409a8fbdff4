#include "prolog/design_record.h"

#include <cstdio>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/design_record_words.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "runtime/arena.h"

namespace velquor::prolog {

namespace {

FacExpHook g_hook = nullptr;
DesignRecord g_record;

// A refused record fails the goal instead of stopping the engine: in kairo2 the engine runs
// inside the simulator, whose loaded designs must outlive a faulty translator. The caller sees
// the message and the failure, and nothing of the record reaches the model.
int refuse(RecordFault fault) {
  if (fault != RecordFault::kStopped) std::printf("%s\n", record_fault_message(fault));
  std::fflush(stdout);
  return 1;
}

}  // namespace

void set_fac_exp_hook(FacExpHook hook) { g_hook = hook; }
FacExpHook fac_exp_hook() { return g_hook; }

int blt_trn_fac_exp() {
  if (g_hook == nullptr) return 0;
  goal_arg_link();
  RecordFlattener::Context cx;
  cx.mem = mem;
  cx.local_base = goal_local_base;
  cx.dot = atom_value(".", 2);
  cx.pack = atom_value("pack", 3);
  cx.key_handle = [](std::uint32_t atom) { return atom_record(atom)->name; };
  cx.extend_tokens = [](std::uint32_t) {
    assert_vorn_token();
    return true;
  };
  g_record.count = 0;
  RecordFlattener flattener(cx, g_record);
  RecordFault fault;
  switch (goal_work) {
    case kArgVarInt: fault = flattener.integer(goal_arg); break;
    case kArgVarAtom: fault = flattener.atom(goal_arg); break;
    case kArgVarStruct: fault = flattener.structure(arg_struct_position(), arg_struct_base()); break;
    case kArgUnbound: fault = RecordFault::kVarOut2; break;
    default: fault = RecordFault::kArgOut; break;
  }
  if (fault != RecordFault::kNone) return refuse(fault);

  goal_arg_next();
  const bool keep = arg_is_unbound();
  if (!keep && !arg_is_psu()) return 1;
  const std::uint32_t result_cell = goal_var_adrs;

  fault = check_record(g_record.words.data(), g_record.count,
                       [](std::uint32_t h) { return runtime::arena_handle_valid(h); });
  if (fault != RecordFault::kNone) return refuse(fault);
  const std::uint32_t result = g_hook(g_record.words.data(), g_record.count);
  if (keep) {
    goal_var_adrs = result_cell;
    bind_int(result);
  }
  return 0;
}

}  // namespace velquor::prolog
