// Operation evaluation on demand, the waits on terminals whose writers are undecided, the
// invocation of instruction terminals and the loop analysis of designs whose terminals feed
// each other without a register between them.
#include <algorithm>
#include <cstdio>

#include "runtime/messages.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/model/memory.h"
#include "sim/model/selectors.h"
#include "sim/model/value_ops.h"
#include "sim/model/value_print.h"

namespace velquor::model {

// The operations waiting for one terminal, newest first.
struct Waiter {
  Waiter* next;
  OPERATION* op;
  FACILITY* stage;
};

// One record per awaited terminal, reachable both from the list at PSEUDO_root and from the
// terminal's own sim->wait. Both links must be dropped together, since trap_in and trap_out rely
// on the second.
struct WaitRecord {
  WaitRecord* next;
  WaitRecord* prev;
  FACILITY* terminal;
  Waiter* waiters;
};

// A clause to be evaluated again by sim_dryrun. A clause has at most one record, found through its
// sim->dry pointer.
struct DryRecord {
  DryRecord* next;
  DryRecord* prev;
  FACILITY* clause;
  int mode;
};

}  // namespace velquor::model

namespace velquor::kernel {

using model::DryRecord;
using model::WaitRecord;
using model::Waiter;

namespace {

// Free lists: the records of one refresh are reused by the next.
template <typename T>
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    for (T* p : free_) delete p;
  }
  T* get() {
    if (free_.empty()) return new T();
    T* p = free_.back();
    free_.pop_back();
    return p;
  }
  void put(T* p) { free_.push_back(p); }

 private:
  std::vector<T*> free_;
};

Pool<WaitRecord> Wait_pool;
Pool<Waiter> Waiter_pool;
Pool<DryRecord> Dry_pool;

WaitRecord* PSEUDO_root = nullptr;
// Next record of the walk in progress. It is a global so that unlink_wait can move it on when
// running a waiter removes that very record; Dry_scan does the same for the dry-run list.
WaitRecord* Wait_scan = nullptr;
DryRecord* DRYRUN_root = nullptr;
DryRecord* Dry_scan = nullptr;

using model::op_invocation_family;
using model::op_task_generating;
// Counts the leading operands that are facilities; operands from that index on are operations. The
// cap at nops keeps a record with few operands from being read past its end.
inline int facility_operands(const OPERATION* op) {
  const int f = model::op_facilities(op->code);
  return f < op->nops ? f : op->nops;
}

const model::ArgArray* invoked_args(const OPERATION* op) {
  if (!op_invocation_family(op->code) && !op_task_generating(op->code)) return nullptr;
  const FACILITY* invoked = op->nops > 1 ? op->ops[1].facility : nullptr;
  return invoked != nullptr ? invoked->args : nullptr;
}

// Here k counts from the first operation operand, not from ops[0]. An operand with no matching
// argument gives null, and callers then skip the write.
FACILITY* argument_at(const OPERATION* op, int k) {
  const model::ArgArray* a = invoked_args(op);
  if (a == nullptr || k < 0 || static_cast<std::uint32_t>(k) >= a->count) return nullptr;
  return a->args[k];
}

// The operation's own result record (constants keep theirs untouched).
void set_op_value(OPERATION* op, const VALUE* v) {
  if (v == nullptr) v = model::VALUE_unknown;
  op->value = model::value_cpy(v, op->value);
}

// ---- operators the value library leaves to the kernel

VALUE* op_not_logical(const VALUE* a, VALUE* d) {
  VALUE t(1);
  return model::vorn_com(model::func_ror(a, &t), d);
}
VALUE* op_twos(const VALUE* a, VALUE* d) {
  VALUE zero(a->width);
  model::value_set_zero(&zero);
  return model::func_sub(&zero, a, d);
}
VALUE* op_msb(const VALUE* a, VALUE* d) { return model::vorn_pickup(a, a->width - 1, a->width - 1, d); }
VALUE* op_rnor(const VALUE* a, VALUE* d) {
  VALUE t(1);
  return model::vorn_com(model::func_ror(a, &t), d);
}
VALUE* op_rnand(const VALUE* a, VALUE* d) {
  VALUE t(1);
  return model::vorn_com(model::func_rand(a, &t), d);
}
VALUE* op_nand(const VALUE* a, const VALUE* b, VALUE* d) {
  VALUE t;
  return model::vorn_com(model::vorn_and(a, b, &t), d);
}
VALUE* op_nor(const VALUE* a, const VALUE* b, VALUE* d) {
  VALUE t;
  return model::vorn_com(model::vorn_or(a, b, &t), d);
}
// Reduces both sides to one bit before applying F, so operands of different widths can be
// combined; with Negate the one-bit result is complemented.
template <model::AssocOp F, bool Negate>
VALUE* op_logical(const VALUE* a, const VALUE* b, VALUE* d) {
  VALUE x(1), y(1);
  model::func_ror(a, &x);
  model::func_ror(b, &y);
  if (!Negate) return F(&x, &y, d);
  VALUE t(1);
  return model::vorn_com(F(&x, &y, &t), d);
}

