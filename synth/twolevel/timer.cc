/*
 * Signal handlers here do nothing but raise flags that other code polls, and one interval timer
 * uses such a flag as its time-out. arm() picks the timer and its signal, installs the handler,
 * clears the shared flag and starts the countdown; disarm() stops the timer picked last, and
 * expired() just reads the flag.
 */
#include "synth/twolevel/timer.h"

#include <sys/time.h>
#include <sys/times.h>
#include <unistd.h>

namespace velquor::twolevel {

volatile std::sig_atomic_t g_timer_fired = 0;
volatile std::sig_atomic_t g_report_requested = 0;
volatile std::sig_atomic_t g_memory_exhausted = 0;

void on_timer_signal(int) { g_timer_fired = 1; }
void on_report_signal(int) { g_report_requested = 1; }
void on_memory_signal(int) { g_memory_exhausted = 1; }

void install_flag_handler(int signal, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(signal, &sa, nullptr);
}

void IntervalTimer::arm(char kind, int seconds) {
  int sig;
  switch (kind) {
    case 'r':
      which_ = ITIMER_REAL;
      sig = SIGALRM;
      break;
    case 'v':
      which_ = ITIMER_VIRTUAL;
      sig = SIGVTALRM;
      break;
    default:
      which_ = ITIMER_PROF;
      sig = SIGPROF;
      break;
  }
  install_flag_handler(sig, on_timer_signal);
  // Cleared before setitimer, so an expiry left over from an earlier run does not count and a new
  // one cannot be wiped out.
  g_timer_fired = 0;
  // The zero it_interval makes the timer fire once.
  struct itimerval v = {};
  v.it_value.tv_sec = seconds;
  setitimer(which_, &v, nullptr);
}

// The flag is left as it is, so expired() still reports a time-out that came before the stop.
void IntervalTimer::disarm() {
  if (which_ < 0) return;
  struct itimerval v = {};
  setitimer(which_, &v, nullptr);
}

bool IntervalTimer::expired() { return g_timer_fired != 0; }

long user_ticks() {
  struct tms t;
  times(&t);
  return static_cast<long>(t.tms_utime);
}

double ticks_per_second() {
  const long n = sysconf(_SC_CLK_TCK);
  return n > 0 ? static_cast<double>(n) : 100.0;
}

}  // namespace velquor::twolevel
