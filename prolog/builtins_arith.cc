#include "prolog/builtins.h"

namespace velquor::prolog {

int blt_add1() { return 0; }
int blt_sub1() { return 0; }
int blt_plus() { return 0; }
int blt_minus() { return 0; }
int blt_bigger() { return 0; }
int blt_equal() { return 0; }
int blt_notequal() { return 0; }
int blt_nonvar() { return 0; }
int blt_var() { return 0; }
int blt_atom() { return 0; }
int blt_integer() { return 0; }
int blt_alpha_name() { return 0; }
int blt_exp2() { return 0; }
int blt_exp2u() { return 0; }
int blt_divide() { return 0; }
int blt_multiply() { return 0; }
int blt_mod() { return 0; }
int blt_divide_rem() { return 0; }
int blt_cmp() { return 0; }
int blt_string_cat() { return 0; }

}  // namespace velquor::prolog