// Codes listed here need an operator of the kernel's own; the rest index the library table by
// their low five bits. 0xD102 gives entry 2, while 0xD10C gives 12, past the last usable index 11,
// and falls back to entry 0.
model::MonaryOp monary_of(std::uint16_t c) {
  switch (c) {
    case 0xD101: return op_not_logical;
    case 0xD103: return op_twos;
    case 0xD109: return op_msb;
    case 0xD10A: return op_rnor;
    case 0xD10B: return op_rnand;
    default: return model::funcs_monary[(c & 31) < 12 ? (c & 31) : 0];
  }
}

model::AssocOp assoc_of(std::uint16_t c) {
  switch (c) {
    case 0xD205: return model::func_sub;
    case 0xD20D: return model::func_ne;
    case 0xD20E: return op_nand;
    case 0xD20F: return op_nor;
    case 0xD210: return model::func_gt;
    case 0xD211: return model::func_ge;
    case 0xD212: return model::func_lt;
    case 0xD213: return model::func_le;
    case 0xD214: return op_logical<model::vorn_and, false>;
    case 0xD215: return op_logical<model::vorn_or, false>;
    case 0xD216: return op_logical<model::vorn_xor, false>;
    case 0xD217: return op_logical<model::vorn_and, true>;
    case 0xD218: return op_logical<model::vorn_or, true>;
    default: return model::funcs_assoc[(c & 31) < 27 ? (c & 31) : 0];
  }
}

// The contents of a rom or ram as the candidate walk of a memory read sees them.
class FacilityMemory final : public model::MemoryReader {
 public:
  explicit FacilityMemory(const FACILITY* m) : m_(m), cursor_(m->memory) {}
  int width() const override { return m_->width; }
  std::uint32_t length() const override { return m_->length; }
  void restart() override { cursor_ = m_->memory; }
  // Turns the next address from mem_read_skip into the last address covered by this read: for
  // address 4 and next 9 it returns 8, and it returns the address itself when next is not larger.
  // The cursor is kept between calls until restart sets it back.
  std::uint32_t read(std::uint32_t address, std::uint32_t* words) override {
    VALUE w(m_->width);
    const std::uint32_t next = model::mem_read_skip(&cursor_, address, &w);
    std::copy(w.words(), w.words() + w.nwords(), words);
    return next > address ? next - 1 : address;
  }

 private:
  const FACILITY* m_;
  model::MemSegment* cursor_;
};

// A missing operand or one without a value yet reads as unknown, so operators are not handed a
// null pointer.
const VALUE* operand_value(const OPERATION* op, int i) {
  const OPERATION* sub = op->ops[i].operation;
  return sub != nullptr && sub->value != nullptr ? sub->value : model::VALUE_unknown;
}


// Looks at bit 0 of both planes: 0x00000001 is true, 0x00000000 false, 0x00010001 pseudo and
// 0x00010000 unknown. A null value counts as true.
Mode mode_of_bit(const VALUE* v) {
  if (v == nullptr) return kTrue;
  const std::uint32_t w = v->words()[0];
  const bool x = (w >> 16) & 1, d = w & 1;
  if (!x) return d ? kTrue : kFalse;
  return d ? kPseudo : kUnknown;
}

void trace_line(const char* text) {
  if (sim_trace()) std::fputs(text, stdout);
}

const char* owner_name(const OPERATION* op) { return vorn_name(op->owner); }

// Takes the record out of the list only. The caller still has to clear the terminal's wait pointer
// and return the record to the pool.
void unlink_wait(WaitRecord* w) {
  if (Wait_scan == w) Wait_scan = w->next;
  if (w->prev != nullptr) w->prev->next = w->next; else PSEUDO_root = w->next;
  if (w->next != nullptr) w->next->prev = w->prev;
}

