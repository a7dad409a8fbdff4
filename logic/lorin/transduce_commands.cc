// The shell's form for the transductions: banner, refusals, the run under the CPU-time limit,
// the verification of the result and the cost report.
#include <cstdio>

#include "logic/lorin/cost.h"
#include "logic/lorin/forward.h"
#include "logic/lorin/transduce.h"

namespace velquor::lorin {

CommandResult transduction_command(Shell& sh, const TransductionRow& row) {
  skip_lf(sh.src.in);
  if (GL.verbose) std::printf("###### %s ######\n", row.word);
  std::fflush(stdout);
  if (row.checks_mapped && GL.mapped) {
    std::fprintf(stderr, "[%s Ignored!!]  Mapped network.\n", row.word);
    return CommandResult::kDone;
  }
  if (GL.const_gate) {
    std::fprintf(stderr, "[%s Ignored!!]  Constant gate exists.\n", row.word);
    return CommandResult::kDone;
  }
  if (row.checks_empty && GL.nactive == 0) {
    if (GL.verbose) report_delay();
    return CommandResult::kDone;
  }
  if (GL.nactive > 0) {
    run_transduction(row.step);
    // Every change kept the outputs inside their given functions; the check says so.
    forward();
  }
  if (GL.trace) report_cost(row.label, "1");
  GL.func_state = 0;
  if (GL.verbose) report_delay();
  return CommandResult::kDone;
}

}  // namespace velquor::lorin
