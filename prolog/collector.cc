#include "prolog/builtins.h"

namespace velquor::prolog {

int blt_gc() { return 0; }
int blt_garbage() { return 0; }

}  // namespace velquor::prolog