// Starts the behaviour of an instruction terminal (or of the terminals a link record joins).
void start_instr(FACILITY* i, int mode) {
  if (i->name != nullptr || i->link_terms[0] == nullptr) {
    sim_stmnt_list(behaviour_of(i), mode);
    return;
  }
  for (FACILITY* t : i->link_terms)
    if (t != nullptr) sim_stmnt_list(behaviour_of(t), mode);
}

bool has_behaviour(FACILITY* i) {
  if (i->name != nullptr || i->link_terms[0] == nullptr) return behaviour_of(i) != nullptr;
  for (FACILITY* t : i->link_terms)
    if (t != nullptr && behaviour_of(t) != nullptr) return true;
  return false;
}

}  // namespace

Mode condition_of(const VALUE* v) { return mode_of_bit(v); }

// Applies the operator to operand values already in place, without evaluating operands. The kernel
// reads VORN_func_status afterwards, where 2 stands for a pseudo result.
VALUE* compute(OPERATION* op, VALUE* destination) {
  const std::uint16_t c = op->code;
  if (c == 0xD225) {
    FacilityMemory m(op->ops[0].facility);
    return model::read_mem(m, operand_value(op, 1), destination);
  }
  if (c == 0xD31A) {
    return model::vorn_substr(operand_value(op, 2), operand_value(op, 0), operand_value(op, 1),
                              destination);
  }
  if (op->nops == 1) {
    if (model::MonaryOp f = monary_of(c)) return f(operand_value(op, 0), destination);
  } else if (op->nops == 2) {
    if (model::AssocOp f = assoc_of(c)) return f(operand_value(op, 0), operand_value(op, 1), destination);
  }
  // An operation without an operator of its own gives an unknown bit.
  model::VORN_func_status = 1;
  return model::value_cpy(model::VALUE_unknown, destination);
}

