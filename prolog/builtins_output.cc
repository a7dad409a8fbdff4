#include "prolog/builtins.h"

namespace velquor::prolog {

int blt_dispf1() { return 0; }
int blt_dispf2() { return 0; }
int blt_dispf3() { return 0; }
int blt_dispf4() { return 0; }
int blt_dispf5() { return 0; }
int blt_dispf6() { return 0; }
int blt_fdispf1() { return 0; }
int blt_fdispf2() { return 0; }
int blt_fdispf3() { return 0; }
int blt_fdispf4() { return 0; }
int blt_fdispf5() { return 0; }
int blt_fdispf6() { return 0; }
int blt_fdispf7() { return 0; }
int blt_fdispf8() { return 0; }
int blt_sdispf2() { return 0; }
int blt_sdispf3() { return 0; }
int blt_sdispf4() { return 0; }
int blt_sdispf5() { return 0; }
int blt_sdispf6() { return 0; }
int blt_cdispf2() { return 0; }
int blt_see() { return 0; }
int blt_seen() { return 0; }
int blt_seen_all() { return 0; }
int blt_catf() { return 0; }
int blt_file_compare() { return 0; }
int blt_msg_out() { return 0; }

}  // namespace velquor::prolog
