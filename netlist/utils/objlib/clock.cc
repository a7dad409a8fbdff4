/*
 * Takes CPU times afresh from getrusage at each query, so they need no time_init; elapsed time is
 * the difference between two gettimeofday readings.
 */
#include "netlist/utils/objlib/clock.h"

#include <sys/resource.h>
#include <sys/time.h>

namespace velquor::objlib {
namespace {

bool started = false;
timeval start{};

// 2 s and 500000 us give 2.5.
double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

rusage usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u;
}

}  // namespace

void time_init() {
  if (started) return;
  gettimeofday(&start, nullptr);
  started = true;
}

double time_get_user() { return seconds(usage().ru_utime); }
double time_get_system() { return seconds(usage().ru_stime); }

double time_get_elapsed() {
  if (!started) return 0;
  timeval now{};
  gettimeofday(&now, nullptr);
  return seconds(now) - seconds(start);
}

}  // namespace velquor::objlib
