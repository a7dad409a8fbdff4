// Arrival and required times of the fan-in/fan-out delay model, and the delay optimization of
// the cpb command.
#pragma once

#include "logic/lorin/network.h"

namespace velquor::lorin {

// Sets C1 (arrival) and C0 (required) of every active gate; returns the network delay.
int label_fout_level();
// 2 per fan-in, 3 per fan-out, and 1 (9 for XOR and XNR).
int fout_gate_delay(const Gate* g);
// The cpb optimization with n rounds; nothing for n <= 0.
void time_gaterp(int n);

// The transduction steps that cpb alternates with its restructurings: SGS (allow AND/OR
// substitutes, delay-constrained), the level-driven condis, and the replacement of one late
// connection by a new gate. A step left empty is skipped; without SGS the connection sets come
// from a fresh CSPF.
struct DelaySteps {
  void (*sgs)(int allow_andor, int delay) = nullptr;
  void (*lvl_discon)() = nullptr;
  Gate* (*sub_cut_conn)(Gate* f, Gate* g) = nullptr;
};
extern DelaySteps delay_steps;

}  // namespace velquor::lorin
