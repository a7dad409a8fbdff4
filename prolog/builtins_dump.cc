#include "prolog/builtins.h"

namespace velquor::prolog {

int blt_dump_db() { return 0; }
int blt_dump_db_pat() { return 0; }
int blt_dump_goal_stack() { return 0; }
int blt_dump_glbal_stack() { return 0; }
int blt_dump_arg() { return 0; }
int blt_dump_hash() { return 0; }
int blt_dump_atom() { return 0; }
int blt_dump_for_aim() { return 0; }
int blt_dump_trail_stack() { return 0; }

}  // namespace velquor::prolog
