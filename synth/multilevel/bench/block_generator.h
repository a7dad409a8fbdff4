// Generated blocks for the optimizer's benchmark: sums of products over shared product terms,
// built straight into the network as the synthesis program's commands would build them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

#include "synth/multilevel/network.h"

namespace velquor::multilevel::bench {

// The driver prints its progress and the drawing: a benchmark keeps them out of its own output
// while one of these lives.
class Quiet {
 public:
  Quiet() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  int saved_;
};

// `ands` product terms of 2 to 6 literals over `inputs` inputs; `outputs` OR gates, each of a
// random choice of the terms (every term used at least once).
inline void generate_block(Network& n, int inputs, int ands, int outputs, unsigned seed) {
  std::mt19937 rng(seed);
  network_reset(n);
  std::vector<Pin*> in(static_cast<std::size_t>(inputs) + 2);
  for (int i = 1; i <= inputs + 1; ++i) in[static_cast<std::size_t>(i)] = make_input_pin(n, i);
  n.const_high_pin = in[1];
  std::vector<Gate*> nots(in.size());
  std::vector<Gate*> terms;
  for (int a = 1; a <= ands; ++a) {
    Gate* g = make_gate(n, kAnd, a);
    n.and_id_max = static_cast<std::uint32_t>(a);
    const int k = 2 + static_cast<int>(rng() % 5);
    std::vector<bool> used(in.size(), false);
    for (int l = 0; l < k; ++l) {
      const std::size_t x = 2 + rng() % static_cast<unsigned>(inputs);
      if (used[x]) continue;
      used[x] = true;
      if (rng() % 2) {
        connect(n, g, in[x]);
      } else {
        if (nots[x] == nullptr) {
          nots[x] = make_gate(n, kNot, static_cast<std::int32_t>(x));
          connect(n, nots[x], in[x]);
        }
        connect(n, g, nots[x]->fout);
      }
    }
    terms.push_back(g);
  }
  std::vector<Gate*> ors;
  for (int o = 1; o <= outputs; ++o) {
    ors.push_back(make_gate(n, kOr, o));
    n.or_id_max = static_cast<std::uint32_t>(o);
  }
  for (std::size_t t = 0; t < terms.size(); ++t) {
    connect(n, ors[t % ors.size()], terms[t]->fout);
    if (rng() % 4 == 0) connect(n, ors[rng() % ors.size()], terms[t]->fout);
  }
  Gate* r = make_gate(n, kResult, 1);
  for (Gate* o : ors) connect(n, r, o->fout);
}

}  // namespace velquor::multilevel::bench
