/*
 * Reads the optional time-out setting and runs a problem callback over a list of inputs.
 * parse_command_line fills the timer fields of the Session and gives the index of the first file,
 * where run_inputs starts. For each input that opens, solve_all calls the callback until it
 * returns 0. Failures collect in s.failed, which decides the exit status at the end.
 */
#include "synth/twolevel/filter.h"

#include "synth/twolevel/problem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace velquor::twolevel {

int parse_command_line(Session& s, int argc, char** argv, int* first_file) {
  *first_file = 1;
  // A lone "-" is not an option but the name for standard input, so it is left for run_inputs.
  if (argc < 2 || argv[1][0] != '-' || argv[1][1] == '\0') return 0;
  const char* opt = argv[1];
  *first_file = 2;
  if (opt[1] != 't') {
    std::fprintf(s.err, "'-%c' is unknown option\n", opt[1]);
    return 1;
  }
  char kind = opt[2];
  if (kind == '\0') {
    std::fputs("'-t' needs a timer specification: 'r','v','p' is available\n", s.err);
    return 1;
  }
  switch (kind) {
    case 'r':
    case 'R':
      kind = 'r';
      break;
    case 'v':
    case 'V':
      kind = 'v';
      break;
    case 'p':
    case 'P':
      kind = 'p';
      break;
    default:
      std::fprintf(s.err, "'%c' is invalid for timer specification 'r','v','p' is available\n", kind);
      return 1;
  }
  // The decimal conversion of the rest, as atoi reads it but clamped instead of overflowing.
  long n = 0;
  // "-tv30" gives kind 'v' and 30 seconds. Missing or non-numeric seconds, as in "-tv", leave n at
  // 0 and are refused below.
  if (opt[3] != '\0') {
    errno = 0;
    n = std::strtol(opt + 3, nullptr, 10);
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
  }
  if (n <= 0) {
    std::fprintf(s.err, "'%d' seconds is illegal time-out value\n", static_cast<int>(n));
    return 1;
  }
  s.has_timeout = true;
  s.kind = kind;
  s.seconds = static_cast<int>(n);
  return 0;
}

namespace {

IntervalTimer g_interval_timer;

void solve_all(Session& s, std::FILE* in, const char* name, int (*problem)(Session&, std::FILE*)) {
  s.input_name = name;
  s.problems_read = 0;
  Timer* timer = s.timer ? s.timer : &g_interval_timer;
  for (;;) {
    // Armed anew for each call, so one slow problem does not use up the time of the next.
    if (s.has_timeout) timer->arm(s.kind, s.seconds);
    const int more = problem(s, in);
    if (s.has_timeout) timer->disarm();
    s.Process = "idle";
    if (!more) break;
  }
  // The callback returns 0 to end the loop whatever the reason, so the stream's own flag is what
  // shows a read error.
  if (std::ferror(in)) {
    std::fprintf(s.err, "%s: read error\n", s.name);
    s.failed = true;
  }
}

}  // namespace

// Every input in turn; a name that cannot be opened is reported and makes the run fail at the
// end, after the other inputs have been answered.
int run_inputs(Session& s, int argc, char** argv, int first, int (*problem)(Session&, std::FILE*)) {
  if (first >= argc) {
    solve_all(s, stdin, "standard input", problem);
  } else {
    for (int k = first; k < argc; ++k) {
      if (std::strcmp(argv[k], "-") == 0) {
        solve_all(s, stdin, "standard input", problem);
        continue;
      }
      std::FILE* in = std::fopen(argv[k], "r");
      if (in == nullptr) {
        std::fprintf(s.err, "%s is not found.\n", argv[k]);
        s.failed = true;
        continue;
      }
      solve_all(s, in, argv[k], problem);
      std::fclose(in);
    }
  }
  // Output is buffered, so a failed write may show only at this flush; ferror() has to come after
  // it.
  std::fflush(s.out);
  if (std::ferror(s.out)) {
    std::fprintf(s.err, "%s: cannot write the answer\n", s.name);
    s.failed = true;
  }
  return s.failed ? 1 : 0;
}

}  // namespace velquor::twolevel
