// Terminal assignments, the write catalogue of a step, its commit or discard, and the report of
// the step's errors. A terminal takes its value at once so that readers in the same step see
// it; registers, memories, stages, segments and tasks only collect the writes aimed at them
// until the fwd loop commits the step.
#include <algorithm>
#include <string>

#include "runtime/messages.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/model/memory.h"
#include "sim/model/value_ops.h"
#include "sim/model/value_print.h"

namespace velquor::kernel {

namespace {

using model::AddressRecord;
using model::ErrorRecord;
using model::SimRecord;
using model::WriteRecord;

constexpr std::uint16_t kNotStepBits = static_cast<std::uint16_t>(~kFStepBits);

bool is_terminal_record(const FACILITY* f) { return model::code_is_terminal_family(f->type); }

// A value at another width: the value itself when the width agrees, else `scratch`.
const VALUE* at_width(const VALUE* v, int width, VALUE& scratch) {
  // The result may be v itself or may lie in scratch, so scratch has to live as long as the result
  // is used.
  if (v == nullptr) v = model::VALUE_unknown;
  if (v->width == width) return v;
  return model::vorn_pickup(v, width - 1, 0, &scratch);
}

// The catalogue holds the source operation and not its value, so comparing, reporting and
// committing a write read what the operation holds at that moment. A missing source or value reads
// as unknown.
const VALUE* source_value(const WriteRecord& w) {
  return w.source != nullptr && w.source->value != nullptr ? w.source->value : model::VALUE_unknown;
}

// The target state of a stage write; a segment target stands for the state it recorded.
FACILITY* stage_target(const OPERATION* op) {
  // For a segment operand the state is looked up when this runs, so the answer follows what the
  // segment holds at that moment.
  FACILITY* t = op->nops > 1 ? op->ops[1].facility : nullptr;
  if (t != nullptr && t->type == model::kCodeSegment) t = t->state;
  return t;
}

// The return state a segment call records.
FACILITY* return_state(const OPERATION* op) {
  FACILITY* t = op->nops > 3 ? op->ops[3].facility : nullptr;
  if (t != nullptr && t->type == model::kCodeSegment) t = t->state;
  return t;
}

// The front record decides for the whole facility: the commit and the pending queries look at its
// status and source, and the others stay for the report. An accepted write therefore goes in front
// and a conflicting one behind it.
void insert_front(std::vector<WriteRecord>& list, const WriteRecord& w) {
  // Most facilities take one write a step.
  if (list.empty()) list.push_back(w);
  else list.insert(list.begin(), w);
}
void insert_second(std::vector<WriteRecord>& list, const WriteRecord& w) {
  list.insert(list.begin() + (list.empty() ? 0 : 1), w);
}

// A rejected write beside an accepted one: the conflict is recorded once.
void mark_conflict(FACILITY* f, std::uint32_t address = 0) {
  // One error record serves both troubles: the flag that is set first files it, and the report
  // reads both flags later, so a conflict on a locked facility gives one message instead of two.
  if (f->flags & kFConflict) return;
  f->flags |= kFConflict;
  if (!(f->flags & kFHeldWrite)) error_cat(kErrConflict, f, address);
}

void mark_locked(FACILITY* f, OPERATION* source) {
  if (f->flags & kFHeldWrite) return;
  f->flags |= kFHeldWrite;
  if (!(f->flags & kFConflict)) error_cat(kErrLocked, f, 0, source);
}

bool values_differ(const WriteRecord& first, const WriteRecord& next, int width) {
  // Both values are brought to the facility's width first, so that sources of unlike width are
  // compared by what would be stored.
  VALUE a, b;
  return model::value_event_check(at_width(source_value(first), width, a),
                                  at_width(source_value(next), width, b)) == -2;
}

void cat_terminal(FACILITY* f, OPERATION* source, std::uint16_t kind) {
  WriteRecord w{kAccepted, 0, source};
  if (kind == kErrConflict) {
    w.status = kRejected;
    mark_conflict(f);
  } else if (f->flags & kFSet) {
    w.status = kRejected;
    mark_locked(f, source);
  }
  SimRecord& rec = sim_record(f);
  // While the terminal is awaited its records are parked, and kFGenerate marks that it stands in
  // Sim.pending, so it is queued once. The first write catalogued after the wait takes the parked
  // records over and removes the terminal from that queue.
  if (f->flags & kFAwaited) {
    if (w.status == kAccepted) insert_front(rec.parked, w); else rec.parked.push_back(w);
    if (!(f->flags & kFGenerate)) {
      f->flags |= kFGenerate;
      Sim.pending.push_back(f);
    }
    return;
  }
  event_cat(f);
  std::size_t at = 0;
  if (w.status == kAccepted || rec.writes.empty()) {
    insert_front(rec.writes, w);
  } else {
    insert_second(rec.writes, w);
    at = 1;
  }
  if (f->flags & kFGenerate) {
    // The parked records go right behind the new one. With A accepted and P parked, an accepted N
    // gives N, P, A, and a rejected R gives A, R, P, so an accepted write stays in front either
    // way.
    rec.writes.insert(rec.writes.begin() + static_cast<long>(at) + 1, rec.parked.begin(), rec.parked.end());
    rec.parked.clear();
    f->flags &= static_cast<std::uint16_t>(~kFGenerate);
    Sim.pending.erase(std::remove(Sim.pending.begin(), Sim.pending.end(), f), Sim.pending.end());
  }
}

// Stages, segments and registers: a write that disagrees with the accepted one is rejected
// behind it; otherwise it goes in front (rejected when the facility is held).
template <typename Differs>
void cat_stored(FACILITY* f, OPERATION* source, Differs differs) {
  SimRecord& rec = sim_record(f);
  event_cat(f);
  WriteRecord w{kAccepted, 0, source};
  // When a register that is not held is written 5, 5 and 7, the second 5 goes in front and the 7
  // behind it as rejected. The commit still stores 5, and the report shows all three.
  if (!rec.writes.empty() && differs(rec.writes.front(), w)) {
    w.status = kRejected;
    mark_conflict(f);
    insert_second(rec.writes, w);
    return;
  }
  // A rejected record in front blocks the commit of the whole facility, while the report can still
  // list the attempt.
  if (f->flags & kFHeld) {
    w.status = kRejected;
    mark_locked(f, source);
  }
  insert_front(rec.writes, w);
}

void cat_state_kind(FACILITY* f, OPERATION* source, FACILITY* (*target)(const OPERATION*)) {
  // States are compared by identity: two writes agree when they lead to the same record.
  cat_stored(f, source, [target](const WriteRecord& first, const WriteRecord& next) {
    return target(first.source) != target(next.source);
  });
}

void cat_task(FACILITY* f, OPERATION* source, std::uint16_t kind) {
  SimRecord& rec = sim_record(f);
  // The first operation of a step files the error record in advance, whether or not anything is
  // wrong. report_task works out later from the flags if there is something to print.
  if (rec.writes.empty()) {
    error_cat(kErrTask, f);
    event_cat(f);
  }
  WriteRecord w{kind, 0, source};
  if (kind == kWriteTerminate) f->flags |= kFTerminate;
  if (kind == kWriteGenerate) {
    if (!(f->flags & kFGenerate)) {
      f->flags |= kFGenerate;
    } else {
      // Comparing with the latest earlier invocation is enough: had an older one come from another
      // invoker, the flag would be set by now.
      for (const WriteRecord& o : rec.writes) {
        if (o.status & kWriteGenerate) {
          if (model::vorn_get_invoker(o.source->owner) != model::vorn_get_invoker(source->owner))
            f->flags |= kFConflict;
          break;
        }
      }
    }
  }
  if (f->flags & kFHeld) {
    w.status |= kRejected;
    f->flags |= kFHeldWrite;
  }
  insert_front(rec.writes, w);
}

void cat_register(FACILITY* f, OPERATION* source) {
  cat_stored(f, source, [f](const WriteRecord& first, const WriteRecord& next) {
    return values_differ(first, next, f->width);
  });
}

void cat_ram(FACILITY* f, std::uint32_t key, OPERATION* source) {
  SimRecord& rec = sim_record(f);
  if (rec.naddresses == 0) event_cat(f);
  // The used records fill the first naddresses slots in ascending address order, which the binary
  // search depends on. Slots past them hold leftovers of earlier steps and must stay out of the
  // search.
  auto begin = rec.addresses.begin();
  auto end = begin + static_cast<long>(rec.naddresses);
  auto it = std::lower_bound(begin, end, key,
                             [](const AddressRecord& a, std::uint32_t k) { return a.address < k; });
  WriteRecord w{kAccepted, key, source};
  if (it != end && it->address == key) {
    if (values_differ(it->writes.front(), w, f->width)) {
      w.status = kRejected;
      // An address files its own error at its first conflict, unless the memory is already marked
      // as written while held. The report prints all of them at the first error record it meets
      // and finds nothing left to print at the others.
      if (it->kind != kErrConflict) {
        it->kind = kErrConflict;
        if (!(f->flags & kFHeldWrite)) error_cat(kErrConflict, f, key);
        f->flags |= kFConflict;
      }
      insert_second(it->writes, w);
    } else {
      insert_front(it->writes, w);
    }
    return;
  }
  if (f->flags & kFHeld) {
    w.status = kRejected;
    mark_locked(f, source);
  }
  // Address records are reused from step to step: the slot past the used ones is recycled.
  const std::size_t pos = static_cast<std::size_t>(it - begin);
  // Growing the array may move it, which is why the place is kept as an index and not as the
  // iterator. The rotation then brings the spare slot there: with addresses 2, 5, 9 and key 7, pos
  // is 2, slot 3 moves to index 2, and the order becomes 2, 5, 7, 9.
  if (rec.naddresses == rec.addresses.size()) rec.addresses.emplace_back();
  std::rotate(rec.addresses.begin() + static_cast<long>(pos),
              rec.addresses.begin() + static_cast<long>(rec.naddresses),
              rec.addresses.begin() + static_cast<long>(rec.naddresses) + 1);
  AddressRecord& a = rec.addresses[pos];
  // A recycled slot still carries the mark and the writes of its earlier use. Clearing the vector
  // keeps its storage, so a steady design soon stops allocating here.
  a.kind = 0;
  a.address = key;
  a.writes.clear();
  a.writes.push_back(w);
  ++rec.naddresses;
}

std::string state_name(const FACILITY* s) { return s != nullptr ? vorn_name(s) : ""; }

// "\tACCEPTED <value> on <writer>" lines of a facility's writes.
void print_writes(const std::vector<WriteRecord>& writes, FACILITY* f) {
  for (const WriteRecord& w : writes) {
    const std::string value = write_text(f, w);
    const std::string owner = w.source != nullptr ? vorn_name(w.source->owner) : "";
    runtime::error_print_cont("%s", (w.status & kRejected) ? "\tREJECTED " : "\tACCEPTED ");
    runtime::error_print_cont("%s on %s\n", value.c_str(), owner.c_str());
  }
}

int report_memory(FACILITY* f) {
  int status = 0;
  SimRecord& rec = sim_record(f);
  const std::string name = vorn_name2(f);
  for (std::size_t i = 0; i < rec.naddresses; ++i) {
    AddressRecord& a = rec.addresses[i];
    // The conflict mark belongs to one address, the held mark to the whole memory. A conflict at
    // address 4 of a held memory gives 16 + 32 = 48 there and 32 at its other written addresses.
    const int code = (a.kind == kErrConflict ? 16 : 0) + ((f->flags & kFHeldWrite) ? 32 : 0);
    int s = 0;
    if (code == 16) {
      s = runtime::error_print("F41", 200, "Multiple write attempts to '%s'(at X%x).\n", name.c_str(), a.address);
    } else if (code == 32) {
      s = runtime::error_print("F42", 100, "Write attempts to LOCKED memory '%s' is ignored (at X%x).\n",
                               name.c_str(), a.address);
    } else if (code == 48) {
      s = runtime::error_print("F43", 100, "Multiple write attempts to LOCKED memory '%s' (at X%x).\n",
                               name.c_str(), a.address);
    } else {
      continue;
    }
    status = std::max(status, s);
    print_writes(a.writes, f);
    // Each address is reported once, however many of its records the memory carries.
    a.kind = 0;
  }
  return status;
}

int report_task(FACILITY* f) {
  int code = 0;
  // A re-invocation counts when the task is running and no terminate came in the same step. The
  // value must still be the one from before the commit, so the report has to run ahead of
  // proc_event.
  if (f->value == model::VALUE_one && (f->flags & (kFTerminate | kFGenerate)) == kFGenerate) code += 0x0800;
  if (f->flags & kFHeldWrite) code += 0x2000;
  if (f->flags & kFConflict) code += 0x1000;
  // Every nonzero sum of the three bits has a row. A running task invoked again by two invokers
  // gives 0x0800 + 0x1000 = 0x1800 and so F53; a sum of 0, the ordinary case, matches no row and
  // prints nothing.
  static const struct {
    int code;
    const char* id;
    const char* text;
  } kTexts[] = {
      {0x0800, "F51", "Task '%s' is re-invoked before termination.\n"},
      {0x1000, "F52", "More than one invoker invoked the task '%s'.\n"},
      {0x1800, "F53", "More than one invoker invoked the non terminated task '%s'.\n"},
      {0x2000, "F54", "Operations for LOCKED task '%s' are ignored.\n"},
      {0x2800, "F55", "LOCKED task '%s' is re-invoked before termination.\n"},
      {0x3000, "F56", "More than one invoker invoked the LOCKED task '%s'.\n"},
      {0x3800, "F57", "More than one invoker invoked the non terminated LOCKED task '%s'.\n"},
  };
  for (const auto& t : kTexts) {
    if (t.code != code) continue;
    const int s = runtime::error_print(t.id, 100, t.text, vorn_name2(f));
    for (const WriteRecord& w : sim_record(f).writes)
      if (!(w.status & kWriteTerminate))
        runtime::error_print_cont("\tInvocation %s\n", w.source != nullptr ? vorn_name(w.source->owner) : "");
    return s;
  }
  return 0;
}

int report_one(const ErrorRecord& e) {
  FACILITY* f = e.facility;
  switch (e.kind) {
    case kErrUndriven:
      return runtime::error_print("F14", 100, "Referenced terminal '%s' is not driven.\n", vorn_name2(f));
    case kErrCondition: {
      const int s = runtime::error_print("F21", 200, "Condition unknown at '%s'.\n", vorn_name2(f));
      runtime::error_print_cont("\tConditioned behavior is ignored.\n");
      return s;
    }
    case kErrAddress: {
      const OPERATION* op = e.source;
      const OPERATION* a = op != nullptr && op->nops > 1 ? op->ops[1].operation : nullptr;
      const std::string bits = a != nullptr && a->value != nullptr ? model::print_bits_binary(a->value) : "";
      const std::string mem = vorn_name2(f);
      const std::string owner = op != nullptr ? vorn_name(op->owner) : "";
      const int s = runtime::error_print("I03", 200, "Illegal memory address %s for '%s' at '%s'.\n",
                                         bits.c_str(), mem.c_str(), owner.c_str());
      runtime::error_print_cont("\tWrite attempt is ignored.\n");
      return s;
    }
    case kErrConflict:
    case kErrLocked: {
      int s = 0;
      if (model::code_is_memory(f->type)) {
        s = report_memory(f);
      } else {
        const int code = ((f->flags & kFHeldWrite) ? 32 : 0) + ((f->flags & kFConflict) ? 16 : 0);
        const std::string name = vorn_name2(f);
        if (code == 16) {
          s = runtime::error_print("F31", 200, "Multiple write attempts to '%s'.\n", name.c_str());
        } else if (code == 32) {
          s = runtime::error_print("F32", 100, "Write attempts to LOCKED facility '%s' is ignored.\n", name.c_str());
        } else if (code == 48) {
          s = runtime::error_print("F33", 100, "Multiple write attempts to LOCKED facility '%s'.\n", name.c_str());
        }
        if (code != 0) print_writes(sim_record(f).writes, f);
      }
      // Cleared once printed, so that a further error record of the same facility finds no flag
      // and prints nothing.
      f->flags &= static_cast<std::uint16_t>(~(kFConflict | kFHeldWrite));
      return s;
    }
    case kErrTask:
      return report_task(f);
    default:
      return 0;
  }
}

void apply_write(FACILITY* f) {
  SimRecord& rec = sim_record(f);
  const std::uint16_t c = f->type;
  if (model::code_is_memory(c)) {
    for (std::size_t i = 0; i < rec.naddresses; ++i) {
      const AddressRecord& a = rec.addresses[i];
      if (a.writes.empty() || (a.writes.front().status & kRejected)) continue;
      VALUE scratch;
      VALUE word;
      // The source's value may come back from at_width directly, so it is copied and mem_update
      // works on a word of its own.
      model::value_cpy(at_width(source_value(a.writes.front()), f->width, scratch), &word);
      model::mem_update(f, a.address, &word);
    }
    return;
  }
  if (c == model::kCodeTask || c == model::kCodeTaskSaved) {
    FACILITY* stage = f->parent;
    // Terminate comes before generate, so that a running task with both in one step is stopped and
    // started again. In the other order the start would be skipped, because the value is still
    // one, and the task would end up stopped.
    if (f->flags & kFTerminate) {
      // The low four bits of the stage's flags count its running tasks. The tests against 0 here
      // and 15 below keep the count from borrowing from or carrying into the flag bits above it.
      if (f->value == model::VALUE_one && stage != nullptr && (stage->flags & 0x000F) != 0) --stage->flags;
      f->value = model::VALUE_zero;
    }
    if ((f->flags & kFGenerate) && f->value == model::VALUE_zero) {
      if (stage != nullptr && (stage->flags & 0x000F) != 0x000F) ++stage->flags;
      f->value = model::VALUE_one;
    }
    return;
  }
  // Terminals took their values as they were written.
  if (c != model::kCodeStage && c != model::kCodeSegment && c != model::kCodeRegister) return;
  if (rec.writes.empty() || (rec.writes.front().status & kRejected)) return;
  const WriteRecord& first = rec.writes.front();
  if (c == model::kCodeStage) {
    f->state = stage_target(first.source);
  } else if (c == model::kCodeSegment) {
    f->state = return_state(first.source);
  } else if (c == model::kCodeRegister && f->value != nullptr) {
    VALUE scratch;
    model::value_cpy(at_width(source_value(first), f->width, scratch), f->value);
  }
}

}  // namespace

std::string write_text(FACILITY* f, const WriteRecord& w) {
  if (f->type == model::kCodeStage) return state_name(stage_target(w.source));
  if (f->type == model::kCodeSegment) return state_name(return_state(w.source));
  VALUE scratch;
  return model::print_bits_binary(at_width(source_value(w), f->width, scratch));
}

void event_cat(FACILITY* f) {
  SimRecord& rec = sim_record(f);
  // in_events keeps a facility from being listed twice in a step; proc_event resets it, after
  // which the facility can be listed again.
  if (rec.in_events) return;
  rec.in_events = true;
  // A named facility keeps its module; a link record's may change with its connections.
  FACILITY* m = rec.owner;
  if (m == nullptr) {
    if (f->name != nullptr) m = rec.owner = model::vorn_get_module(f);
    if (m == nullptr) m = owner_module(f);
  }
  sim_record(m).events.push_back(f);
}

// Errors are filed with the module that owns the facility, because error_report goes through the
// design module by module.
void error_cat(std::uint32_t kind, FACILITY* f, std::uint32_t address, OPERATION* source) {
  sim_record(owner_module(f)).errors.push_back(ErrorRecord{kind, address, source, f});
}

int assign_default(FACILITY* t) {
  const SimHost& host = sim_host();
  VALUE* v = nullptr;
  // The host is asked for a requested terminal that has no default bits. A nonzero answer without
  // a value ends in assign_unknown; a value that does come back belongs to this function, which
  // frees it once it is set.
  if ((t->flags & kFRequested) && !(t->flags & kFlagDefaultsMask) && host.request_on != nullptr &&
      host.request_on() && host.request != nullptr && host.request(t, &v) != 0) {
    if (v == nullptr) return assign_unknown(t);
    vorn_set(t, v);
    model::value_free(v);
    t->flags |= kFWritten;
  } else {
    switch (t->flags & kFlagDefaultsMask) {
      case 0x0100:
        model::value_set_zero(t->value);
        break;
      case 0x0200:
        model::value_set_one(t->value);
        break;
      case 0x0300: {
        VALUE scratch;
        model::value_cpy(at_width(t->default_val, t->width, scratch), t->value);
        break;
      }
      default:
        error_cat(kErrUndriven, t);
        model::value_set_unknown(t->value);
        break;
    }
  }
  // The value and kFSettled are in place before trap_in is called, so whatever it starts finds the
  // terminal settled.
  t->flags = static_cast<std::uint16_t>((t->flags | kFSettled) & ~kFPseudo);
  event_cat(t);
  if (t->flags & kFAwaited) trap_in(t);
  return 0;
}

int assign_unknown(FACILITY* t) {
  if (Sim.phase == Phase::Recovery) assign_pseudo_unknown(t);
  if (is_instr(t->type)) {
    invoke(t, kUnknown, 0);
    return 0;
  }
  model::value_set_unknown(t->value);
  t->flags = static_cast<std::uint16_t>((t->flags | kFSettled) & ~kFPseudo);
  error_cat(kErrUndriven, t);
  event_cat(t);
  if (t->flags & kFAwaited) trap_in(t);
  return 0;
}

int write_terminal(FACILITY* t, OPERATION* source, int mode) {
  t = model::ablt_target(t);
  VALUE scratch;
  const VALUE* nv = at_width(source != nullptr ? source->value : nullptr, t->width, scratch);
  if (sim_trace()) {
    std::printf("WRITE TO TERMIANL %s\t", vorn_name(t));
    std::printf("%s->%s\n", model::print_bits_binary(t->value).c_str(), model::print_bits_binary(nv).c_str());
  }
  t->pending = 0;
  // A terminal with kFSet keeps its value. In mode 1 the attempt is still catalogued, where
  // cat_terminal rejects it; in other modes it leaves no record. The result 1 tells the caller
  // that the value was not written.
  if (t->flags & kFSet) {
    if (mode == 1) write_cat(t, 0, source, 0);
    return 1;
  }
  t->flags |= kFWritten;
  bool changed = false;
  bool conflict = false;
  if (t->flags & kFSettled) {
    // On a settled terminal the check decides: 1 or 2 takes the new value, and 2 also ends the
    // pseudo state; 0 leaves everything as it is; a negative result keeps the old value and turns
    // this write into a conflict.
    const int r = model::value_event_check(t->value, nv);
    if (r == 1 || r == 2) {
      model::value_cpy(nv, t->value);
      changed = true;
      if (r == 2) t->flags &= static_cast<std::uint16_t>(~kFPseudo);
    } else if (r < 0) {
      conflict = true;
    }
  } else {
    model::value_cpy(nv, t->value);
    t->flags |= kFSettled;
    changed = true;
    if (mode == 2 && model::value_has_pseudo(t->value)) t->flags |= kFPseudo;
    else if (mode == 1) t->flags &= static_cast<std::uint16_t>(~kFPseudo);
  }
  event_cat(t);
  if ((t->flags & kFAwaited) && changed) trap_in(t);
  // Catalogued after trap_in, so cat_terminal parks or lists the record according to kFAwaited as
  // trap_in has left it.
  if (mode == 1) write_cat(t, 0, source, conflict ? kErrConflict : 0);
  return 0;
}

// A shortcut for the first write of a terminal. With no settled value there is nothing to compare,
// no wait to end and no parked record to merge, so the outcome is that of write_terminal in mode
// 1. False means that nothing was changed and the write is still to be made.
bool write_terminal_first(FACILITY* t, OPERATION* source) {
  t = model::ablt_target(t);
  if ((t->flags & (kFSet | kFSettled | kFAwaited | kFGenerate)) || !is_terminal_record(t)) return false;
  VALUE* to = t->value;
  const VALUE* from = source->value;
  // Copying word by word fits equal widths within the inline words, at 16 bits a word, and a
  // constant VALUE must not be overwritten.
  if (to == nullptr || from == nullptr || from->width != t->width || to->width != t->width ||
      t->width > 16 * model::kValueInlineWords || model::value_is_constant(to))
    return false;
  std::uint32_t* w = to->words();
  const std::uint32_t* v = from->words();
  for (int i = 0; i < from->nwords(); ++i) w[i] = v[i];
  t->pending = 0;
  t->flags = static_cast<std::uint16_t>((t->flags | kFWritten | kFSettled) & ~kFPseudo);
  event_cat(t);
  insert_front(sim_record(t).writes, WriteRecord{kAccepted, 0, source});
  return true;
}

// Picks the catalogue routine by the facility's type. The key matters to memories alone and the
// kind to tasks and terminals; a type that passes none of the tests is handled as a register.
int write_cat(FACILITY* f, std::uint32_t key, OPERATION* source, std::uint16_t kind) {
  const std::uint16_t c = f->type;
  if (c == model::kCodeStage) {
    cat_state_kind(f, source, stage_target);
  } else if (c == model::kCodeSegment) {
    cat_state_kind(f, source, return_state);
  } else if (c == model::kCodeTask || c == model::kCodeTaskSaved) {
    cat_task(f, source, kind);
  } else if (model::code_is_memory(c)) {
    cat_ram(f, key, source);
  } else if (is_terminal_record(f)) {
    cat_terminal(f, source, kind);
  } else {
    cat_register(f, source);
  }
  return 0;
}

// Gives -1 for an address with an unknown bit or one at or past the memory's length; the 64-bit
// result leaves room for every 32-bit address beside it. Words carry 16 value bits each: for a
// width of 20, words 3 and 1 give 0x10003, or 65539, which is legal when length is greater.
std::int64_t make_address(const VALUE* v, const FACILITY* memory) {
  const std::uint32_t* w = v->words();
  if (w[0] >> 16) return -1;
  std::uint32_t a = w[0] & 0xFFFFu;
  if (v->width > 16) {
    if (w[1] >> 16) return -1;
    a |= (w[1] & 0xFFFFu) << 16;
  }
  // A bit set or unknown above the low 32 names an address past every ram.
  for (int i = 2; i < v->nwords(); ++i)
    if (w[i] != 0) return -1;
  if (a >= memory->length) return -1;
  return a;
}

int write_register(OPERATION* op) {
  // The record's source is the operation that yields the value. Stage, segment and task writes
  // record op itself instead, since their target or invoker is found through it.
  write_cat(op->ops[0].facility, 0, op->ops[1].operation, 0);
  return 1;
}

int write_by_adrs(OPERATION* op) {
  FACILITY* m = op->ops[0].facility;
  const OPERATION* a = op->ops[1].operation;
  const std::int64_t address = a != nullptr && a->value != nullptr ? make_address(a->value, m) : -1;
  // An illegal address leaves an error and no write record; op goes along so that the report can
  // show the address bits and the place.
  if (address < 0) error_cat(kErrAddress, m, 0, op);
  else write_cat(m, static_cast<std::uint32_t>(address), op->ops[2].operation, 0);
  return 1;
}

int vorn_generate(OPERATION* op) {
  if (FACILITY* t = op->ops[1].facility) write_cat(t, 0, op, kWriteGenerate);
  return 1;
}

int vorn_terminate(OPERATION* op) {
  FACILITY* task = nullptr;
  // A named task is looked for in operand 0, then, for this one code, in operand 1. Failing both,
  // the operation ends the tasks of the current stage that are running, and does nothing when
  // there is no current stage.
  if (op->nops > 0 && op->ops[0].facility != nullptr && model::code_is_task(op->ops[0].facility->type))
    task = op->ops[0].facility;
  else if (op->code == 0xD241 && op->nops > 1 && op->ops[1].facility != nullptr)
    task = op->ops[1].facility;
  if (task != nullptr) {
    write_cat(task, 0, op, kWriteTerminate);
    return 1;
  }
  if (Sim.stage == nullptr) return 1;
  for (FACILITY* m = Sim.stage->members; m != nullptr; m = m->next)
    if (model::code_is_task(m->type) && m->value == model::VALUE_one) write_cat(m, 0, op, kWriteTerminate);
  return 1;
}

int vorn_transfer(OPERATION* op) {
  if (FACILITY* s = op->ops[0].facility) write_cat(s, 0, op, 0);
  return 1;
}

// The same as a transfer, because stage_target replaces a segment operand by the state that
// segment recorded.
int vorn_return(OPERATION* op) { return vorn_transfer(op); }

int vorn_call(OPERATION* op) {
  FACILITY* segment = op->nops > 2 ? op->ops[2].facility : nullptr;
  // The operand is filled in at the first call and stays filled, so later runs of this operation
  // use the same entry state. default_state goes before init_state.
  if (op->ops[1].facility == nullptr && segment != nullptr)
    op->ops[1].facility = segment->default_state != nullptr ? segment->default_state : segment->init_state;
  // Two writes from one operation: the stage moves to the state in operand 1, and the segment
  // records operand 3 as the state to return to.
  if (FACILITY* s = op->ops[0].facility) write_cat(s, 0, op, 0);
  if (segment != nullptr) write_cat(segment, 0, op, 0);
  return 1;
}

// Ends a step for an instance and its submodules, newest event first. With commit false the values
// stay as they were, but the catalogue, the errors and the step flags are still cleared.
void proc_event(FACILITY* instance, bool commit) {
  SimRecord& rec = sim_record(instance);
  constexpr long kAhead = 4;
  for (auto it = rec.events.rbegin(); it != rec.events.rend(); ++it) {
    // The facilities of a step lie all over the design: fetch the coming ones early.
    if (rec.events.rend() - it > kAhead) {
      // The record four places ahead is fetched now, so that two rounds later its sim pointer can
      // be read cheaply to fetch what it points to. The distance test keeps both indexes inside
      // the list.
      prefetch_record(it[kAhead]);
      __builtin_prefetch(it[kAhead / 2]->sim);
    }
    FACILITY* f = *it;
    if (commit && !(f->flags & kFHeld)) apply_write(f);
    SimRecord& fr = sim_record(f);
    fr.writes.clear();
    fr.parked.clear();
    // Setting the count to 0 empties the address list while its records stay allocated for the
    // next step.
    fr.naddresses = 0;
    fr.in_events = false;
    // Flags are cleared after apply_write, which reads kFTerminate and kFGenerate. A stage loses
    // kFConflict alone, as its low four bits count running tasks and have to last from step to
    // step.
    if (is_instr(f->type)) f->flags &= static_cast<std::uint16_t>(kNotStepBits | kFConflict);
    else if (f->type == model::kCodeStage) f->flags &= static_cast<std::uint16_t>(~kFConflict);
    else f->flags &= kNotStepBits;
  }
  rec.events.clear();
  rec.errors.clear();
  for (model::RecordNode* n = instance->invocables; n != nullptr; n = n->next)
    if (n->record->type == model::kCodeSubmodule && n->record->instance != nullptr)
      proc_event(n->record->instance, commit);
}

const FACILITY* pending_state(const FACILITY* f) {
  if (f->type == model::kCodeState) return f;
  const SimRecord* rec = f->sim;
  // The same tests as at the commit: without a write, with a rejected front record or under a hold
  // the facility will keep its present state, so that one is returned.
  if (rec == nullptr || rec->writes.empty() || (rec->writes.front().status & kRejected) || (f->flags & kFHeld))
    return f->state;
  return f->type == model::kCodeStage ? stage_target(rec->writes.front().source)
                                      : return_state(rec->writes.front().source);
}

const VALUE* pending_value(const FACILITY* f, VALUE& scratch) {
  // Null means that the commit would store nothing, and the caller should then use the present
  // value. The result may lie in scratch.
  const SimRecord* rec = f->sim;
  if (rec == nullptr || rec->writes.empty() || (rec->writes.front().status & kRejected) || (f->flags & kFHeld))
    return nullptr;
  return at_width(source_value(rec->writes.front()), f->width, scratch);
}

const VALUE* pending_word(const FACILITY* m, std::uint32_t address, VALUE& scratch) {
  const SimRecord* rec = m->sim;
  if (rec == nullptr || (m->flags & kFHeld)) return nullptr;
  for (std::size_t i = 0; i < rec->naddresses; ++i) {
    const AddressRecord& a = rec->addresses[i];
    // Addresses are unique among the used records, so a match with a rejected front write cannot
    // be followed by a better one, and the search ends in null.
    if (a.address != address || a.writes.empty() || (a.writes.front().status & kRejected)) continue;
    return at_width(source_value(a.writes.front()), m->width, scratch);
  }
  return nullptr;
}

bool write_pending(const FACILITY* f) {
  const SimRecord* rec = f->sim;
  // Rejected writes count too: this tells whether something was aimed at the facility, not whether
  // the commit will change it.
  return rec != nullptr && (!rec->writes.empty() || rec->naddresses > 0);
}

bool address_pending(const FACILITY* m, const VALUE* pattern) {
  const SimRecord* rec = m->sim;
  if (rec == nullptr) return false;
  for (std::size_t i = 0; i < rec->naddresses; ++i) {
    VALUE a;
    // Turned into a VALUE so that value_match can test it against the pattern; a plain number
    // comparison would not do for a pattern.
    model::value_make(rec->addresses[i].address, &a);
    if (model::value_match(pattern, &a)) return true;
  }
  return false;
}

// Gives the highest status of the instance and its submodules. The error lists stay filled, and
// proc_event empties them, so the report must come first. Errors are taken newest first.
int error_report(FACILITY* instance) {
  int status = 0;
  SimRecord& rec = sim_record(instance);
  for (auto it = rec.errors.rbegin(); it != rec.errors.rend(); ++it) status = std::max(status, report_one(*it));
  for (model::RecordNode* n = instance->invocables; n != nullptr; n = n->next)
    if (n->record->type == model::kCodeSubmodule && n->record->instance != nullptr)
      status = std::max(status, error_report(n->record->instance));
  return status;
}

}  // namespace velquor::kernel
