// One evaluation of the installed design for the current step ("refresh"): the user's forced
// values first, then the activation counts of every active unit, then the behaviour itself,
// and the loop analysis when terminals are still awaited at the end.
#include <algorithm>

#include "sim/kernel/sim_kernel.h"

namespace velquor::kernel {

namespace {

// Descends only into members whose type bears no width. A terminal's link partner is pushed beside
// it and may also be met as a member itself, so the list can hold duplicates until sim_installed
// sorts it.
void collect_terminals(FACILITY* f) {
  for (FACILITY* m = f->members; m != nullptr; m = m->next) {
    if (model::code_is_terminal_family(m->type)) {
      Sim.terminals.push_back(m);
      if (m->link != nullptr) Sim.terminals.push_back(m->link);
    }
    if (!model::code_width_bearing(m->type)) collect_terminals(m);
  }
}

// The state a stage runs in, and the segment that holds it (null when the state lies
// directly in the stage).
FACILITY* segment_of(const FACILITY* stage) {
  const FACILITY* s = stage->state;
  if (s == nullptr || s->parent == stage) return nullptr;
  return s->parent;
}

// Any of the low four flag bits makes the stage active.
bool stage_active(const FACILITY* stage) { return (stage->flags & 0x000F) != 0; }

}  // namespace

void sim_installed(FACILITY* top) {
  if (top == nullptr) return;
  model::ActivationHooks hooks;
  hooks.await = [](FACILITY* i) { trap_out(i, nullptr); };
  hooks.invoke = [](FACILITY* i, int mode) { invoke(i, mode, 0); };
  hooks.assign_unknown = [](FACILITY* t) { assign_unknown(t); };
  hooks.assign_default = [](FACILITY* t) { assign_default(t); };
  model::set_activation_hooks(hooks);
  // A module with a parent, installed while a top exists, keeps the running state, and its
  // terminals join those already listed.
  if (Sim.top == nullptr || top->parent == nullptr) {
    sim_reset();
    flat_forget();
    Sim.top = top;
    Sim.terminals.clear();
  }
  collect_terminals(top);
  std::sort(Sim.terminals.begin(), Sim.terminals.end());
  Sim.terminals.erase(std::unique(Sim.terminals.begin(), Sim.terminals.end()), Sim.terminals.end());
  Sim.inconsistent = 1;
}

// Visits the same units under the same conditions as sim_normal, so a condition changed in one
// walk must change in the other; otherwise behaviour runs uncounted, or counts are set for
// behaviour that never runs.
void sim_ready(FACILITY* instance) {
  model::ablt_set(instance->writes);
  for (model::RecordNode* n = instance->invocables; n != nullptr; n = n->next) {
    FACILITY* u = n->record;
    if (u->type == model::kCodeStage) {
      if (!stage_active(u)) continue;
      model::ablt_set(u->writes);
      if (u->state != nullptr) {
        if (FACILITY* seg = segment_of(u)) model::ablt_set(seg->writes);
        model::ablt_set(u->state->writes);
      }
    } else if (u->type == model::kCodeCircuit) {
      model::ablt_set(u->writes);
    } else if (u->type == model::kCodeSubmodule) {
      model::ablt_set(u->writes);
      if (u->instance != nullptr) sim_ready(u->instance);
    }
  }
}

void sim_normal(FACILITY* instance) {
  sim_stmnt_list(behaviour_of(instance), kTrue);
  for (model::RecordNode* n = instance->invocables; n != nullptr; n = n->next) {
    FACILITY* u = n->record;
    if (u->type == model::kCodeStage) {
      if (!stage_active(u)) continue;
      // Set before the three lists below, so the stage, its segment and its current state all run
      // with this stage as the current one.
      Sim.stage = u;
      sim_stmnt_list(behaviour_of(u), kTrue);
      if (u->state != nullptr) {
        if (FACILITY* seg = segment_of(u)) sim_stmnt_list(behaviour_of(seg), kTrue);
        sim_stmnt_list(behaviour_of(u->state), kTrue);
      }
    } else if (u->type == model::kCodeCircuit) {
      sim_stmnt_list(behaviour_of(u), kTrue);
    } else if (u->type == model::kCodeSubmodule) {
      sim_stmnt_list(behaviour_of(u), kTrue);
      if (u->instance != nullptr) sim_normal(u->instance);
    }
  }
}

void sim_main(FACILITY* top) {
  Sim.phase = Phase::Normal;
  Sim.stage = nullptr;
  sim_waits_clear();
  Sim.pending.clear();
  const std::size_t n = Sim.terminals.size();
  for (std::size_t i = 0; i < n; ++i) {
    FACILITY* t = Sim.terminals[i];
    // The bound keeps the look-ahead inside the list: with 10 terminals, only i = 0 and 1
    // prefetch, fetching entries 8 and 9.
    if (i + 8 < n) prefetch_record(Sim.terminals[i + 8]);
    t->pending = 0;
    t->flags &= static_cast<std::uint16_t>(~kFStepBits);
  }
  // Follows the clearing loop, which therefore cannot undo these marks, and precedes all
  // behaviour.
  for (FACILITY* f : Sim.holding) {
    f->flags |= kFSettled | kFWritten;
    f->pending = 0;
  }
  sim_ready(top);
  // A pass of its own, so that no behaviour below starts while a later entry's writes are still
  // uncounted.
  for (FACILITY* i : Sim.tortology) model::ablt_set(i->writes);
  for (FACILITY* i : Sim.tortology) {
    // An unnamed entry with a first link terminal runs the behaviour of its linked terminals
    // instead of its own.
    if (i->name != nullptr || i->link_terms[0] == nullptr) {
      sim_stmnt_list(behaviour_of(i), kTrue);
    } else {
      for (FACILITY* t : i->link_terms)
        if (t != nullptr) sim_stmnt_list(behaviour_of(t), kTrue);
    }
  }
  sim_normal(top);
  // Wires that feed each other, as in t1 := t2 and t2 := t1, still wait after the walk. Recovery
  // runs only if the pseudo assignment leaves something awaited.
  if (sim_awaiting()) {
    Sim.phase = Phase::PseudoAssign;
    sim_pseudo();
    if (sim_awaiting()) {
      Sim.phase = Phase::Recovery;
      sim_recovery();
    }
  }
  Sim.phase = Phase::Normal;
}

int sim_refresh() {
  int status = 0;
  if (Sim.top != nullptr) {
    flush_event(Sim.top);
    sim_main(Sim.top);
    status = error_report(Sim.top);
    Sim.monitor_stat = -1;
  }
  // Cleared even without a top or after reported errors; the errors reach the caller only through
  // the returned status.
  Sim.inconsistent = 0;
  return status;
}

}  // namespace velquor::kernel
