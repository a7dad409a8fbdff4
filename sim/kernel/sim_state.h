// The simulation kernel's state: the globals of one refresh and one fwd run, the per-facility
// records of a step (write lists, waits, events and errors), the flag bits the kernel keeps in
// the design's records, and the host services the kernel asks of the program around it.
//
// The kernel is single-threaded; the only asynchronous entry is the interrupt handler of a fwd
// run, which only stores into `Sim_interrupt`.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sim/model/activation.h"
#include "sim/model/facility.h"
#include "sim/model/operations.h"
#include "sim/model/value.h"

namespace velquor::model {

struct WaitRecord;
struct DryRecord;

// One write of a step: its status, the memory address (0 elsewhere) and the writing
// operation.
struct WriteRecord {
  std::uint16_t status;
  std::uint32_t key;
  OPERATION* source;
};

// The writes aimed at one address of a ram in one step.
struct AddressRecord {
  std::uint16_t kind;  // 0, or 16 once the address saw a conflict
  std::uint32_t address;
  std::vector<WriteRecord> writes;
};

// An error of a step, reported by error_report.
struct ErrorRecord {
  std::uint32_t kind;
  std::uint32_t address;  // kind 8: the illegal address (else 0)
  OPERATION* source;      // kind 8: the writing operation
  FACILITY* facility;
};

// Kept per facility (and per module instance) once the kernel first touches it; the vectors
// keep their capacity from step to step, so a running design stops allocating. What every
// written facility's step touches (its writes, and the commit's clearing) fills the first cache
// line.
struct alignas(64) SimRecord {
  // Write list in list order: the first record is the accepted write.
  std::vector<WriteRecord> writes;
  // Writes parked while the terminal is awaited (its pending node).
  std::vector<WriteRecord> parked;
  std::uint32_t naddresses = 0;
  bool in_events = false;      // in its module's event list this step
  // The module whose lists take the facility's events, once a write has asked for it.
  FACILITY* owner = nullptr;
  WaitRecord* wait = nullptr;  // terminals while awaited
  DryRecord* dry = nullptr;    // clauses while in the dry-run list
  // ram: the addresses written this step, in ascending order.
  std::vector<AddressRecord> addresses;
  // module instances: facilities that received a write this step, and the errors, oldest
  // first (both are walked newest first).
  std::vector<FACILITY*> events;
  std::vector<ErrorRecord> errors;
};

}  // namespace velquor::model

