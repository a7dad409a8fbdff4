// Helpers for tests that build small networks by hand.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "logic/lorin/cube.h"
#include "logic/lorin/edit.h"
#include "logic/lorin/network.h"

namespace velquor::lorin::testing_net {

// An empty network over n inputs with its spare gates, quiet.
inline void fresh(int n) {
  initialize();
  GL.verbose = 0;
  GL.trace = 0;
  GL.ninputs = n;
  for (int i = 0; i < n; ++i) GL.igates.push_back(new_input_gate(i));
  create_gate_list(true);
}

// A gate of `type` over `inputs`, taken from the spare gates.
inline Gate* gate(int32_t type, std::initializer_list<Gate*> inputs) {
  Gate* g = activate_free_gate(type);
  for (Gate* s : inputs) connect_append(s, g);
  return g;
}

// A completely specified function from its on-set.
inline Func from_on(Cover on, int n) {
  Func f;
  f.off = fNOT(on, n);
  f.on = std::move(on);
  return f;
}

}  // namespace velquor::lorin::testing_net
