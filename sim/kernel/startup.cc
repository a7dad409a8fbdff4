#include "sim/kernel/startup.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "runtime/banner.h"
#include "runtime/block_alloc.h"
#include "runtime/output_check.h"
#include "sim/kernel/children.h"
#include "sim/kernel/commands.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

namespace {

bool interactive() { return isatty(0) && isatty(2); }

// Async-signal-safe text building for the fatal lines.
struct Line {
  char buf[512];
  size_t len = 0;
  void put(const char* s) {
    while (*s != '\0' && len < sizeof buf) buf[len++] = *s++;
  }
  void put(long v) {
    char d[24];
    int n = 0;
    const bool neg = v < 0;
    unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
      d[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (neg) put("-");
    while (n > 0 && len < sizeof buf) buf[len++] = d[--n];
  }
};

// The header of a fatal message (status 300): these lines are written from signal handlers.
void fatal_header(Line& l, const char* code) {
  Environment.last_status = 300;
  l.len = runtime::format_message_header(l.buf, sizeof l.buf, 300, code, Command.c_str(),
                                         Cmd_seqnum,
                                         TOP_module != nullptr ? &Environment.time : nullptr);
}

void write_line(const Line& l) {
  ssize_t ignored = write(fileno(claiming), l.buf, l.len);
  (void)ignored;
}

// Fatal signals: the X00 line, then the process ends by SIGTERM. Only write(2), kill(2) and
// sigaction(2) are used here.
void abort_by_signal(int sig) {
  Line l;
  fatal_header(l, "X00");
  l.put("Sorry, kairo2 aborts by SIGNAL ");
  l.put(static_cast<long>(sig));
  l.put("!.\n");
  write_line(l);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTERM, &dfl, nullptr);
  kill(getpid(), SIGTERM);
  _exit(255);
}

void prompt_interrupt(int) { Interrupt_flag = 1; }

void on_lack_of_memory(int) { lack_of_memory(); }

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_signal_handlers() {
  for (int sig : {SIGHUP, SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS})
    install(sig, abort_by_signal, 0);
  install(SIGINT, prompt_interrupt, SA_RESTART);
  install(SIGQUIT, prompt_interrupt, SA_RESTART);
  install(SIGUSR1, on_lack_of_memory, 0);
}

// Reached from the allocator's SIGUSR1, so it writes with write(2) and ends with _exit.
void lack_of_memory() {
  Line l;
  fatal_header(l, "X99");
  l.put("Sorry! lack of memory.\n\tallocated = ");
  l.put(static_cast<long>(runtime::mem_inq_area()));
  l.put(" Bytes\n\tused      = ");
  l.put(static_cast<long>(runtime::mem_inq_used()));
  l.put(" Bytes\n");
  write_line(l);
  _exit(255);
}

void farewel(int32_t status) {
  // A file on the speak stack is flushed when it is closed, which reports what it lost.
  if (speaking == stdout) std::fflush(stdout);
  if (interactive())
    std::fputs("\n******************************\n*  Good bye!\n******************************\n\n",
               stderr);
  streams_finish();
  if (status < lost_output_status()) status = lost_output_status();
  status = runtime::finish_standard_output("kairo2", status);
  std::fflush(nullptr);
  std::exit(status > 255 ? 255 : status);
}

void startup(int argc, char** argv) {
  runtime::mem_init();
  messages_attach();
  if (interactive()) runtime::velherald(stderr, "KAIRO2", nullptr, nullptr);
  ux_init();
  env_init();
  install_signal_handlers();
  register_commands();
  farewel(listen_init(argc, argv));
}

}  // namespace velquor::kernel
