// A check of the optimizer's passes, for tests: with it on, command 4 records the function of
// every output of the network it is given (on the points where the output's care condition
// holds) and compares the network with it after each pass. Up to 16 inputs every point is
// compared; above, 4096 pseudo-random points of a fixed seed. A disagreement is recorded with
// the name of the pass after which it was seen; the run goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

struct PassCheckSetting {
  bool on = false;
  std::vector<std::string> failures;  // "<pass>: output <i> differs", in the order seen
  int passes_checked = 0;
};

// The process-wide setting that optimize() reads.
PassCheckSetting& pass_check();

// One network's reference functions and their comparison.
class PassChecker {
 public:
  // Records the outputs (the result gate's fan-ins, in order) and, when `with_care`, the care
  // condition of each: its paired don't-care node (the i-th output with the i-th node of
  // dont_care_root), where that node has fan-ins.
  PassChecker(const Network& n, bool with_care);
  ~PassChecker();

  // Compares the network's outputs with the recorded ones; records a failure per output that
  // differs (or a changed number of outputs) under the pass's name. Returns whether all agree.
  bool after(const Network& n, const char* pass);

 private:
  struct Reference;
  std::unique_ptr<Reference> ref_;
};

}  // namespace velquor::multilevel
