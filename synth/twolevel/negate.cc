// negate: the cover complementer.
#include <cstdlib>

#include "synth/cube/algorithms.h"
#include "synth/cube/cover_text.h"
#include "synth/cube/poll.h"
#include "synth/twolevel/filter.h"
#include "synth/twolevel/problem.h"

namespace velquor::twolevel {

using namespace velquor::cube;

namespace {

// The poll and lack-of-memory callbacks take no arguments, so they reach the session through this
// pointer. It must be set for as long as either can run, which is why negate_main sets it before
// run_tool and clears it afterwards.
Session* g_negate = nullptr;

[[noreturn]] void negate_lack_of_memory() {
  std::fputs("negate: Sorry lack of memory!", g_negate->err);
  std::fflush(g_negate->out);
  std::exit(2);
}

bool negate_poll() {
  Session& s = *g_negate;
  // Lack of memory ends the process with status 2, while a time-out still leads to an answer, so
  // memory is checked first.
  if (g_memory_exhausted) negate_lack_of_memory();
  return timed_out(s);
}

void progress(Session& s, const char* message) {
  std::fputs(message, s.err);
  std::fflush(s.err);
}

// The answer after a time-out: F and DC as far as they got, and as FB the expanded complement,
// the unexpanded one, or an empty cover.
void timer_expired(Session& s) {
  // Cleared first, so that a further timer signal does not count while the fallback is printed.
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

// Merges F, takes its complement from Universe and expands that. Each phase runs only if the one
// before it succeeded; otherwise timer_expired prints the answer. Both ways return 1, so the
// caller goes on to the next problem; 0 comes only when begin_problem reports no problem.
int negate_problem(Session& s, std::FILE* in) {
  s.timer_live = false;
  progress(s, "(negate)reading cubes....");
  if (!begin_problem(s, in, "negate")) return 0;
  Obj local = 0;
  replace(&F_cover, read_cover(in));
  replace(&DC_cover, read_cover(in));
  // Reading it still moves the stream past this cover, towards the next problem.
  replace(&local, read_cover(in));  // the input's FB: read and ignored
  std::fputs("Done!\n", s.err);
  counts_line(s.err, cover_nof_cubes(F_cover), cover_nof_cubes(DC_cover), cover_nof_cubes(local));

  // Set only after reading, so a time-out does not stop in the middle of the problem's text.
  s.timer_live = true;
  bool ok = !poll_point();
  if (ok) {
    progress(s, "(negate)initialy merging....");
    ok = take(&F_cover, with_dont_cares(merge_one_apart, F_cover));
  }
  if (ok) {
    std::fputs("Done!\n", s.err);
    progress(s, "(negate)computing FB cover....");
    ok = take(&Alt_cover, dsj_cover(Universe, F_cover));
  }
  if (ok) {
    std::fputs("Done!\n", s.err);
    progress(s, "(negate)expanding FB cover....");
    // expand gets a copy, so Alt_cover stays as the fallback if the expansion is cut short.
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
  const int status = run_tool(s, argc, argv, first, negate_poll, negate_lack_of_memory, negate_problem);
  g_negate = nullptr;
  return status;
}

}  // namespace velquor::twolevel
