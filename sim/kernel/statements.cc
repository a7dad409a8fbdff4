// Activation and withdrawal of statement trees, and the clause decisions of alt- and
// any-statements. Every activation or withdrawal ends in the activation counts, so that
// readers of a terminal learn when no writer is left undecided.
#include <cstdio>

#include "sim/kernel/sim_kernel.h"

namespace velquor::kernel {

namespace {

// The mode passed to a clause body: T[mode][condition].
constexpr int kCombine[4][4] = {
    {kFalse, kFalse, kFalse, kFalse},
    {kFalse, kTrue, kUnknown, kPseudo},
    {kFalse, kUnknown, kUnknown, kPseudo},
    {kFalse, kPseudo, kPseudo, kPseudo},
};

// The mode sits in the lowest bits of flags, so a mode can be or-ed in without a shift. The
// condition lies two bits higher, which is why cond_bits shifts right by 2 and set_condition
// shifts left by 2.
inline int mode_bits(const FACILITY* s) { return s->flags & kSMode; }
inline int cond_bits(const FACILITY* s) { return (s->flags & kSCond) >> 2; }
inline bool visited(const FACILITY* s) { return (s->flags & kSVisited) != 0; }
inline bool selection(std::uint16_t c) { return c == model::kCodeAlt || c == model::kCodeAny; }

// Clauses need the extra walk because their bodies hang off clause_body and are not reached
// through the sibling list. The walk goes one level down; deeper statements are cleared when their
// own parent starts.
void clear_state(FACILITY* s) {
  s->flags &= static_cast<std::uint16_t>(~kFStepBits);
  // A clause body keeps no state of an earlier refresh either.
  if (model::code_is_clause(s->type))
    for (FACILITY* b = clause_body(s); b != nullptr; b = b->next)
      b->flags &= static_cast<std::uint16_t>(~kFStepBits);
}

// kFormats has entries for kFalse, kTrue and kUnknown alone, so the caller must keep any other
// mode out, as the test in sim_stmnt does.
void trace_statement(const FACILITY* s, int mode) {
  static const char* const kFormats[3] = {"(trace) %-20s (FALSE)   %s\n",
                                          "(trace) %-20s (TRUE)    %s\n",
                                          "(trace) %-20s (UNKNOWN) %s\n"};
  std::fprintf(sim_speak(), kFormats[mode], model::print_type(s->type), vorn_name(s));
}

// Takes s out of the running and lowers the write counts it still holds. A clause that was visited
// is left alone, so its counts are not lowered twice. One that was already decided gives up its
// own writes but not its body's.
int withdraw(FACILITY* s) {
  const std::uint16_t c = s->type;
  if (model::code_is_clause(c)) {
    if (visited(s)) return 0;
    s->flags |= kSVisited;
    if (!(s->flags & kSDecided)) {
      s->flags |= kSDecided;
      sim_stmnt_list(clause_body(s), kFalse);
    }
    model::ablt_dec(s->own_writes, 0);
    return 0;
  }
  if (is_compound(c)) {
    // Without a dry run, or with one whose two marks are both intact, nothing below has been
    // withdrawn yet, so the count of the whole subtree goes in one step. Once do_clause has
    // cleared kSDry2 here, some inner clause has given up its share already, and the children must
    // be withdrawn one by one.
    if (mode_bits(s) != kPseudo || (s->flags & (kSDry1 | kSDry2)) == (kSDry1 | kSDry2)) {
      model::ablt_dec(s->writes, 0);
      return 0;
    }
    for (FACILITY* ch = children_of(s); ch != nullptr && !visited(ch); ch = ch->next)
      sim_stmnt(ch, kFalse);
    FACILITY* e = else_of(s);
    if (e != nullptr && !visited(e)) do_clause(e, kFalse);
    return 0;
  }
  model::ablt_dec(s->own_writes, 0);
  return 0;
}

// Undoes a dry-run start. A statement in another mode is left untouched, so a real activation
// survives a reset sent over the whole list.
void reset(FACILITY* s) {
  if (mode_bits(s) != kPseudo) return;
  s->flags &= static_cast<std::uint16_t>(~(kSMode | kSCond));
  // The descent is worth making only where the dry run entered the body and no decision has been
  // taken since.
  if ((s->flags & (kSDry1 | kSDecided)) != kSDry1) return;
  for (FACILITY* ch = children_of(s); ch != nullptr && !visited(ch); ch = ch->next)
    sim_stmnt(ch, kReset);
  if (selection(s->type)) {
    if (FACILITY* e = else_of(s)) sim_stmnt(e, kReset);
  } else if (model::code_is_clause(s->type)) {
    sim_stmnt_list(clause_body(s), kReset);
  }
}

// sim_stmnt, with the commonest case of a running design (a simple statement started for
// real) done without its other cases.
inline void run_statement(FACILITY* s, int m) {
  // Must leave the same flags and make the same evaluation as the matching path in sim_stmnt. A
  // statement left in pseudo mode by the dry run is excluded because there the other flags have to
  // be kept, and tracing is excluded because this path prints nothing.
  if (m == kTrue && s->type == model::kCodeSimple && mode_bits(s) != kPseudo && !sim_trace()) {
    s->flags = static_cast<std::uint16_t>((s->flags & ~kFStepBits) | kTrue | kSVisited);
    eval_on_request(s->code, kTrue);
  } else {
    sim_stmnt(s, m);
  }
}

// Starts the children of a freshly activated compound statement that is not a selection:
// each child's state of an earlier refresh is cleared, then the child runs. Only a clause
// reaches its siblings (the clause chain), so up to the first clause each child is cleared
// just before it runs, and the list is walked once; from a clause on, every remaining child
// is cleared before the first of them runs.
void start_children(FACILITY* s, int m) {
  // Set before the children run, because a child clause that is withdrawn clears kSDry2 in its
  // ancestors, and setting the mark afterwards would lose that.
  if (m == kPseudo) s->flags |= kSDry1 | kSDry2;
  FACILITY* ch = children_of(s);
  for (; ch != nullptr && !model::code_is_clause(ch->type); ch = ch->next) {
    // The next sibling lies elsewhere in memory: its fetch overlaps this child's work.
    prefetch_record(ch->next);
    ch->flags &= static_cast<std::uint16_t>(~kFStepBits);
    run_statement(ch, m);
  }
  if (ch == nullptr) return;
  // Clearing one at a time would wipe the decision an earlier clause has just written into a later
  // sibling. The loop below then stops at the first sibling the chain has visited.
  for (FACILITY* r = ch; r != nullptr; r = r->next) clear_state(r);
  for (; ch != nullptr && !visited(ch); ch = ch->next) sim_stmnt(ch, m);
}

void set_condition(FACILITY* clause, const VALUE* v) {
  clause->flags = static_cast<std::uint16_t>((clause->flags & ~kSCond) | (condition_of(v) << 2));
}

}  // namespace

void sim_stmnt_list(FACILITY* head, int mode) {
  for (FACILITY* s = head; s != nullptr; s = s->next) {
    prefetch_record(s->next);
    run_statement(s, mode);
  }
}

// Moves one statement to mode m: kFalse withdraws it, kReset forgets a dry run, and the other
// modes start it. Clauses go on to event_on_clause, which decides their siblings and their body.
// The result is -1 when the clause chain has taken over, when a wait in an alt holds it up, or
// when a dry-run start is repeated.
int sim_stmnt(FACILITY* s, int m) {
  if (s == nullptr) return 0;
  const std::uint16_t c = s->type;
  if (m <= kUnknown && !is_compound(c) && sim_trace()) trace_statement(s, m);
  if (m == kFalse) return withdraw(s);
  if (m == kReset) {
    reset(s);
    return 0;
  }
  const bool simple = c == model::kCodeSimple;
  const bool if_clause = is_if_clause(c);
  if (mode_bits(s) == kPseudo) {
    // Started by the dry run: now started for real.
    if (m == kPseudo) return -1;
    // Only the mode changes, so a condition found during the dry run stays in its bits and
    // event_on_clause below can use it without a new evaluation.
    s->flags = static_cast<std::uint16_t>((s->flags & ~kSMode) | m);
    if (m == kTrue) {
      if (simple) eval_on_request(s->code, kTrue);
      else if (if_clause && (s->flags & kSInvokes)) eval_on_request(s->code, kReset);
    }
  } else {
    // A pseudo start leaves kSVisited clear, so the statement can still be started for real or
    // withdrawn later.
    s->flags = static_cast<std::uint16_t>((s->flags & ~kFStepBits) | m | (m != kPseudo ? kSVisited : 0));
    if (selection(c)) {
      if (FACILITY* e = else_of(s)) clear_state(e);
      // counters[1] is the working copy of counters[0]. event_on_clause counts it down for each
      // any-clause that turns out false or unknown, and the else clause opens when it reaches
      // zero.
      s->counters[1] = s->counters[0];
      for (FACILITY* ch = children_of(s); ch != nullptr; ch = ch->next) clear_state(ch);
    } else if (is_compound(c)) {
      start_children(s, m);
      return 0;
    }
    if (simple) {
      if (m == kTrue) eval_on_request(s->code, kTrue);
    } else if (if_clause) {
      const int r = eval_on_request(s->code, m);
      // The condition has no value yet, so nothing is decided here: the siblings, the else clause
      // and the body all stay as they are.
      if (r == kWaiting) return s->parent != nullptr && s->parent->type == model::kCodeAlt ? -1 : 0;
      set_condition(s, s->code != nullptr ? s->code->value : nullptr);
    }
  }
  if (m == kUnknown && (simple || if_clause)) model::ablt_dec(s->own_writes, 2);
  if (model::code_is_clause(c)) return event_on_clause(s);
  if (is_compound(c)) {
    if (m == kPseudo) s->flags |= kSDry1 | kSDry2;
    // An alt starts its first clause only, and event_on_clause hands the turn to the next one. An
    // any starts its clauses side by side.
    if (c == model::kCodeAlt) {
      sim_stmnt(children_of(s), m);
    } else {
      for (FACILITY* ch = children_of(s); ch != nullptr && !visited(ch); ch = ch->next)
        sim_stmnt(ch, m);
    }
  }
  return 0;
}

// Acts on a clause whose condition bits are set: first it settles the siblings and the else
// clause, then it runs the body in the mode kCombine gives. The result is 0 under an any, whose
// clauses are independent, and -1 in a chain.
int event_on_clause(FACILITY* clause) {
  dryrun_uncat(clause);
  FACILITY* p = clause->parent;
  FACILITY* e = p != nullptr ? else_of(p) : nullptr;
  const int mode = mode_bits(clause);
  const int cond = cond_bits(clause);
  const bool e_open = e != nullptr && !visited(e);
  if (p != nullptr && p->type == model::kCodeAny) {
    switch (cond) {
      case kTrue:
        if (e_open) do_clause(e, kFalse);
        break;
      case kUnknown:
        // On an any-statement kSDecided records that some condition was unknown, which the false
        // case below reads when it opens the else clause.
        p->flags |= kSDecided;
        if (mode_bits(p) < kPseudo) {
          if (p->counters[1] > 0) --p->counters[1];
          if (p->counters[1] == 0 && e_open) do_clause(e, kCombine[mode][kUnknown]);
        }
        break;
      case kPseudo:
        if (Sim.phase == Phase::DryRun && e_open) do_clause(e, kPseudo);
        break;
      default:
        if (clause->flags & kSDry1) sim_stmnt_list(clause_body(clause), kReset);
        if (mode_bits(p) < kPseudo) {
          if (p->counters[1] > 0) --p->counters[1];
          // With two clauses, one unknown and one false, the count goes 2, 1, 0 and in mode kTrue
          // the else clause gets kCombine[kTrue][kUnknown], that is kUnknown. Had both been false
          // it would get kTrue.
          if (p->counters[1] == 0 && e_open)
            do_clause(e, (p->flags & kSDecided) ? kCombine[mode][kUnknown] : mode);
        }
        break;
    }
    do_clause(clause, kCombine[mode][cond]);
    return 0;
  }
  FACILITY* next = clause->next;
  switch (cond) {
    case kTrue:
      // Later clauses that the dry run entered are reset first, so that the withdrawal after it
      // does not meet leftovers of the pseudo start.
      for (FACILITY* n = next; n != nullptr && mode_bits(n) == kPseudo; n = n->next) sim_stmnt(n, kReset);
      if (e != nullptr && mode_bits(e) == kPseudo) sim_stmnt(e, kReset);
      for (FACILITY* n = next; n != nullptr && !visited(n); n = n->next) sim_stmnt(n, kFalse);
      if (e != nullptr && !visited(e)) do_clause(e, kFalse);
      break;
    case kUnknown:
    case kPseudo:
      // Outside the dry-run phase a pseudo condition holds the chain here. The body call at the
      // end still runs with kPseudo, which lets do_clause put the clause on the dry-run list.
      if (cond == kPseudo && Sim.phase != Phase::DryRun) break;
      if (next != nullptr) {
        if (!visited(next)) sim_stmnt(next, cond);
      } else if (e != nullptr) {
        do_clause(e, cond);
      }
      break;
    default:
      if (clause->flags & kSDry1) sim_stmnt_list(clause_body(clause), kReset);
      if (next != nullptr) {
        // A false condition passes the clause's own mode on unchanged: in an alt started with
        // kTrue, the second clause also starts with kTrue.
        if (!visited(next)) sim_stmnt(next, mode);
      } else if (e != nullptr) {
        do_clause(e, mode);
      }
      break;
  }
  do_clause(clause, kCombine[mode][cond]);
  return -1;
}

// Runs a clause body in mode m. kSDecided lets one of the modes kTrue, kUnknown and kFalse through
// and turns later calls into no-ops; kPseudo does not set it, so a real decision can still follow.
int do_clause(FACILITY* clause, int m) {
  if (clause->flags & kSDecided) return 0;
  switch (m) {
    case kTrue:
      clause->flags |= kSDecided;
      sim_stmnt_list(clause_body(clause), kTrue);
      break;
    case kUnknown:
      clause->flags |= kSDecided;
      error_cat(kErrCondition, clause);
      if (clause->flags & kSGuarded) sim_stmnt_list(clause_body(clause), kUnknown);
      break;
    case kPseudo:
      if (Sim.phase < Phase::DryRun) {
        dryrun_cat(clause, mode_bits(clause));
      } else if ((clause->flags & kSGuarded) && !(clause->flags & kSDry1)) {
        // kSDry1 also keeps a second pseudo call from starting the body again.
        clause->flags |= kSDry1 | kSDry2;
        sim_stmnt_list(clause_body(clause), kPseudo);
      }
      break;
    case kFalse: {
      clause->flags |= kSDecided;
      FACILITY* a = clause->parent;
      // Tells the enclosing statements that part of their subtree is gone, so withdraw no longer
      // drops their counts in one step. The climb ends at the first ancestor without the mark, and
      // kFGenerate is cleared only if that ancestor is an instruction.
      while (a != nullptr && model::code_is_statement(a->type) && (a->flags & kSDry2)) {
        a->flags &= static_cast<std::uint16_t>(~kSDry2);
        a = a->parent;
      }
      if (a != nullptr && is_instr(a->type)) model::ablt_target(a)->flags &= static_cast<std::uint16_t>(~kFGenerate);
      sim_stmnt_list(clause_body(clause), kFalse);
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace velquor::kernel
