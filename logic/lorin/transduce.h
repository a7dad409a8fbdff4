// The transductions: optimizations that change gates and connections wherever the new signal
// stays inside the permissible functions of its place, so that every output keeps its given
// function. Each leaves a network that the forward check accepts.
#pragma once

#include <vector>

#include "logic/lorin/commands.h"
#include "logic/lorin/network.h"

namespace velquor::lorin {

// Pruning by compatible sets until nothing more is removed.
void cspf_pruning();
// One series of pruning sweeps on the current compatible sets; true when something went.
bool cpruning();

// The connectable/disconnectable transformation over the whole network, from the outputs
// towards the inputs: mode 0 offers every gate for substitution, mode 1 only the gates that
// are neither AND nor OR with several fan-outs.
void con_discon(int mode);
// The same in mode 1, level by level from the highest.
void lvl_discon();
// Pairs of gates whose permissible functions agree replaced by one new gate.
void gate_merge();
// A new gate, early enough to take over g's late input f, built from gates well ahead of g and
// the inputs; null when none is found. The gate is active but not yet connected to g.
Gate* sub_cut_conn(Gate* f, Gate* g);
// Cycles of pruning, input transfer and substitution of gates, complements and connections;
// `allow_andor` 0 keeps AND and OR gates out of the substitutes, `delay` 1 accepts only the
// substitutions that the fan-in/fan-out delay model allows.
void proc_SGS(int allow_andor, int delay);

// Arrival (C1) and required (C0) times of the fan-in/fan-out delay model; the network delay.
int sgs_fout_level();

// Runs a transduction under the CPU-time limit: once the limit is reached, the transduction
// stops at the next point where the network is whole and keeps it. True when the limit cut
// it short (and was reported).
bool run_transduction(void (*step)());
// Inside a transduction: whether the limit has been reached.
bool transduction_stop_now();

// A row of the command table that runs a transduction.
struct TransductionRow {
  const char* word;
  const char* label;  // of the cost line at a trace level above 0
  bool checks_mapped;
  bool checks_empty;  // an empty network gets only the cost report
  void (*step)();
};
CommandResult transduction_command(Shell& sh, const TransductionRow& row);

// The output function `out` lies inside the permissible functions `s`.
bool fits(const Func& out, const Func& s);
// `cone` := 0 on every active gate, then 1 on g and its whole fan-out cone.
void mark_cone(Gate* g);
// `cone` := 1 on g and its fan-out cone, the other marks left as they are.
void add_cone(Gate* g);
// Releases the function of g and of every gate after it that still has one.
void mark_succ_outf(Gate* g);
// Releases g's function and sets and those of its fan-in connections, and the same for each
// fan-in gate that only g uses.
void mark_proc_outf(Gate* g);
// Releases g's sets and those of its fan-in connections, and the same for each fan-in gate
// that has sets.
void mark_proc_oMSP(Gate* g);
// Orders a new gate's fan-ins: input gates first, then processed gates, then gates with
// several fan-outs, gates with one fan-out last.
void sort_fanin(Gate* f);
// Whether `h` is a NOT gate fed by an input gate.
bool not_of_input(const Gate* h);

}  // namespace velquor::lorin
