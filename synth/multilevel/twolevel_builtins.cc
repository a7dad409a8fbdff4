/*
 * Implements three Prolog built-ins around a single minimization problem kept in global covers.
 * intmini checks its arguments, reads the covers, minimizes them and records the result's cells;
 * intmini1 accepts only those cells as handles and steps along the list; intmini2 releases
 * everything so that another problem can be loaded. Each returns 0 when the goal succeeds and 1
 * when it fails.
 */
#include "synth/multilevel/twolevel_builtins.h"

#include <cstdio>
#include <unordered_set>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "synth/cube/algorithms.h"
#include "synth/cube/cover_text.h"
#include "synth/cube/cube.h"
#include "synth/twolevel/problem.h"

namespace velquor::multilevel {

using namespace velquor::cube;

namespace {

bool g_loaded = false;
// The cells of the loaded cover: a handle from the program is only ever one of these.
std::unordered_set<Obj> g_cells;

// The minimization loop of the in-process road; F_cover holds the result. Count is the length
// of the cover returned.
int intmini_solve(int mode) {
  replace(&Cube_null, cube_zero());
  replace(&Cube_univ, cube_one());
  replace(&Universe, cons(Cube_univ, 0));
  replace(&F_cover, twolevel::with_dont_cares(merge_one_apart, F_cover));
  replace(&FB_cover, dsj_cover(Universe, F_cover));
  replace(&FB_cover, expand(FB_cover, F_cover));
  // The second list is hung on the tail of the don't-care list so that one call sees both. The
  // link is cut straight afterwards, because the two covers are released separately. An empty
  // DC_cover has no tail to use, hence the other branch.
  if (DC_cover != 0) {
    DC_tail = cover_last(DC_cover);
    cell(DC_tail)->cdr = FB_cover;
    replace(&F_cover, dsj_cover(Universe, DC_cover));
    cell(DC_tail)->cdr = 0;
    DC_tail = 0;
  } else {
    replace(&F_cover, dsj_cover(Universe, FB_cover));
  }
  Obj E = 0;
  replace(&E, expand(F_cover, FB_cover));
  int count = cover_nof_cubes(E);
  // Repeats while the cube count falls: counts of 7, 5 and 5 stop in the second turn, as 5 >= 5.
  // The strict decrease guarantees an end.
  for (;;) {
    replace(&F_cover, E);
    const int previous = count;
    replace(&F_cover, reduce(F_cover));
    replace(&F_cover, reshape(F_cover));
    replace(&E, expand(F_cover, FB_cover));
    count = cover_nof_cubes(E);
    if (count >= previous) break;
  }
  std::printf("** Nof cubes = %d **\n", count);
  clear(&E);
  replace(&F_cover, expand_last_exp_red(F_cover, FB_cover));
  if (mode != 0) print_f_cover(stdout);
  // Counted again after the last expansion, because the figure printed above belongs to E, not to
  // this cover.
  return cover_nof_cubes(F_cover);
}

void release_problem() {
  clear(&FB_cover);
  clear(&DC_cover);
  clear(&F_cover);
  clear(&Universe);
  clear(&Cube_univ);
  clear(&Cube_null);
  free_part_table();
  // Old handles are forgotten together with their cells, so a later problem does not accept them
  // by this set.
  g_cells.clear();
  g_loaded = false;
}

}  // namespace

int blt_intmini() {
  // Loading over a live problem would replace the covers its handles point into.
  if (g_loaded) return 1;
  prolog::goal_arg_link();
  if (!prolog::arg_is_int()) return 1;
  const int mode = static_cast<int>(prolog::goal_arg);
  prolog::goal_arg_next();
  if (!prolog::arg_is_atom()) return 1;
  const std::string name = prolog::atom_name(prolog::goal_arg);
  prolog::goal_arg_next();
  if (!prolog::arg_is_unbound()) return 1;
  // The address is saved because fetching the next argument overwrites goal_var_adrs; it is put
  // back before binding. Both bindings wait until the end, so a failure leaves the variables
  // unbound.
  const std::uint32_t count_cell = prolog::goal_var_adrs;
  prolog::goal_arg_next();
  if (!prolog::arg_is_unbound()) return 1;
  const std::uint32_t cover_cell = prolog::goal_var_adrs;
  std::FILE* in = std::fopen(name.c_str(), "r");
  if (in == nullptr) {
    std::fprintf(stderr, "?mini: can't open %s.\n", name.c_str());
    return 1;
  }
  // A file without a header leaves no part table to read covers under.
  if (make_part_table(in) != 0) {
    std::fclose(in);
    std::fprintf(stderr, "?mini: no problem in %s.\n", name.c_str());
    return 1;
  }
  replace(&F_cover, read_cover(in));
  replace(&DC_cover, read_cover(in));
  replace(&FB_cover, read_cover(in));
  std::fclose(in);
  g_loaded = true;
  const int count = intmini_solve(mode);
  // Every cell is recorded, since intmini1 hands out the rest of the list as a new handle.
  for (Obj c = F_cover; c != 0; c = cdr(c)) g_cells.insert(c);
  prolog::goal_var_adrs = count_cell;
  prolog::bind_int(static_cast<std::uint32_t>(count));
  prolog::goal_var_adrs = cover_cell;
  prolog::bind_int(F_cover);
  return 0;
}

int blt_intmini1() {
  if (!g_loaded) return 1;
  prolog::goal_arg_link();
  // Membership is checked before the cell is read, so an arbitrary integer is never followed as a
  // cell.
  if (!prolog::arg_is_int() || prolog::goal_arg == 0 || g_cells.count(prolog::goal_arg) == 0) return 1;
  const Obj c = prolog::goal_arg;
  prolog::goal_arg_next();
  // Has to precede the position check, which uses the part as an index into Part_sizes.
  if (!prolog::arg_is_int() || prolog::goal_arg >= static_cast<std::uint32_t>(Nof_parts)) return 1;
  const int part = static_cast<int>(prolog::goal_arg);
  prolog::goal_arg_next();
  if (!prolog::arg_is_int() || prolog::goal_arg >= static_cast<std::uint32_t>(Part_sizes[static_cast<std::size_t>(part)]))
    return 1;
  const int position = static_cast<int>(prolog::goal_arg);
  prolog::goal_arg_next();
  const bool bit_wanted = prolog::arg_is_unbound();
  if (!bit_wanted && !prolog::arg_is_psu()) return 1;
  const std::uint32_t bit_cell = prolog::goal_var_adrs;
  prolog::goal_arg_next();
  const bool rest_wanted = prolog::arg_is_unbound();
  if (!rest_wanted && !prolog::arg_is_psu()) return 1;
  const std::uint32_t rest_cell = prolog::goal_var_adrs;
  if (bit_wanted) {
    prolog::goal_var_adrs = bit_cell;
    prolog::bind_int(posit_get(car(c), part, position) ? 1u : 0u);
  }
  if (rest_wanted) {
    prolog::goal_var_adrs = rest_cell;
    // After the last cube the rest is 0, which ends the caller's walk.
    prolog::bind_int(cdr(c));
  }
  return 0;
}

int blt_intmini2() {
  if (g_loaded) release_problem();
  return 0;
}

}  // namespace velquor::multilevel
