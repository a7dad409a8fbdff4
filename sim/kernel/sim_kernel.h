// The simulation kernel's operations, by the file that holds them:
//   step.cc        refresh, one evaluation of the design, the fwd loop
//   statements.cc  activation and withdrawal of statements, clause decisions
//   evaluate.cc    operation evaluation, waits, invocations and the loop analysis
//   writes.cc      terminal assignments, the write catalogue, commit and the error report
//   forces.cc      set, hold and release
//   flat_eval.cc   terminal assignments compiled into flat instruction sequences
#pragma once

#include <cstdint>
#include <string>

#include "sim/kernel/sim_state.h"

namespace velquor::kernel {

// ---- step.cc

// Re-evaluates the current step; returns the highest severity of the conflict report.
int sim_refresh();
// Refreshes when something changed since the last refresh.
inline int sim_refresh_if_needed() { return Sim.inconsistent ? sim_refresh() : 0; }
void sim_main(FACILITY* top);
void sim_ready(FACILITY* instance);
void sim_normal(FACILITY* instance);
// The kernel learns of a new top instance (install).
void sim_installed(FACILITY* top);

// ---- statements.cc

int sim_stmnt(FACILITY* s, int mode);
int event_on_clause(FACILITY* c);
int do_clause(FACILITY* c, int mode);
// Runs sim_stmnt on every statement of a list.
void sim_stmnt_list(FACILITY* head, int mode);

// ---- evaluate.cc

// The mode a one-bit condition value stands for.
Mode condition_of(const VALUE* v);
int eval_on_request(OPERATION* op, int mode);
int eval_on_event(OPERATION* op);
int read_terminal(OPERATION* op);
int trap_out(FACILITY* t, OPERATION* op);
void trap_in(FACILITY* t);
int invoke(FACILITY* instr, int mode, int no_invoker);
int assign_pseudo(FACILITY* t);
int assign_pseudo_unknown(FACILITY* t);
void dryrun_cat(FACILITY* clause, int mode);
void dryrun_uncat(FACILITY* clause);
bool sim_awaiting();
void sim_pseudo();
void sim_dryrun();
void sim_recovery();
// Drops every wait and dry-run record (start of a refresh).
void sim_waits_clear();
// The operator of an operation over its operands' values, into `destination`.
VALUE* compute(OPERATION* op, VALUE* destination);
// The result of an operation as the kernel keeps it (null before its first evaluation).
inline const VALUE* op_value(const OPERATION* op) { return op->value; }

// ---- flat_eval.cc

// Evaluates a terminal assignment (eval_on_request in mode kTrue) through its compiled
// sequence; false, with nothing done that the walk would not redo the same way, where the
// sequence does not cover the tree or the state of this step: the walk then evaluates it.
bool flat_assign(OPERATION* op);
// Switches the compiled sequences on or off (on from the start; off, every tree is walked).
void flat_enable(bool on);
// Forgets every compiled sequence (a new install).
void flat_forget();

// ---- writes.cc

int assign_default(FACILITY* t);
int assign_unknown(FACILITY* t);
int write_terminal(FACILITY* t, OPERATION* source, int mode);
// write_terminal in mode 1 where it is the step's first write into a terminal that nobody
// forces or awaits, of a value of 64 bits or fewer at the terminal's width; false, with
// nothing done, elsewhere.
bool write_terminal_first(FACILITY* t, OPERATION* source);
int write_cat(FACILITY* f, std::uint32_t key, OPERATION* source, std::uint16_t kind);
void error_cat(std::uint32_t kind, FACILITY* f, std::uint32_t address = 0,
               OPERATION* source = nullptr);
void event_cat(FACILITY* f);
int write_register(OPERATION* op);
int write_by_adrs(OPERATION* op);
// The address of a value in a memory, or -1.
std::int64_t make_address(const VALUE* v, const FACILITY* memory);
int vorn_generate(OPERATION* op);
int vorn_terminate(OPERATION* op);
int vorn_transfer(OPERATION* op);
int vorn_call(OPERATION* op);
int vorn_return(OPERATION* op);
void proc_event(FACILITY* instance, bool commit);
inline void do_event(FACILITY* top) { proc_event(top, true); }
inline void flush_event(FACILITY* top) { proc_event(top, false); }
int error_report(FACILITY* instance);
// What a report says a write puts into `f`: the state a stage or segment moves to, else the
// written value in binary at f's width.
std::string write_text(FACILITY* f, const model::WriteRecord& w);

// What the catalogue holds for this step (expressions ask it).
// The state a stage or segment takes at commit (its current state when nothing is pending).
const FACILITY* pending_state(const FACILITY* f);
// The accepted value written to a register this step, cut to its width, or null.
const VALUE* pending_value(const FACILITY* f, VALUE& scratch);
// The accepted word written to a memory address this step, cut to the width, or null.
const VALUE* pending_word(const FACILITY* memory, std::uint32_t address, VALUE& scratch);
// True when a write of the record is catalogued this step.
bool write_pending(const FACILITY* f);
// True when a pending write's address matches the pattern.
bool address_pending(const FACILITY* memory, const VALUE* pattern);

// ---- forces.cc

// Forces a facility's value (set); `state` for stages and segments. Returns the status of its
// message, or 0.
int vorn_set(FACILITY* f, VALUE* value, FACILITY* state = nullptr);
int vorn_hold(FACILITY* f);
int vorn_release(FACILITY* f);
void hold_clear();
// An install linked `terminal`: its set, hold and force entries now name `link`, which took
// over its flags and value.
void hold_relink(FACILITY* terminal, FACILITY* link);

}  // namespace velquor::kernel
