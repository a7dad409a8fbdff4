// prime: the two-level minimizer.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "synth/cube/algorithms.h"
#include "synth/cube/cover_text.h"
#include "synth/cube/poll.h"
#include "synth/twolevel/filter.h"
#include "synth/twolevel/problem.h"
#include "synth/twolevel/pool.h"

namespace velquor::twolevel {

using namespace velquor::cube;

namespace {

Session* g_prime = nullptr;

[[noreturn]] void prime_lack_of_memory() {
  Session& s = *g_prime;
  std::fputs("prime: Sorry lack of memory!", s.err);
  status_report(s);
  std::fflush(s.out);
  std::exit(2);
}

// The poll point of the algorithms: the report and the lack-of-memory exit that the signals
// asked for, and the time-out once the problem has been read.
// Cubes held past this size end the work like a time-out: some covers have no small off-set
// (the complement of a sum of n disjoint products holds 2^n cubes, and 65 of them would fill
// any memory), and an answer with what was found is worth more than none.
constexpr std::int64_t kCubeBytesLimit = std::int64_t{512} << 20;
bool g_cubes_over_limit = false;

bool cubes_over_limit() {
  // A cube takes its words and the list cell that holds it in a cover.
  const std::int64_t bytes = std::int64_t{cube_inq_number()} * (Cube_size + 16) +
                             std::int64_t{list_inq_number()} * 16;
  return bytes > kCubeBytesLimit;
}

bool prime_poll() {
  Session& s = *g_prime;
  if (g_memory_exhausted) prime_lack_of_memory();
  if (g_report_requested) {
    g_report_requested = 0;
    status_report(s);
  }
  if (s.timer_live && cubes_over_limit()) {
    g_cubes_over_limit = true;
    return true;
  }
  return timed_out(s);
}

void phase(Session& s, const char* message, const char* process) {
  std::fputs(message, s.err);
  std::fflush(s.err);
  s.Process = process;
}

void done(Session& s) {
  std::fputs("Done!\n", s.err);
  std::fflush(s.err);
}

// The answer after a time-out: the smaller of the merged input and the final pass over the
// last snapshot, with empty DC and FB covers.
// Why the work stopped, then the answer of a stopped problem: `answer` with empty DC and FB.
void stopped_answer(Session& s, Obj answer) {
  counts_line(s.err, cover_nof_cubes(answer), 0, 0);
  print_part_table(s.out);
  print_cover(s.out, answer);
  print_cover(s.out, 0);
  print_cover(s.out, 0);
}

void say_why_stopped(Session& s) {
  std::fputs(g_cubes_over_limit ? "(prime)Too many cubes!!!\n" : "(prime)Timer Expired!!!\n",
             s.err);
  g_cubes_over_limit = false;
}

void timer_expired(Session& s) {
  s.timer_live = false;
  clear_abandon();
  say_why_stopped(s);
  if (F_cover != 0) {
    replace(&F_cover, expand_last_exp_red(F_cover, FB_cover));
    replace(&F_cover, irredundant(F_cover));
    if (cover_nof_cubes(F_cover) < cover_nof_cubes(Alt_cover)) replace(&Alt_cover, F_cover);
  }
  stopped_answer(s, Alt_cover);
}

// The same minimization started again from the merged input instead of the complement of the
// off-set, silently; it often ends in fewer cubes where the input was already close to a good
// cover. Returns the result (count 0), or null when the work was abandoned.
Obj from_the_input() {
  Obj F = 0, snapshot = 0;
  replace(&F, expand(Alt_cover, FB_cover));
  int best = cover_nof_cubes(F);
  while (!abandoned()) {
    replace(&snapshot, cover_copy(F));
    replace(&F, reduce(F));
    replace(&F, reshape(F));
    replace(&F, expand(F, FB_cover));
    const int n = cover_nof_cubes(F);
    if (best <= n) break;
    best = n;
  }
  clear(&F);
  if (!abandoned()) {
    replace(&snapshot, expand_last_exp_red(snapshot, FB_cover));
    replace(&snapshot, irredundant(snapshot));
  }
  if (abandoned()) clear(&snapshot);
  return release_to_caller(&snapshot);
}

Obj complement(Obj cover) { return dsj_cover(Universe, cover); }

// Work units of the improvement loop from the answer and from the merged input: about a second
// and a quarter of a second on the largest benchmark covers.
constexpr long kImproveBudget[2] = {8000000, 2000000};

bool strictly_smaller(Obj a, Obj b) {
  const int na = cover_nof_cubes(a), nb = cover_nof_cubes(b);
  if (na != nb) return na < nb;
  return cover_literals(a) < cover_literals(b);
}

}  // namespace

int solve_problem(Session& s, std::FILE* in) {
  s.Start = user_ticks();
  s.timer_live = false;
  std::fputs("(prime)reading cubes....", s.err);
  std::fflush(s.err);
  s.Iteration = 0;
  s.Process = "reading";
  if (!begin_problem(s, in, "prime")) return 0;
  Obj F = 0;
  replace(&F, read_cover(in));
  s.Solution = cover_nof_cubes(F);
  replace(&DC_cover, read_cover(in));
  replace(&FB_cover, read_cover(in));
  done(s);
  counts_line(s.err, cover_nof_cubes(F), cover_nof_cubes(DC_cover), cover_nof_cubes(FB_cover));

  // The time-out counts from here on. A merge that it stops leaves a cover of the same
  // function, merged as far as it got, and that is the answer then.
  s.timer_live = true;
  phase(s, "(prime)initially merging F cover....", "initail merging");
  replace(&F, merge_one_apart(F));
  replace(&Alt_cover, cover_copy(F));
  bool ok = !abandoned();

  if (ok) {
    done(s);
    phase(s, "(prime)merging F and DC cover....", "secondary merging");
    if (DC_cover != 0) ok = take(&F, with_dont_cares(merge_one_apart, F));
  }
  if (ok) {
    done(s);
    if (cover_nof_cubes(F) < cover_nof_cubes(Alt_cover)) replace(&Alt_cover, cover_copy(F));
    ok = !poll_point();
  }

  if (ok) {
    phase(s, "(prime)computing FB cover....", "dsj(#) for FB");
    // An off-set that must pass the limit stops here at once, as it would once built that far.
    if (std::max(complement_floor(F), cofactor_floor(F)) * (Cube_size + 16) > static_cast<double>(kCubeBytesLimit)) {
      g_cubes_over_limit = true;
      ok = false;
    } else {
      ok = take(&FB_cover, dsj_cover(Universe, F));
    }
  }
  if (ok) {
    done(s);
    phase(s, "(prime)expanding FB cover....", "expanding FB");
    ok = take(&FB_cover, expand(FB_cover, F));
  }
  if (ok) {
    done(s);
    phase(s, "(prime)re computing F cover....", "dsj(#) for F");
    ok = take(&F, with_dont_cares(complement, FB_cover));
  }
  if (ok) {
    done(s);
    phase(s, "(prime)first expanding F cover....", "first expanding F");
    ok = take(&F, expand(F, FB_cover));
  }
  if (ok) {
    s.Solution = cover_nof_cubes(F);
    done(s);
    for (;;) {
      ++s.Iteration;
      replace(&F_cover, cover_copy(F));  // the snapshot of the best cover so far
      phase(s, "(prime)reducing F cover....", "reducing");
      if (!(ok = take(&F, reduce(F)))) break;
      done(s);
      phase(s, "(prime)reshaping F cover....", "reshaping");
      if (!(ok = take(&F, reshape(F)))) break;
      done(s);
      phase(s, "(prime)reexpanding F cover....", "expanding F");
      if (!(ok = take(&F, expand(F, FB_cover)))) break;
      const int n = cover_nof_cubes(F);
      done(s);
      if (s.Solution <= n) break;
      s.Solution = n;
    }
  }
  if (!ok) {
    timer_expired(s);
    clear_covers(s, &F);
    return 1;
  }

  s.timer_live = false;
  clear(&F);
  s.Process = "final expanding";
  std::fputs("(prime)final-expanding F cover....", s.err);
  std::fflush(s.err);
  replace(&F_cover, expand_last_exp_red(F_cover, FB_cover));
  // The final pass can leave a cube that the others and the don't-cares cover together;
  // dropping such cubes only shortens the answer.
  replace(&F_cover, irredundant(F_cover));
  // The second start may run into the time-out: the answer above is complete, so it stands,
  // given as a timed-out answer is (empty DC and FB covers).
  s.timer_live = true;
  Obj other = 0;
  replace(&other, from_the_input());
  s.timer_live = false;
  bool expired = abandoned();
  clear_abandon();
  if (other != 0 && cover_nof_cubes(other) < cover_nof_cubes(F_cover)) replace(&F_cover, other);
  clear(&other);
  // The improvement loop, under the time-out as well, from the answer and again from the
  // merged input; a cover replaces the answer only when it has fewer cubes, or as many with
  // fewer literals.
  const Obj starts[2] = {F_cover, Alt_cover};
  for (int k = 0; k < 2; ++k) {
    const Obj start = starts[k];
    if (start == 0) continue;
    Obj held = 0;
    replace(&held, start);
    s.timer_live = true;
    replace(&other, improve_cover(held, DC_cover, FB_cover, kImproveBudget[k]));
    s.timer_live = false;
    const bool late = abandoned();
    clear_abandon();
    clear(&held);
    if (other != 0 && strictly_smaller(other, F_cover)) replace(&F_cover, other);
    clear(&other);
    if (late) {
      expired = true;
      break;
    }
  }
  if (expired) {
    say_why_stopped(s);
    stopped_answer(s, F_cover);
    clear_covers(s, &F);
    return 1;
  }
  done(s);
  counts_line(s.err, cover_nof_cubes(F_cover), cover_nof_cubes(DC_cover), cover_nof_cubes(FB_cover));

  phase(s, "(prime)clean up....", "terminating");
  print_part_table(s.out);
  print_f_cover(s.out);
  print_dc_cover(s.out);
  print_fb_cover(s.out);
  clear_covers(s, &F);
  done(s);
  return 1;
}

void status_report(Session& s) {
  static const char rule[] = "-----------------------------------------------------------------------\n";
  std::FILE* e = s.err;
  // The placeholder string counts only while a problem is being solved.
  const int own = s.placeholder != 0 ? 1 : 0;
  const double tps = ticks_per_second();
  const long now = user_ticks();
  std::fputs(rule, e);
  std::fprintf(e, "memory                    = %16d::%16d bytes\n", static_cast<int>(mem_inq_area2()),
               static_cast<int>(mem_inq_used2()));
  std::fprintf(e, "cons cells                = %16d::%16d\n", list_inq_max(), list_inq_number());
  std::fprintf(e, "cubes                     = %16d::%16d\n", cube_inq_max(), cube_inq_number());
  std::fprintf(e, "strings                   = %16d::%16d\n", string_inq_max() - own,
               string_inq_number() - own);
  std::fprintf(e, "CPU time                  = %16.3f seconds\n", static_cast<double>(now - s.Start) / tps);
  std::fprintf(e, "total CPU time            = %16.3f seconds\n",
               static_cast<double>(now - s.Start_all) / tps);
  std::fputs("\n", e);
  std::fprintf(e, "CURRENT PROCESS       = %16s\n", s.Process.c_str());
  std::fprintf(e, "ITERATION             = %16d\n", s.Iteration);
  std::fprintf(e, "SOLUTION( nof cubes ) = %16d\n", s.Solution);
  std::fputs("***F_cover***\n", e);
  print_f_cover(e);
  std::fputs("***DC_cover***\n", e);
  print_dc_cover(e);
  std::fputs("***FB_cover***\n", e);
  print_fb_cover(e);
  std::fputs(rule, e);
  std::fflush(e);
  if (s.prompt_in == nullptr || !isatty(fileno(s.prompt_in))) return;
  for (;;) {
    std::fputs("continue? ", s.out);
    std::fflush(s.out);
    char line[82];
    // The end of input answers like "n": nobody is left to answer.
    if (std::fgets(line, sizeof line, s.prompt_in) == nullptr) std::exit(1);
    if (line[0] == 'y' || line[0] == 'Y') return;
    if (line[0] == 'n' || line[0] == 'N') std::exit(1);
    if (std::strchr(line, '\n') == nullptr) {
      int ch;
      while ((ch = std::fgetc(s.prompt_in)) != EOF && ch != '\n') {
      }
    }
  }
}

int prime_main(int argc, char** argv, Session& s) {
  s.name = "prime";
  s.Process = "idle";
  s.Start_all = user_ticks();
  int first = 1;
  if (const int bad = parse_command_line(s, argc, argv, &first)) return bad;
  g_prime = &s;
  install_flag_handler(SIGINT, on_report_signal);
  install_flag_handler(SIGQUIT, on_report_signal);
  const int status = run_tool(s, argc, argv, first, prime_poll, prime_lack_of_memory, solve_problem);
  g_prime = nullptr;
  return status;
}

}  // namespace velquor::twolevel
