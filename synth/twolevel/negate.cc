// negate: the cover complementer.
#include <cstdlib>

#include "synth/cube/algorithms.h"
#include "synth/cube/cover_text.h"
#include "synth/cube/poll.h"
#include "synth/twolevel/filter.h"

namespace velquor::twolevel {

using namespace velquor::cube;

int run_inputs(Session& s, int argc, char** argv, int first, int (*problem)(Session&, std::FILE*));

namespace {

Session* g_negate = nullptr;

[[noreturn]] void negate_lack_of_memory() {
  std::fputs("negate: Sorry lack of memory!", g_negate->err);
  std::fflush(g_negate->out);
  std::exit(2);
}

bool negate_poll() {
  Session& s = *g_negate;
  if (g_memory_exhausted) negate_lack_of_memory();
  if (!s.timer_live || !s.has_timeout) return false;
  return s.timer ? s.timer->expired() : g_timer_fired != 0;
}

void counts_line(std::FILE* err, int f, int dc, int fb) {
  std::fprintf(err, "\tF-cover  = %d : DC-cover = %d : FB-cover = %d\n", f, dc, fb);
}

void progress(Session& s, const char* message) {
  std::fputs(message, s.err);
  std::fflush(s.err);
}

bool take(Obj* holder, Obj result) {
  if (abandoned()) {
    Obj tmp = 0;
    replace(&tmp, result);
    clear(&tmp);
    return false;
  }
  replace(holder, result);
  return true;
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

// The answer after a time-out: F and DC as far as they got, and as FB the expanded complement,
// the unexpanded one, or an empty cover.
void timer_expired(Session& s) {
  s.timer_live = false;
  clear_abandon();
  std::fputs("(negate)Timer Expired!!!\n", s.err);
  print_part_table(s.out);
  print_cover(s.out, F_cover);
  print_cover(s.out, DC_cover);
  if (FB_cover != 0) {
    counts_line(s.err, cover_nof_cubes(F_cover), cover_nof_cubes(DC_cover), cover_nof_cubes(FB_cover));
    print_cover(s.out, FB_cover);
  } else {
    counts_line(s.err, cover_nof_cubes(F_cover), cover_nof_cubes(DC_cover), cover_nof_cubes(Alt_cover));
    print_cover(s.out, Alt_cover);
  }
}

}  // namespace

int negate_problem(Session& s, std::FILE* in) {
  s.timer_live = false;
  progress(s, "(negate)reading cubes....");
  replace(&s.placeholder, string_make("negate"));
  const int header = make_part_table(in);
  if (header != 0) {
    if (header == -2) {
      std::fputs("bad part sizes in the header\n", s.err);
      s.failed = true;
    } else {
      std::fputs("End of data\n", s.err);
    }
    clear(&s.placeholder);
    return 0;
  }
  replace(&Cube_null, cube_zero());
  replace(&Cube_univ, cube_one());
  replace(&Universe, cons(Cube_univ, 0));
  Obj local = 0;
  replace(&F_cover, read_cover(in));
  replace(&DC_cover, read_cover(in));
  replace(&local, read_cover(in));  // the input's FB: read and ignored
  std::fputs("Done!\n", s.err);
  counts_line(s.err, cover_nof_cubes(F_cover), cover_nof_cubes(DC_cover), cover_nof_cubes(local));

  s.timer_live = true;
  bool ok = !poll_point();
  if (ok) {
    progress(s, "(negate)initialy merging....");
    Obj merged;
    if (DC_cover != 0) {
      DC_tail = cover_last(DC_cover);
      cell(DC_tail)->cdr = F_cover;
      merged = merge_one_apart(DC_cover);
      cell(DC_tail)->cdr = 0;
      DC_tail = 0;
    } else {
      merged = merge_one_apart(F_cover);
    }
    ok = take(&F_cover, merged);
  }
  if (ok) {
    std::fputs("Done!\n", s.err);
    progress(s, "(negate)computing FB cover....");
    ok = take(&Alt_cover, dsj_cover(Universe, F_cover));
  }
  if (ok) {
    std::fputs("Done!\n", s.err);
    progress(s, "(negate)expanding FB cover....");
    replace(&local, cover_copy(Alt_cover));
    ok = take(&FB_cover, expand(local, F_cover));
  }
  if (!ok) {
    timer_expired(s);
    clear_covers(s, &local);
    return 1;
  }
  std::fputs("Done!\n", s.err);
  s.timer_live = false;
  progress(s, "(negate)printing cubes....");
  print_part_table(s.out);
  print_cover(s.out, F_cover);
  print_cover(s.out, DC_cover);
  print_cover(s.out, FB_cover);
  std::fputs("Done!\n", s.err);
  counts_line(s.err, cover_nof_cubes(F_cover), cover_nof_cubes(DC_cover), cover_nof_cubes(FB_cover));
  clear_covers(s, &local);
  return 1;
}

int negate_main(int argc, char** argv, Session& s) {
  s.name = "negate";
  int first = 1;
  if (const int bad = parse_command_line(s, argc, argv, &first)) return bad;
  g_negate = &s;
  install_flag_handler(SIGUSR1, on_memory_signal);
  set_out_of_memory_handler(negate_lack_of_memory);
  const PollHook old_hook = set_poll_hook(negate_poll);
  const int status = run_inputs(s, argc, argv, first, negate_problem);
  set_poll_hook(old_hook);
  set_out_of_memory_handler(nullptr);
  g_negate = nullptr;
  return status;
}

}  // namespace velquor::twolevel
