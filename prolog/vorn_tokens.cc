#include <cstdio>

#include "prolog/builtins.h"
#include "prolog/machine.h"

namespace velquor::prolog {

int blt_vorn_see() { return 1; }
int blt_vorn_seen() { return 1; }
int blt_vorn_get_token() { return 1; }
int blt_vorn_point() { return 0; }
int blt_vorn_window_open() { return 0; }
int blt_vorn_get_position() { return 1; }
int blt_vorn_skip() { return 1; }
int blt_vorn_get_append_posit() { return 1; }
int blt_vorn_set_append_posit() { return 1; }
int blt_macro_reset() { return 0; }

void assert_vorn_token() {
  std::fputs("prolog: crash in assert_vorn_token\n", stdout);
  aim_abort();
}

}  // namespace velquor::prolog
