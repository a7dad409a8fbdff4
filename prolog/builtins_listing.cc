#include "prolog/builtins.h"

namespace velquor::prolog {

int blt_list() { return 0; }
int blt_cross() { return 0; }
int blt_list_arg() { return 0; }
int blt_retract() { return 0; }
int blt_retract_arg() { return 0; }
int blt_list_name() { return 0; }
int blt_list_ord() { return 0; }
int blt_list_re() { return 0; }

}  // namespace velquor::prolog
