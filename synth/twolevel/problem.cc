/*
 * Frames the work on one problem of prime or negate. run_tool puts the poll hook and the memory
 * handlers in place, and run_inputs then calls the tool's solver problem by problem. The solver
 * opens with begin_problem, passes results through take so that an abandoned step leaves its
 * holder unchanged, and ends with clear_covers, since the covers are globals that the steps share.
 */
#include "synth/twolevel/problem.h"

#include "synth/cube/cover_text.h"
#include "synth/cube/cube.h"
#include "synth/cube/poll.h"

namespace velquor::twolevel {

using namespace velquor::cube;

int run_tool(Session& s, int argc, char** argv, int first, bool (*poll)(), void (*lack_of_memory)(),
             int (*problem)(Session&, std::FILE*)) {
  install_flag_handler(SIGUSR1, on_memory_signal);
  set_out_of_memory_handler(lack_of_memory);
  const PollHook old_hook = set_poll_hook(poll);
  const int status = run_inputs(s, argc, argv, first, problem);
  set_poll_hook(old_hook);
  set_out_of_memory_handler(nullptr);
  return status;
}

bool timed_out(Session& s) {
  if (!s.timer_live || !s.has_timeout) return false;
  // A timer set in the session decides alone; the fired flag counts only without one.
  return s.timer ? s.timer->expired() : g_timer_fired != 0;
}

void counts_line(std::FILE* err, int f, int dc, int fb) {
  std::fprintf(err, "\tF-cover  = %d : DC-cover = %d : FB-cover = %d\n", f, dc, fb);
}

bool begin_problem(Session& s, std::FILE* in, const char* placeholder) {
  replace(&s.placeholder, string_make(placeholder));
  const int header = make_part_table(in);
  if (header != 0) {
    if (header == -2) {
      std::fputs("bad part sizes in the header\n", s.err);
      s.failed = true;
    } else if (header == -3 && s.problems_read == 0) {
      // Text after the last problem is skipped as the reader skips any text it does not know;
      // an input with no problem at all is the wrong file.
      std::fprintf(s.err, "no cover header in %s\n", s.input_name);
      s.failed = true;
    } else {
      std::fputs("End of data\n", s.err);
    }
    clear(&s.placeholder);
    return false;
  }
  ++s.problems_read;
  replace(&Cube_null, cube_zero());
  replace(&Cube_univ, cube_one());
  replace(&Universe, cons(Cube_univ, 0));
  return true;
}

bool take(Obj* holder, Obj result) {
  if (abandoned()) {
    // The unwanted result has no owner yet, so a temporary holder takes it and lets it go;
    // otherwise its cubes would stay allocated.
    Obj tmp = 0;
    replace(&tmp, result);
    clear(&tmp);
    return false;
  }
  replace(holder, result);
  return true;
}

Obj with_dont_cares(Obj (*op)(Obj), Obj cover) {
  if (DC_cover == 0) return op(cover);
  // The link is not counted: it lives only for this call.
  DC_tail = cover_last(DC_cover);
  cell(DC_tail)->cdr = cover;
  Obj result = op(DC_cover);
  // Cut the chain again before anyone walks or clears DC_cover, or the cubes of `cover` would
  // count as don't-cares.
  cell(DC_tail)->cdr = 0;
  DC_tail = 0;
  return result;
}

void clear_covers(Session& s, Obj* local) {
  clear(local);
  clear(&s.placeholder);
  clear(&DC_cover);
  clear(&FB_cover);
  clear(&F_cover);
  clear(&Cube_null);
  clear(&Cube_univ);
  clear(&Universe);
  clear(&Alt_cover);
  F_tail = DC_tail = FB_tail = 0;
  free_part_table();
}

}  // namespace velquor::twolevel
