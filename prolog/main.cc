// prolog: the engine's interactive top level. "-mem <model>" in front of the usual arguments
// chooses the memory model (m, l, n, s, ss, sss, ll, lll; n by default).
#include <csignal>
#include <cstdio>
#include <cstring>

#include "prolog/design_record.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/output_files.h"
#include "prolog/toplevel.h"
#include "runtime/output_check.h"
#include "sim/model/classes.h"
#include "sim/model/value.h"

namespace {

void set_quit(int) { velquor::prolog::TRANS_quit = 1; }

}  // namespace

int main(int argc, char** argv) {
  namespace pl = velquor::prolog;
  int model = pl::kModelN;
  if (argc > 1 && std::strcmp(argv[1], "-mem") == 0) {
    model = argc > 2 ? pl::memory_model_by_name(argv[2]) : -1;
    if (model < 0) {
      std::fprintf(stderr, "prolog: unknown memory model '%s'\n", argc > 2 ? argv[2] : "");
      return 1;
    }
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (pl::init_mem(model, 2) != 0) return 1;
  struct sigaction quit_action {};
  quit_action.sa_handler = set_quit;
  sigemptyset(&quit_action.sa_mask);
  sigaction(SIGINT, &quit_action, nullptr);
  sigaction(SIGQUIT, &quit_action, nullptr);
  pl::clear_option_switches();
  // trn_fac_exp builds designs in the design model.
  velquor::model::value_init();
  pl::set_fac_exp_hook(velquor::model::fac_exp);
  int status = pl::aim_prolog(argc, argv) == 0 ? 0 : 1;
  // Files left open by see are closed here, where a write they lose can still be reported.
  if (!pl::output_files().seen_all("prolog")) status = 1;
  return velquor::runtime::finish_standard_output("prolog", status);
}