namespace velquor::kernel {

using model::FACILITY;
using model::OPERATION;
using model::VALUE;

// Activation modes, condition values and clause results; mode 4 resets a statement that the
// dry run activated.
enum Mode : int { kFalse = 0, kTrue = 1, kUnknown = 2, kPseudo = 3, kReset = 4 };

// Evaluation phase of a refresh.
enum class Phase : int { Normal = 0, PseudoAssign = 1, DryRun = 2, Recovery = 3 };

// Results of eval_on_request.
inline constexpr int kKnown = 1;
inline constexpr int kKnownPseudo = 2;
inline constexpr int kCancelled = 5;
inline constexpr int kWaiting = 6;

// Step bits of facility records.
inline constexpr std::uint16_t kFWritten = 0x0001;
inline constexpr std::uint16_t kFAwaited = 0x0002;
inline constexpr std::uint16_t kFUnknownPending = 0x0004;
inline constexpr std::uint16_t kFPseudo = 0x0008;
inline constexpr std::uint16_t kFTerminate = 0x0010;  // tasks; dry-run mark of instructions
inline constexpr std::uint16_t kFGenerate = 0x0020;   // tasks; pending node of terminals
inline constexpr std::uint16_t kFSettled = 0x0040;
inline constexpr std::uint16_t kFConflict = 0x0080;
inline constexpr std::uint16_t kFHeldWrite = 0x0400;
inline constexpr std::uint16_t kFSet = 0x1000;
inline constexpr std::uint16_t kFHeld = 0x2000;
inline constexpr std::uint16_t kFRequested = 0x4000;
inline constexpr std::uint16_t kFStepBits = 0x00FF;
inline constexpr std::uint16_t kFlagDefaultsMask = 0x0300;

// Evaluation state of statement records (low byte of the flags).
inline constexpr std::uint16_t kSMode = 0x0003;
inline constexpr std::uint16_t kSCond = 0x000C;
inline constexpr std::uint16_t kSDry1 = 0x0010;
inline constexpr std::uint16_t kSDry2 = 0x0020;
inline constexpr std::uint16_t kSVisited = 0x0040;
inline constexpr std::uint16_t kSDecided = 0x0080;
inline constexpr std::uint16_t kSInvokes = 0x0100;
inline constexpr std::uint16_t kSGuarded = 0x0200;

// Evaluation flags of operations.
inline constexpr std::uint16_t kOSuspended = 0x0001;
inline constexpr std::uint16_t kOPseudo = 0x0004;
inline constexpr std::uint16_t kOInvokes = 0x0008;

// Write statuses.
inline constexpr std::uint16_t kAccepted = 0;
inline constexpr std::uint16_t kRejected = 1;
inline constexpr std::uint16_t kWriteGenerate = 0x4000;
inline constexpr std::uint16_t kWriteTerminate = 0x8000;

// Error kinds.
inline constexpr std::uint32_t kErrUndriven = 1;
inline constexpr std::uint32_t kErrCondition = 4;
inline constexpr std::uint32_t kErrAddress = 8;
inline constexpr std::uint32_t kErrConflict = 16;
inline constexpr std::uint32_t kErrLocked = 32;
inline constexpr std::uint32_t kErrTask = 0x4000;

// What the kernel asks of the program around it. Every member may stay null.
struct SimHost {
  // The simulation time (TIME).
  std::uint32_t (*time)() = nullptr;
  // Non-zero while the trace switch is on.
  int (*trace)() = nullptr;
  // The trace switch itself, where the program keeps it: read in place of calling `trace`,
  // since every operation of a step asks.
  const std::int32_t* trace_switch = nullptr;
  // The speak stream.
  std::FILE* (*speak)() = nullptr;
  // Asks the user for the value of a requested undriven terminal: 0 when nobody can be asked
  // (the terminal then takes its default), else 1 with the value typed in `*value` (null at
  // the end of input: the terminal becomes unknown).
  int (*request)(FACILITY* terminal, VALUE** value) = nullptr;
  // True while the request switch is on.
  bool (*request_on)() = nullptr;
  // Reports the loop analysis: when it starts (`failed` false) and when it gives up on the
  // terminals still awaited (`failed` true), with those terminals in list order. Null: the
  // shell's coded messages.
  void (*loop_report)(bool failed, const std::vector<FACILITY*>& terminals) = nullptr;
};
void sim_set_host(const SimHost& host);
// Read at every operation of a step (the trace switch): kept inline.
extern SimHost Sim_host;
inline const SimHost& sim_host() { return Sim_host; }

// The kernel globals.
struct SimGlobals {
  FACILITY* top = nullptr;       // the installed top module instance
  int inconsistent = 1;          // the current step needs a refresh
  int running = 0;               // inside a fwd loop
  Phase phase = Phase::Normal;
  FACILITY* stage = nullptr;     // SIM_stage: the stage whose behaviour is evaluated
  int monitor_stat = -1;
  // Terminals forced by set (and held), other held facilities, instruction terminals set to 1;
  // newest first.
  std::vector<FACILITY*> holding;
  std::vector<FACILITY*> holding_r;
  std::vector<FACILITY*> tortology;
  // Terminals whose writes are parked while they are awaited.
  std::vector<FACILITY*> pending;
  // Every terminal and instruction terminal of the installed design (their counts and step
  // bits start afresh at every refresh).
  std::vector<FACILITY*> terminals;
};
extern SimGlobals Sim;
extern volatile sig_atomic_t Sim_interrupt;

// The kernel's record of a facility, made on first use (every write of a step asks for it).
model::SimRecord& sim_record_make(FACILITY* f);
inline model::SimRecord& sim_record(FACILITY* f) {
  return f->sim != nullptr ? *f->sim : sim_record_make(f);
}

inline bool sim_trace() {
  if (const std::int32_t* on = sim_host().trace_switch) return *on != 0;
  return sim_host().trace != nullptr && sim_host().trace() != 0;
}
std::uint32_t sim_time();
std::FILE* sim_speak();

// Starts fetching what a step reads of a record (its type, links and flags) ahead of its use:
// statements and terminals lie apart in memory, and a walk over a list would otherwise wait
// for each of them in turn.
inline void prefetch_record(const FACILITY* f) {
  if (f == nullptr) return;
  __builtin_prefetch(f);
  __builtin_prefetch(&f->flags);
}

// Type tests of the kernel.
inline bool is_compound(std::uint16_t c) { return (c & 0xE010) == 0xA010; }
inline bool is_if_clause(std::uint16_t c) { return model::code_is_clause(c) && c != model::kCodeElseClause; }
inline bool is_data_terminal(std::uint16_t c) { return c >= 0x8000 && c <= 0x83FF; }
inline bool is_instr(std::uint16_t c) { return model::code_is_instr_terminal(c); }

// The statements that a record's behaviour starts with (its statement list).
FACILITY* behaviour_of(const FACILITY* f);
// The statement list of a clause's body, the children of a compound statement, the
// else-clause of a selection statement.
inline FACILITY* clause_body(const FACILITY* c) { return c->stmts2; }
inline FACILITY* children_of(const FACILITY* s) { return s->stmts1; }
inline FACILITY* else_of(const FACILITY* s) {
  return s->type == model::kCodeAlt || s->type == model::kCodeAny ? s->stmts2 : nullptr;
}

// The module whose lists hold a facility's events and errors.
FACILITY* owner_module(FACILITY* f);
// Hierarchical names as printed in messages.
const char* vorn_name(const FACILITY* f);
const char* vorn_name2(const FACILITY* f);

// Forgets every per-run list (a new install).
void sim_reset();

}  // namespace velquor::kernel
