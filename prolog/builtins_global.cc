#include "prolog/builtins.h"

namespace velquor::prolog {

int blt_atom_value_set() { return 0; }
int blt_atom_value_read() { return 0; }
int blt_var_set() { return 0; }
int blt_search1() { return 0; }
int blt_search2() { return 0; }
int blt_search3() { return 0; }
int blt_search4() { return 0; }
int blt_search5() { return 0; }
int blt_search6() { return 0; }

}  // namespace velquor::prolog
