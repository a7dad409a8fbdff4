// Values forced by the user: set gives a terminal its value for the current step (or changes
// stored state at once), hold keeps it across steps and freezes stored state against the
// design's writes, release undoes both.
#include <algorithm>

#include "runtime/messages.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/model/value_ops.h"

namespace velquor::kernel {

namespace {

// New entries go to the front; one already listed keeps its place.
void push_once(std::vector<FACILITY*>& list, FACILITY* f) {
  if (std::find(list.begin(), list.end(), f) == list.end()) list.insert(list.begin(), f);
}

bool remove_from(std::vector<FACILITY*>& list, FACILITY* f) {
  auto it = std::find(list.begin(), list.end(), f);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool has_unknown(const VALUE* v) { return model::value_unknown(v).found; }

}  // namespace

// The type code picks the path: a stage or segment takes only the state, codes from 0x8800 up
// change at once, and the rest are terminals, which are flagged kFSet and listed in Sim.holding so
// that hold_clear can end the force.
int vorn_set(FACILITY* f, VALUE* value, FACILITY* state) {
  const std::uint16_t c = f->type;
  if (c == model::kCodeStage || c == model::kCodeSegment) {
    f->state = state;
    return 0;
  }
  VALUE scratch;
  const VALUE* v = value;
  // On a width mismatch v points into scratch, so scratch has to live as long as v is used.
  if (v->width != f->width) v = model::vorn_pickup(value, f->width - 1, 0, &scratch);
  if (c >= 0x8800) {
    if (model::code_is_task(c)) {
      if (has_unknown(v))
        return runtime::error_print("I04", 200, "Neither tasks nor control-terminals '%s' can be set to unknown.\n",
                                    vorn_name(f));
      FACILITY* stage = f->parent;
      const bool one = (v->words()[0] & 1) != 0;
      // The low four flag bits of the stage count its active tasks. They move only when the task
      // really changes, so setting an active task to one again leaves the count alone. The limits
      // 0 and 15 keep a step from borrowing from or carrying into the flags above.
      if (one && f->value != model::VALUE_one) {
        f->value = model::VALUE_one;
        if (stage != nullptr && (stage->flags & 0x000F) != 0x000F) ++stage->flags;
      } else if (!one && f->value == model::VALUE_one) {
        f->value = model::VALUE_zero;
        if (stage != nullptr && (stage->flags & 0x000F) != 0) --stage->flags;
      }
      return 0;
    }
    if (f->value != nullptr) {
      VALUE merged;
      model::value_cpy(v, &merged);
      model::value_merge(&merged, f->value);
      model::value_cpy(&merged, f->value);
    }
    return 0;
  }
  FACILITY* t = model::ablt_target(f);
  if (model::value_has_pseudo(v))
    return runtime::error_print("I04", 200, "is illegal value for terminal '%s'.\n", vorn_name(f));
  if (is_instr(t->type)) {
    if (has_unknown(v))
      return runtime::error_print("I04", 200, "Neither tasks nor control-terminals '%s' can be set to unknown.\n",
                                  vorn_name(f));
    if (v->words()[0] & 1) {
      t->value = model::VALUE_one;
      // Sim.tortology holds the control terminals forced to one; forcing one to zero takes it out
      // again.
      push_once(Sim.tortology, t);
    } else {
      t->value = model::VALUE_zero;
      remove_from(Sim.tortology, t);
    }
  } else if (t->value != nullptr) {
    model::value_cpy(v, t->value);
  }
  if (!(t->flags & kFSet)) push_once(Sim.holding, t);
  t->flags |= kFSet;
  return 0;
}

int vorn_hold(FACILITY* f) {
  const bool terminal = model::code_is_terminal_family(f->type);
  FACILITY* t = terminal ? model::ablt_target(f) : f;
  if (t->flags & kFHeld) return runtime::error_print("D01", 100, "'%s' is already held.\n", vorn_name(f));
  if (terminal) {
    // A terminal must have a set in force first, which also means that it is already in
    // Sim.holding. Stored state needs no set and goes into its own list, Sim.holding_r.
    if (!(t->flags & kFSet))
      return runtime::error_print("D41", 200, "You must issue set command before hold a terminal '%s'\n",
                                  vorn_name(f));
  } else {
    push_once(Sim.holding_r, t);
  }
  t->flags |= kFHeld;
  return 0;
}

int vorn_release(FACILITY* f) {
  if (!model::code_is_terminal_family(f->type)) {
    int status = 0;
    if (!remove_from(Sim.holding_r, f))
      status = runtime::error_print("D00", 100, "'%s' is not held nor set.\n", vorn_name(f));
    // The flag is cleared even when the facility was not listed and the message was given.
    f->flags &= static_cast<std::uint16_t>(~kFHeld);
    return status;
  }
  FACILITY* t = model::ablt_target(f);
  int status = 0;
  if (!remove_from(Sim.holding, t)) {
    status = runtime::error_print("D00", 100, "'%s' is not held nor set.\n", vorn_name(f));
  } else {
    t->flags &= static_cast<std::uint16_t>(~(kFSet | kFStepBits));
    if (is_instr(t->type) && t->value == model::VALUE_one) remove_from(Sim.tortology, t);
  }
  t->flags &= static_cast<std::uint16_t>(~kFHeld);
  return status;
}

// Swaps the pointer in place, so the link takes over the terminal's position in each list; the
// flags of both facilities stay as they are.
void hold_relink(FACILITY* terminal, FACILITY* link) {
  for (std::vector<FACILITY*>* list : {&Sim.holding, &Sim.tortology}) {
    auto it = std::find(list->begin(), list->end(), terminal);
    if (it != list->end()) *it = link;
  }
}

// Ends the sets that are not held. The first loop must run before the second, which relies on the
// kFSet bits it leaves: a control terminal set to one but not held loses kFSet and its place in
// Sim.holding, then drops out of Sim.tortology, while a held one stays in both.
void hold_clear() {
  for (auto it = Sim.holding.begin(); it != Sim.holding.end();) {
    FACILITY* f = *it;
    f->flags &= static_cast<std::uint16_t>(~kFStepBits);
    if (!(f->flags & kFHeld)) {
      f->flags &= static_cast<std::uint16_t>(~kFSet);
      it = Sim.holding.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = Sim.tortology.begin(); it != Sim.tortology.end();) {
    FACILITY* f = *it;
    f->flags &= static_cast<std::uint16_t>(~kFStepBits);
    if (!(f->flags & kFSet)) it = Sim.tortology.erase(it); else ++it;
  }
}

}  // namespace velquor::kernel