// Evaluates an operation depth first and then carries out its effect. Operands answer known, known
// but pseudo, or waiting; the last two are counted in unsolved and wait. An operation that needs a
// waiting operand is marked kOSuspended, and eval_on_event finishes it when the awaited terminal
// gets its value.
int eval_on_request(OPERATION* op, int mode) {
  if (op == nullptr) return kKnown;
  const std::uint16_t c = op->code;
  if (c == model::kOpConstant) return kKnown;
  // The shortcut is skipped while tracing, since it would leave out the trace lines printed below.
  if (c == 0xD222 && mode == kTrue && !sim_trace() && flat_assign(op)) return kKnown;
  if (sim_trace())
    std::printf("\t\teval_on_request %s (%s) \n", owner_name(op), model::print_type(c));
  const bool invocation = op_invocation_family(c);
  // Under an unknown or pseudo condition the invocation itself does not happen and its arguments
  // are not evaluated. The mask ignores the second hex digit, so 0xD144 and 0xD244 both count as
  // 0xD044, the form that reads a terminal back.
  if ((mode == kUnknown || mode == kPseudo) && invocation) {
    op->flags &= static_cast<std::uint16_t>(~(kOSuspended | kOPseudo));
    if ((c & 0xF0FF) == 0xD044 && op->ops[0].facility != nullptr) return read_terminal(op);
    return kKnown;
  }
  const int nf = facility_operands(op);
  // A reset looks for invocations below this operation by following operands flagged kOInvokes. An
  // invocation it reaches is then evaluated as under a true condition, arguments included.
  if (mode == kReset) {
    if (!invocation) {
      for (int i = nf; i < op->nops; ++i) {
        OPERATION* sub = op->ops[i].operation;
        if (sub != nullptr && (sub->flags & kOInvokes)) eval_on_request(sub, kReset);
      }
      return kKnown;
    }
    mode = kTrue;
  }
  if (mode == kTrue) op->flags &= static_cast<std::uint16_t>(~(kOSuspended | kOPseudo));

  // The operands lie apart from the operation: their fetches overlap the work on the first.
  for (int i = 0; i < nf; ++i) __builtin_prefetch(op->ops[i].facility);
  for (int i = nf; i < op->nops; ++i) __builtin_prefetch(op->ops[i].operation);
  // Starts at the number of operation operands and drops for each one that answers, so what
  // remains is the number still waiting: three operands with one undecided terminal leave 1.
  int wait = op->nops - nf;
  int unsolved = 0;
  int last = kKnown;
  for (int i = nf; i < op->nops; ++i) {
    OPERATION* sub = op->ops[i].operation;
    if (sub == nullptr) {
      --wait;
      continue;
    }
    const int r = eval_on_request(sub, mode);
    last = r;
    if (r == kKnownPseudo) {
      // The mark lets eval_on_event lower unsolved exactly once when the final value replaces the
      // pseudo one.
      sub->flags |= kOPseudo;
      ++unsolved;
      --wait;
    } else if (r != kWaiting) {
      --wait;
    }
    if (sim_trace()) {
      std::printf("\t\t\t(argument)%s unsolved = %d wait = %d argc = %d\n",
                  sub->value != nullptr ? model::print_bits_hex(sub->value).c_str() : "",
                  unsolved, wait, op->nops - nf);
    }
    if (r == kWaiting) continue;
    if (FACILITY* arg = argument_at(op, i - nf)) {
      if (invocation) {
        write_terminal(arg, sub, r);
      } else if (sub->value != nullptr && !model::value_has_pseudo(sub->value) &&
                 !(arg->flags & kFHeld)) {
        write_cat(arg, 0, sub, 0);
      }
    }
  }
  op->wait = static_cast<std::int16_t>(wait);
  op->unsolved = static_cast<std::uint16_t>(unsolved);

  // The terminal is invoked even with arguments still waiting; eval_on_event writes those one by
  // one as they arrive.
  if (invocation) {
    // A record may name no invoker or no terminal to read back: nothing to invoke or read.
    if (op->ops[1].facility != nullptr) invoke(op->ops[1].facility, kTrue, 0);
    if ((c & 0xF0FF) == 0xD044) return op->ops[0].facility != nullptr ? read_terminal(op) : kKnown;
    if ((c & 0xF0FF) == 0xD047) return vorn_terminate(op);
    return kKnown;
  }
  if (op_task_generating(c)) {
    vorn_generate(op);
    // This mask also ignores two low bits, so 0xD041, 0xD043, 0xD045 and 0xD047 match, whatever
    // their second hex digit.
    if ((c & 0xF0F9) == 0xD041) {
      vorn_terminate(op);
      return kKnown;
    }
    if (wait > 0) {
      op->flags |= kOSuspended;
      return kWaiting;
    }
    return kKnown;
  }
  if ((c & 0xF0F9) == 0xD041) {
    vorn_terminate(op);
    return kKnown;
  }
  switch (c & 0xF0FF) {
    case 0xD048: vorn_transfer(op); return kKnown;
    case 0xD049: vorn_return(op); return kKnown;
    case 0xD08A: vorn_call(op); return kKnown;
    default: break;
  }
  // From here on the effect needs the operand values, so it is put off while one is missing. The
  // counts stored above let eval_on_event know when the last one has come.
  if (wait > 0) {
    op->flags |= kOSuspended;
    return kWaiting;
  }
  if (nf > 0 && c != 0xD225) {
    switch (c) {
      case 0xD222:
        write_terminal(op->ops[0].facility, op->ops[1].operation, last == kKnownPseudo ? 2 : 1);
        return kKnown;
      case 0xD224:
        // A register write needs final values: with a pseudo operand it is left to eval_on_event,
        // which writes once unsolved has dropped to 0.
        if (unsolved == 0) write_register(op);
        return kKnown;
      case 0xD326:
        if (unsolved == 0) write_by_adrs(op);
        return kKnown;
      case 0xD121:
        return read_terminal(op);
      case 0xD123:
        set_op_value(op, op->ops[0].facility->value);
        return kKnown;
      default:
        return kKnown;
    }
  }
  op->value = compute(op, op->value);
  return model::VORN_func_status == 2 ? kKnownPseudo : kKnown;
}

int read_terminal(OPERATION* op) {
  FACILITY* t = model::ablt_target(op->ops[0].facility);
  if ((t->flags & (kFSettled | kFPseudo)) == kFSettled) {
    set_op_value(op, t->value);
    return kKnown;
  }
  // Nothing is pending, so waiting would bring no value. The terminal is settled here instead: an
  // instruction as not invoked or unknown, a data terminal as unknown or with its default.
  if (!(t->flags & kFSettled) && t->pending == 0) {
    if (is_instr(t->type)) {
      t->flags |= kFSettled;
      invoke(t, (t->flags & kFUnknownPending) ? kUnknown : kFalse, 1);
    } else if (t->flags & kFUnknownPending) {
      assign_unknown(t);
    } else {
      assign_default(t);
    }
    set_op_value(op, t->value);
    return kKnown;
  }
  const int r = trap_out(t, op);
  if (r == kWaiting) op->flags |= kOSuspended;
  set_op_value(op, t->value);
  return r;
}

