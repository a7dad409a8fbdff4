#include "prolog/builtins.h"

namespace velquor::prolog {

int blt_trn_fac_exp() { return 0; }

}  // namespace velquor::prolog
