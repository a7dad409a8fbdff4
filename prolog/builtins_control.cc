#include "prolog/builtins.h"

namespace velquor::prolog {

int blt_quit() { return 0; }
int blt_break() { return 0; }
int blt_cut() { return 0; }
int blt_trace() { return 0; }
int blt_notrace() { return 0; }
int blt_tracet() { return 0; }
int blt_notracet() { return 0; }
int blt_time() { return 0; }
int blt_switch_set() { return 0; }

}  // namespace velquor::prolog