// Makes op wait unless the terminal has its final value. A pseudo value lets op go on, yet op is
// still recorded so that it runs again with the final one. A null op leaves the terminal recorded
// as awaited without a waiter.
int trap_out(FACILITY* t, OPERATION* op) {
  // From this phase on an unsettled terminal gets a pseudo value at once, so that evaluation can
  // move past a loop.
  if (Sim.phase >= Phase::PseudoAssign && !(t->flags & kFSettled)) assign_pseudo(t);
  if ((t->flags & (kFSettled | kFPseudo)) != kFSettled) {
    if (sim_trace()) {
      std::printf("trap out on %s", vorn_name(t));
      if (op != nullptr) std::printf(" in %s\n", owner_name(op)); else std::printf(" called by ablt_set\n");
    }
    model::SimRecord& rec = sim_record(t);
    if (rec.wait == nullptr) {
      WaitRecord* w = Wait_pool.get();
      *w = WaitRecord{PSEUDO_root, nullptr, t, nullptr};
      if (PSEUDO_root != nullptr) PSEUDO_root->prev = w;
      PSEUDO_root = w;
      rec.wait = w;
    }
    t->flags |= kFAwaited;
    if (op != nullptr) {
      Waiter* n = Waiter_pool.get();
      *n = Waiter{rec.wait->waiters, op, Sim.stage};
      rec.wait->waiters = n;
    }
  }
  if (!(t->flags & kFSettled)) return kWaiting;
  return (t->flags & kFPseudo) ? kKnownPseudo : kKnown;
}

void trap_in(FACILITY* t) {
  if (sim_trace()) std::printf("trap in start on(%s)\n", vorn_name(t));
  WaitRecord* w = t->sim != nullptr ? t->sim->wait : nullptr;
  if (w == nullptr) {
    t->flags &= static_cast<std::uint16_t>(~kFAwaited);
    return;
  }
  FACILITY* saved = Sim.stage;
  if (t->flags & kFPseudo) {
    // The record stays: the waiters run again when the final value arrives. A final value
    // arriving meanwhile runs every waiter itself, so the walk stops once the record is gone.
    std::vector<Waiter> run;
    // Works on a copy because the operations run may add waiters to the list or free its nodes.
    for (Waiter* n = w->waiters; n != nullptr; n = n->next) run.push_back(*n);
    for (const Waiter& n : run) {
      if (t->sim->wait != w || !(t->flags & kFAwaited)) break;
      Sim.stage = n.stage;
      if (eval_on_event(n.op) == kCancelled && t->sim->wait == w) {
        for (Waiter** at = &w->waiters; *at != nullptr; at = &(*at)->next) {
          if ((*at)->op == n.op) {
            Waiter* dead = *at;
            *at = dead->next;
            Waiter_pool.put(dead);
            break;
          }
        }
      }
    }
  } else {
    // The record is detached and the flag cleared before the first waiter runs, so an operation
    // that comes back to this terminal does not find a half-consumed list.
    unlink_wait(w);
    t->sim->wait = nullptr;
    t->flags &= static_cast<std::uint16_t>(~kFAwaited);
    Waiter* n = w->waiters;
    Wait_pool.put(w);
    while (n != nullptr) {
      // Link, stage and operation are read before the node goes back to the pool, because the
      // operation may trap elsewhere and get the same node again.
      Waiter* next = n->next;
      Sim.stage = n->stage;
      OPERATION* op = n->op;
      Waiter_pool.put(n);
      eval_on_event(op);
      n = next;
    }
  }
  Sim.stage = saved;
}

