// The in-process two-level minimizer: intmini reads a problem from a cover-text file and
// minimizes it, intmini1 walks the result cube by cube, intmini2 releases it (calling protocol
// in synth_builtins.h). One problem is loaded at a time.
#pragma once

namespace velquor::multilevel {

int blt_intmini();
int blt_intmini1();
int blt_intmini2();

}  // namespace velquor::multilevel
