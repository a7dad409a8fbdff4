// kairo's start-up, its globals and its farewell.
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "runtime/banner.h"
#include "runtime/block_alloc.h"
#include "runtime/safe_text.h"
#include "sim/kairo/driver.h"
#include "sim/kairo/program.h"
#include "sim/kairo/shell.h"
#include "sim/kernel/program_identity.h"

namespace velquor::kairo {

Env Environment;
FACILITY* TOP_module = nullptr;
int StopByError = 0;
std::FILE* speaking = stdout;
std::FILE* claiming = stderr;

namespace {

// kairo's names and files where the kernel names its program.
const kernel::ProgramIdentity kKairoIdentity{"kairo", "KAIRO", "KAIRO> ", "", "", "com/kai1_",
                                             model::ModelRelease::R1_1};

bool interactive() { return isatty(0) && isatty(2); }

void rnd_init() {
  timeval tv {};
  gettimeofday(&tv, nullptr);
  srandom(static_cast<unsigned>(tv.tv_usec / 1000));
}

// Reached from the allocator's SIGUSR1: only write(2) and _exit.
void lack_of_memory(int) {
  char buf[256];
  runtime::SafeText l(buf, sizeof buf);
  l.put("Sorry! lack of memory. Bye.\nallocated = ")
      .put(static_cast<std::int64_t>(runtime::mem_inq_area()))
      .put(" Bytes\nused      = ")
      .put(static_cast<std::int64_t>(runtime::mem_inq_used()))
      .put(" Bytes\n");
  ssize_t ignored = write(fileno(claiming), l.data(), l.size());
  (void)ignored;
  _exit(1);
}

}  // namespace

int run(int argc, char** argv) {
  speaking = stdout;
  claiming = stderr;
  rnd_init();
  Start_time = std::time(nullptr);
  rnd_init();
  kernel::set_program_identity(kKairoIdentity);
  if (interactive()) runtime::velherald(stderr, "KAIRO", nullptr, nullptr);
  // kairo's allocator grows by each block exactly, not by chunks: the sizes it reports
  // (resource sys, lack of memory) are its own.
  runtime::mem_set_growth(runtime::Growth::kExact);
  runtime::mem_init();
  model_init();
  driver_init();
  struct sigaction sa {};
  sa.sa_handler = lack_of_memory;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, nullptr);
  listen_init(argc, argv);
  do_cmd(stdin_source());
  std::fflush(speaking);
  if (interactive())
    std::fputs("\n******************************\n*  Good bye, see you later.  *\n******************************\n\n",
               stderr);
  std::fflush(nullptr);
  // A session whose last command failed fails, so that a script run in batch reports it.
  return Environment.last_status != 0 && Environment.last_status != kQuit ? 1 : 0;
}

}  // namespace velquor::kairo