// Carries a changed value from op up through its parents. The climb ends at an unchanged value, a
// parent with operands still waiting, an argument of an invocation or task, or the root, whose if
// clause is then evaluated again.
int eval_on_event(OPERATION* op) {
  trace_line("^^^Entered to eval_on_event\n");
  FACILITY* owner = op->owner;
  // An owner whose mode is false no longer runs; the result tells trap_in to drop the waiter.
  if (owner != nullptr && (owner->flags & kSMode) == kFalse) {
    trace_line("vvv CANCELLED\n");
    return kCancelled;
  }
  for (;;) {
    const std::uint16_t c = op->code;
    if (sim_trace())
      std::printf("^^^eval_on_event %s (%s) \n", owner_name(op), model::print_type(c));
    const bool suspended = (op->flags & kOSuspended) != 0;
    const int nf = facility_operands(op);
    if (nf > 0 && c != 0xD225) {
      if (c == 0xD121 || op_invocation_family(c)) {
        FACILITY* t = model::ablt_target(op->ops[0].facility);
        set_op_value(op, t->value);
        model::VORN_func_status = (t->flags & kFPseudo) ? 2 : 1;
      } else if (c == 0xD224) {
        if (op->unsolved == 0) write_register(op);
      } else if (c == 0xD326) {
        if (op->unsolved == 0) write_by_adrs(op);
      } else if (c == 0xD222) {
        // VORN_func_status still describes the operand handled in the previous round, which tells
        // write_terminal whether the value is pseudo.
        write_terminal(op->ops[0].facility, op->ops[1].operation,
                       model::VORN_func_status == 2 ? 2 : 1);
      }
    } else if (suspended) {
      // A suspended operation has not yet answered its parent, so its result counts as new without
      // comparing it to the old value.
      op->value = compute(op, op->value);
    } else {
      VALUE fresh;
      VALUE* nv = compute(op, &fresh);
      int status = model::VORN_func_status;
      // 0 means nothing changed and ends the climb; 1 and 2 override the status as pseudo and
      // final. Without an old value, -2 keeps the status from compute.
      const int e = op->value != nullptr ? model::value_event_check(op->value, nv) : -2;
      if (e == 0) {
        trace_line("vvv NO_EVENT\n");
        return 0;
      }
      if (e == 1) status = 2;
      if (e == 2) status = 1;
      op->value = model::value_cpy(nv, op->value);
      model::VORN_func_status = status;
    }
    OPERATION* parent = op->parent;
    if (parent == nullptr) break;
    const bool pseudo_now = model::VORN_func_status == 2;
    // Keeps the parent's counts in step. With wait 1 and unsolved 0, a first pseudo answer gives
    // wait 0 and unsolved 1; the final value later brings unsolved to 0, which lets a register
    // write go through.
    if (suspended) {
      op->flags &= static_cast<std::uint16_t>(~kOSuspended);
      if (pseudo_now) ++parent->unsolved;
      --parent->wait;
    } else if (!pseudo_now && (op->flags & kOPseudo)) {
      if (parent->unsolved > 0) --parent->unsolved;
    } else if (pseudo_now && !(op->flags & kOPseudo)) {
      ++parent->unsolved;
    }
    if (pseudo_now) op->flags |= kOPseudo; else op->flags &= static_cast<std::uint16_t>(~kOPseudo);
    const std::uint16_t pc = parent->code;
    if (parent->wait != 0 && !op_invocation_family(pc) && !op_task_generating(pc)) {
      trace_line("vvv ANOTHER SUSPEND\n");
      return 0;
    }
    if (op_invocation_family(pc) || op_task_generating(pc)) {
      const int pnf = facility_operands(parent);
      int k = -1;
      for (int i = pnf; i < parent->nops; ++i)
        if (parent->ops[i].operation == op) k = i - pnf;
      FACILITY* arg = argument_at(parent, k);
      if (op_invocation_family(pc)) {
        if (arg == nullptr) {
          trace_line("vvv NO ARG\n");
          return 0;
        }
        if (sim_trace()) {
          if (pseudo_now) std::printf("vvv WRITE TO THE ARGUMENT %d incompletely \n", k);
          else std::printf("vvv WRITE TO THE ARGUMENT completely %d\n", k);
        }
        write_terminal(arg, op, pseudo_now ? 2 : 1);
        return 0;
      }
      if (pseudo_now) {
        trace_line("vvv WRITE TO THE TASK ARGUMENT incompletely\n");
        return 0;
      }
      if (arg == nullptr) {
        trace_line("vvv NO TASK ARGUMENT\n");
        return 0;
      }
      if (sim_trace()) std::printf("vvv WRITE TO THE TASK ARGUMENT completely %d\n", k);
      if (!(arg->flags & kFHeld)) write_cat(arg, 0, op, 0);
      return 0;
    }
    op = parent;
  }
  owner = op->owner;
  if (owner != nullptr && is_if_clause(owner->type)) {
    trace_line("vvv EVENT_ON_CLAUSE\n");
    owner->flags = static_cast<std::uint16_t>((owner->flags & ~kSCond) | (mode_of_bit(op->value) << 2));
    event_on_clause(owner);
  } else {
    trace_line("vvv EVENT_ON_OPERATION\n");
  }
  return 0;
}

