// Small networks built straight through the network's own calls, for the tests of the passes.
#pragma once

#include <vector>

#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/network.h"
#include "synth/multilevel/stat.h"

namespace velquor::multilevel::testing {

inline // Outputs that are ORs of shared product terms over inputs a, b, c, ... (pins 2, 3, 4, ...; a
// literal is +k or -k for input k); `outputs` lists each output's term numbers (from 0). The
// gates are classified and counted. Returns the OR gates.
std::vector<Gate*> build_outputs(Network& n, int inputs, const std::vector<std::vector<int>>& terms,
                                 const std::vector<std::vector<int>>& outputs) {
  network_reset(n);
  std::vector<Pin*> in(static_cast<std::size_t>(inputs) + 2);
  for (int i = 1; i <= inputs + 1; ++i) in[static_cast<std::size_t>(i)] = make_input_pin(n, i);
  std::vector<Gate*> nots(in.size()), ands;
  for (const auto& t : terms) {
    Gate* a = make_gate(n, kAnd, static_cast<int>(ands.size()) + 1);
    for (int l : t) {
      const std::size_t x = static_cast<std::size_t>(l > 0 ? l : -l) + 1;
      if (l > 0) {
        connect(n, a, in[x]);
        continue;
      }
      if (!nots[x]) {
        nots[x] = make_gate(n, kNot, static_cast<int>(x));
        connect(n, nots[x], in[x]);
      }
      connect(n, a, nots[x]->fout);
    }
    ands.push_back(a);
  }
  std::vector<Gate*> ors;
  for (const auto& o : outputs) {
    Gate* g = make_gate(n, kOr, static_cast<int>(ors.size()) + 1);
    for (int t : o) connect(n, g, ands[static_cast<std::size_t>(t)]->fout);
    ors.push_back(g);
  }
  n.and_id_max = static_cast<std::uint32_t>(ands.size());
  n.or_id_max = static_cast<std::uint32_t>(ors.size());
  Gate* r = make_gate(n, kResult, 1);
  for (Gate* g : ors) connect(n, r, g->fout);
  gate_classify(n);
  nums_set(n);
  return ors;
}

}  // namespace velquor::multilevel::testing
