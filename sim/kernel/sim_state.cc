/*
 * Holds the kernel's globals and makes facility records on first use, owned by a list here while
 * the design keeps plain pointers to them. Host services go through wrappers that fall back to
 * time 0 or stdout when unset. A reset empties the run lists and marks the step for refresh, but
 * keeps the records, the top and the terminal list.
 */
#include "sim/kernel/sim_state.h"

#include <memory>
#include <string>
#include <vector>

#include "sim/model/design.h"
#include "sim/model/names.h"

namespace velquor::kernel {

SimGlobals Sim;
volatile sig_atomic_t Sim_interrupt = 0;
SimHost Sim_host;

namespace {
// The kernel's records live as long as the design records that point at them; the model
// keeps its records in its own arena, so the kernel owns its side here.
std::vector<std::unique_ptr<model::SimRecord>> Records;
}  // namespace

void sim_set_host(const SimHost& host) { Sim_host = host; }

std::uint32_t sim_time() { return Sim_host.time != nullptr ? Sim_host.time() : 0; }
std::FILE* sim_speak() { return Sim_host.speak != nullptr ? Sim_host.speak() : stdout; }

model::SimRecord& sim_record_make(FACILITY* f) {
  if (f->sim == nullptr) {
    Records.push_back(std::make_unique<model::SimRecord>());
    f->sim = Records.back().get();
  }
  return *f->sim;
}

FACILITY* behaviour_of(const FACILITY* f) {
  if (f == nullptr) return nullptr;
  return model::code_first_list(f->type) ? f->stmts1 : f->stmts2;
}

// An unnamed facility with a first link is placed by the first linked terminal whose parent is not
// a submodule. If none qualifies, the first link stands in for it, and a null module becomes the
// installed top.
FACILITY* owner_module(FACILITY* f) {
  if (f->name == nullptr && f->link_terms[0] != nullptr) {
    for (FACILITY* t : f->link_terms)
      if (t != nullptr && t->parent != nullptr && t->parent->type != model::kCodeSubmodule)
        return model::vorn_get_module(t);
    f = f->link_terms[0];
  }
  FACILITY* m = model::vorn_get_module(f);
  return m != nullptr ? m : Sim.top;
}

const char* vorn_name(const FACILITY* f) {
  return model::print_vorn(model::model_view(), f).c_str();
}

const char* vorn_name2(const FACILITY* f) {
  return model::print_vorn2(model::model_view(), f).c_str();
}

void sim_reset() {
  Sim.holding.clear();
  Sim.holding_r.clear();
  Sim.tortology.clear();
  Sim.pending.clear();
  Sim.phase = Phase::Normal;
  Sim.stage = nullptr;
  Sim.monitor_stat = -1;
  Sim.inconsistent = 1;
}

}  // namespace velquor::kernel
