// The bridge to the two-level minimizer and complementer: sums of products over the network's
// input pins become covers over one part table, go to the prime and negate programs over
// pipes, and come back as sums of products.
//
// Each child is started from an argument vector (never a shell), with its standard error on
// /dev/null, and waited for by its own pid after its answer is read. A child that cannot be
// started, ends by a signal or with a non-zero status, or whose answer has no header ends the
// process with "!!!! crash in netcube !!!!" and status 255: an empty answer is never taken for
// a result.
#pragma once

#include <string>
#include <vector>

#include "synth/multilevel/sop.h"

namespace velquor::multilevel {

struct NetcubeRun {
  std::string prime_path;  // the install tree's prime
  std::string negate_path;  // the install tree's negate
  std::vector<std::string> argv;  // arguments after the program name ("-t<limit>")
};

// Flags: bit 0 complements the first cover and bit 1 the second (by negate); bit 2 takes
// prime's third answer cover (FB) in place of its first (F). The first cover is prime's
// on-set, the second its don't-care set. `first` and `second` list the outputs in the same
// order; the answer has one sum of products per output in that order, each listing its terms
// in the reverse of the answer cover's order (an output no cube names has no terms).
std::vector<Sop> netcube(int flags, const std::vector<Sop>& first, const std::vector<Sop>& second,
                         const NetcubeRun& run);

// The failure exit of the bridge.
[[noreturn]] void netcube_crash();

// Called before the bridge or the optimizer ends the process, so that the program can remove
// an output file it had begun.
using BeforeExitFn = void (*)();
void set_before_exit(BeforeExitFn fn);
[[noreturn]] void synthesis_exit(int status);

}  // namespace velquor::multilevel
