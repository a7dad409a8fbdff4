// The time-out of prime and negate, and the flags that their signal handlers set.
#pragma once

#include <csignal>

namespace velquor::twolevel {

// Set by the handlers; read at the poll points of the cover algorithms.
extern volatile std::sig_atomic_t g_timer_fired;
extern volatile std::sig_atomic_t g_report_requested;
extern volatile std::sig_atomic_t g_memory_exhausted;

// A one-shot time-out, armed before each problem and disarmed after it.
class Timer {
 public:
  virtual ~Timer() = default;
  // kind: 'r' real time, 'v' user CPU time, 'p' user and system CPU time.
  virtual void arm(char kind, int seconds) = 0;
  virtual void disarm() = 0;
  virtual bool expired() = 0;
};

// The system's interval timers (SIGALRM, SIGVTALRM, SIGPROF).
class IntervalTimer : public Timer {
 public:
  void arm(char kind, int seconds) override;
  void disarm() override;
  bool expired() override;

 private:
  int which_ = -1;
};

// Installs a handler that only sets `flag` (persistent, restarting interrupted calls).
void install_flag_handler(int signal, void (*handler)(int));
void on_timer_signal(int);
void on_report_signal(int);
void on_memory_signal(int);

// User CPU time of the process in clock ticks, and the ticks per second.
long user_ticks();
double ticks_per_second();

}  // namespace velquor::twolevel
