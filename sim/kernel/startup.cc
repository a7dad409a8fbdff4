#include "sim/kernel/startup.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "runtime/banner.h"
#include "runtime/block_alloc.h"
#include "runtime/messages.h"
#include "runtime/output_check.h"
#include "runtime/safe_text.h"
#include "sim/kernel/children.h"
#include "sim/kernel/commands.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/model_commands.h"
#include "sim/kernel/sim_commands.h"
#include "sim/kernel/monitors.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/random_stimuli.h"
#include "sim/kernel/schedules.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/status_files.h"

namespace velquor::kernel {

namespace {

bool interactive() { return isatty(0) && isatty(2); }

// A fatal message (status 300): its header, built without stdio or allocation, as these
// lines are written from signal handlers.
runtime::SafeText& fatal_header(runtime::SafeText& line, const char* code) {
  Environment.last_status = 300;
  runtime::put_message_header(line, 300, code, Command.c_str(), Cmd_seqnum,
                              TOP_module != nullptr ? &Environment.time : nullptr);
  return line;
}

void write_line(const runtime::SafeText& line) {
  ssize_t ignored = write(fileno(claiming), line.data(), line.size());
  (void)ignored;
}

// Fatal signals: the X00 line, then the process ends by SIGTERM. Only write(2), kill(2) and
// sigaction(2) are used here.
void abort_by_signal(int sig) {
  char buf[512];
  runtime::SafeText l(buf, sizeof buf);
  fatal_header(l, "X00")
      .put("Sorry, ")
      .put(program_identity().name)
      .put(" aborts by SIGNAL ").put(std::int64_t{sig}).put("!.\n");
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
  char buf[512];
  runtime::SafeText l(buf, sizeof buf);
  fatal_header(l, "X99").put("Sorry! lack of memory.\n\tallocated = ");
  l.put(static_cast<std::int64_t>(runtime::mem_inq_area())).put(" Bytes\n\tused      = ");
  l.put(static_cast<std::int64_t>(runtime::mem_inq_used())).put(" Bytes\n");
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
  status = runtime::finish_standard_output(program_identity().name, status);
  std::fflush(nullptr);
  std::exit(status > 255 ? 255 : status);
}

void startup(int argc, char** argv) {
  runtime::mem_init();
  messages_attach();
  if (interactive()) runtime::velherald(stderr, program_identity().banner, nullptr, nullptr);
  ux_init();
  env_init();
  install_signal_handlers();
  register_commands();
  model_commands_init();
  sim_commands_init();
  random_stimuli_init();
  status_files_init();
  schedules_init();
  monitors_init();
  farewel(listen_init(argc, argv));
}

}  // namespace velquor::kernel