// Settles an instruction terminal in the given mode and, where that mode calls for it, starts its
// behaviour. The value pointer is aimed at shared constants, so such a terminal's value must not
// be changed in place.
int invoke(FACILITY* i, int mode, int no_invoker) {
  i = model::ablt_target(i);
  switch (mode) {
    case kTrue:
      if (sim_trace()) std::printf("invoking %s\n", vorn_name(i));
      // A second invoker finds the value final and does not start the behaviour again.
      if ((i->flags & (kFSettled | kFPseudo)) == kFSettled) return 0;
      i->pending = 0;
      i->value = model::VALUE_one;
      i->flags = static_cast<std::uint16_t>((i->flags & ~kFPseudo) | kFSettled | kFWritten);
      start_instr(i, kTrue);
      break;
    case kFalse:
      i->value = model::VALUE_zero;
      i->flags = static_cast<std::uint16_t>((i->flags & ~kFPseudo) | kFSettled);
      if (!no_invoker) {
        if ((i->flags & 0x0030) != 0x0010) {
          model::ablt_dec(i->writes, 0);
        } else {
          start_instr(i, kReset);
          start_instr(i, kFalse);
        }
      }
      break;
    case kUnknown:
      i->value = model::VALUE_unknown;
      i->flags = static_cast<std::uint16_t>((i->flags & ~kFPseudo) | kFSettled);
      start_instr(i, kUnknown);
      if (has_behaviour(i)) error_cat(kErrCondition, i);
      break;
    default:
      // The behaviour is not started here; sim_dryrun does that for instructions still awaited.
      i->value = model::VALUE_pseudo;
      i->flags |= kFSettled | kFPseudo;
      break;
  }
  if (i->flags & kFAwaited) trap_in(i);
  event_cat(i);
  return -1;
}

int assign_pseudo(FACILITY* t) {
  // Instructions go through invoke because writing pseudo bits in place would alter the shared
  // constant.
  if (is_instr(t->type)) return invoke(t, kPseudo, 0);
  if (t->value != nullptr) model::value_set_pseudo(t->value);
  t->flags |= kFSettled | kFPseudo;
  event_cat(t);
  if (t->flags & kFAwaited) trap_in(t);
  return 0;
}

int assign_pseudo_unknown(FACILITY* t) {
  t->pending = 0;
  event_cat(t);
  if (is_instr(t->type)) return invoke(t, kUnknown, 0);
  if (t->value != nullptr) {
    std::uint32_t* w = t->value->words();
    for (int k = 0; k < t->value->nwords(); ++k) {
      // Clears data bits wherever the unknown bit is set, turning pseudo into unknown and leaving
      // known bits alone: 0x00030005 becomes 0x00030004, where bit 0 was pseudo, bit 1 was already
      // unknown and bit 2 stays a known 1.
      const std::uint32_t x = w[k] >> 16;
      w[k] &= (~x & 0xFFFFu) | 0xFFFF0000u;
    }
  }
  t->flags = static_cast<std::uint16_t>((t->flags & ~kFPseudo) | kFSettled);
  if (t->flags & kFAwaited) trap_in(t);
  return 0;
}

void dryrun_cat(FACILITY* clause, int mode) {
  model::SimRecord& rec = sim_record(clause);
  if (rec.dry != nullptr) return;
  DryRecord* d = Dry_pool.get();
  *d = DryRecord{DRYRUN_root, nullptr, clause, mode};
  if (DRYRUN_root != nullptr) DRYRUN_root->prev = d;
  DRYRUN_root = d;
  rec.dry = d;
}

void dryrun_uncat(FACILITY* clause) {
  if (clause->sim == nullptr || clause->sim->dry == nullptr) return;
  DryRecord* d = clause->sim->dry;
  if (Dry_scan == d) Dry_scan = d->next;
  if (d->prev != nullptr) d->prev->next = d->next; else DRYRUN_root = d->next;
  if (d->next != nullptr) d->next->prev = d->prev;
  clause->sim->dry = nullptr;
  Dry_pool.put(d);
}

bool sim_awaiting() { return PSEUDO_root != nullptr; }

// Drops both lists without running a waiter; the terminals keep the values they have.
void sim_waits_clear() {
  while (PSEUDO_root != nullptr) {
    WaitRecord* w = PSEUDO_root;
    unlink_wait(w);
    w->terminal->sim->wait = nullptr;
    w->terminal->flags &= static_cast<std::uint16_t>(~kFAwaited);
    for (Waiter* n = w->waiters; n != nullptr;) {
      Waiter* next = n->next;
      Waiter_pool.put(n);
      n = next;
    }
    Wait_pool.put(w);
  }
  while (DRYRUN_root != nullptr) dryrun_uncat(DRYRUN_root->clause);
}

namespace {

// The kernel's own messages of the loop analysis.
void loop_started();
void loop_failed();

// The awaited terminals in list order, for a program that reports the analysis itself.
std::vector<FACILITY*> awaited_terminals() {
  std::vector<FACILITY*> list;
  for (WaitRecord* w = PSEUDO_root; w != nullptr; w = w->next) list.push_back(w->terminal);
  return list;
}

}  // namespace

// First step of the loop analysis: awaited terminals without a value get a pseudo one, which lets
// waiting operations run and perhaps decide the rest. If terminals are still awaited afterwards,
// the dry run follows.
void sim_pseudo() {
  if (sim_host().loop_report != nullptr) sim_host().loop_report(false, awaited_terminals());
  else loop_started();
  for (WaitRecord* w = PSEUDO_root; w != nullptr; w = Wait_scan) {
    Wait_scan = w->next;
    if (!(w->terminal->flags & kFSettled)) assign_pseudo(w->terminal);
  }
  Wait_scan = nullptr;
  if (sim_awaiting()) sim_dryrun();
}

namespace {

void loop_started() {
  runtime::error_print("F11", 1, "Loop analysis of following terminals is started.\n");
  for (WaitRecord* w = PSEUDO_root; w != nullptr; w = w->next) {
    runtime::error_print_cont(is_instr(w->terminal->type) ? "\t(INSTRUCT TERMINAL) %s\n"
                                                          : "\t(DATA     TERMINAL) %s\n",
                              vorn_name2(w->terminal));
  }
}

}  // namespace

// Tries to find final values by running with pseudo ones: instructions still awaited start their
// behaviour in pseudo mode, then the recorded clauses are evaluated again. Clauses recorded during
// that second walk go to the head of the list and are not visited by it.
void sim_dryrun() {
  Sim.phase = Phase::DryRun;
  for (WaitRecord* w = PSEUDO_root; w != nullptr; w = Wait_scan) {
    Wait_scan = w->next;
    FACILITY* t = w->terminal;
    if (is_instr(t->type)) {
      t->flags |= 0x0030;
      start_instr(t, kPseudo);
    }
  }
  Wait_scan = nullptr;
  for (DryRecord* d = DRYRUN_root; d != nullptr; d = Dry_scan) {
    Dry_scan = d->next;
    event_on_clause(d->clause);
  }
  Dry_scan = nullptr;
}

// Last step, for loops that stayed undecided: terminals still awaited become unknown and their
// waiters run with that.
void sim_recovery() {
  // The report comes first so that it shows the values before they are overwritten.
  if (sim_host().loop_report != nullptr) sim_host().loop_report(true, awaited_terminals());
  else loop_failed();
  for (WaitRecord* w = PSEUDO_root; w != nullptr; w = Wait_scan) {
    Wait_scan = w->next;
    assign_pseudo_unknown(w->terminal);
  }
  Wait_scan = nullptr;
  // Whatever still waits has no writer that can ever decide: it stays unknown.
  while (PSEUDO_root != nullptr) {
    FACILITY* t = PSEUDO_root->terminal;
    // With the pseudo flag set, trap_in would keep the record and this loop would not end;
    // clearing it makes trap_in remove the record.
    t->flags &= static_cast<std::uint16_t>(~kFPseudo);
    trap_in(t);
  }
}

namespace {

void loop_failed() {
  runtime::error_print("F12", 200,
                       "Values of following terminals cannot be determined because of loops.\n");
  for (WaitRecord* w = PSEUDO_root; w != nullptr; w = w->next) {
    FACILITY* t = w->terminal;
    const std::string bits =
        t->value != nullptr ? model::print_bits_binary(t->value) : std::string();
    runtime::error_print_cont(is_instr(t->type) ? "\t(INSTRUCT TERMINAL) %s = %s \n"
                                                : "\t(DATA TERMINAL) %s = %s \n",
                              vorn_name2(t), bits.c_str());
  }
}

}  // namespace

}  // namespace velquor::kernel
