// The small commands: flush, stop, time, warn, verbose, exec, dir, ldir, echo, sleep and
// resource.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/block_alloc.h"
#include "sim/kairo/commands.h"
#include "sim/kairo/values.h"
#include "sim/model/install.h"

namespace velquor::kairo {

namespace {

// A missing argument prints the current state; only the exact words "on" and "off" change it. Any
// other word leaves the switch as it was and gives -1. `show` is used as the format string, so it
// must hold one %s.
int on_off(Tokens& t, int& word, const char* show, const char* usage) {
  if (t.size() < 2) {
    std::fprintf(speaking, show, word ? "ON" : "OFF");
    return 0;
  }
  if (t[1] == "on") word = 1;
  else if (t[1] == "off") word = 0;
  else {
    std::fputs(usage, claiming);
    return -1;
  }
  return 0;
}

// Entries in name order (bytewise), so that a listing is the same on every file system.
void list_directory(const char* path, const char* prefix) {
  // A directory that cannot be opened is reported here and not passed back, so ldir goes on to its
  // next argument and still returns 0.
  DIR* d = opendir(path);
  if (d == nullptr) {
    std::fprintf(claiming, "Error :(ldir) %s is illegal directory name\n", path);
    return;
  }
  // The names are copied because the next readdir call may overwrite the entry. Nothing is
  // filtered out, so "." and ".." are listed too.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (prefix != nullptr) std::fprintf(speaking, "  %s/%s\n", prefix, n.c_str());
    else std::fprintf(speaking, "  %s\n", n.c_str());
  }
}

void resource_block(const std::string& what) {
  const auto& r = model::Resources;
  // The counters are narrowed to int to match the %8d conversions below.
  auto n = [&](int i) { return static_cast<int>(r[static_cast<std::size_t>(i)]); };
  if (what == "sys") {
    std::fputs("**** SYSTEM RESOURCES ***\n", speaking);
    std::fprintf(speaking, "used memory = %16ld bytes\n", static_cast<long>(runtime::mem_inq_used()));
    // Both times are whole seconds, so the three decimals print as 000.
    std::fprintf(speaking, "spent time  = %16.3f seconds\n", static_cast<double>(std::time(nullptr) - Start_time));
  } else if (what == "fac") {
    std::fprintf(speaking, "** NUMBER OF FACILITIES = %8d \t OCCUPIES %8d BYTES **\n", n(0), n(1));
    std::fprintf(speaking, "module     = %8d\tsubmod        = %8d\tcircuit     = %8d\n", n(3), n(5), n(4));
    std::fprintf(speaking, "termial    = %8d\tinstruct      = %8d\n", n(6), n(7));
    std::fprintf(speaking, "register   = %8d\tmemory        = %8d\n", n(8), n(9));
    std::fprintf(speaking, "stage      = %8d\ttask          = %8d\n", n(10), n(13));
    std::fprintf(speaking, "segment    = %8d\tstate         = %8d\n", n(11), n(12));
    std::fprintf(speaking, "block      = %8d\tstatement     = %8d\tcondition   = %8d\n", n(14), n(15), n(16));
    std::fprintf(speaking, "constant   = %8d\tUNKNOWN       = %8d\n", n(2), n(17));
  } else if (what == "opr") {
    std::fprintf(speaking, "** NUMBER OF OPERATIONS = %8d \t OCCUPIES %8d BYTES **\n", n(18), n(19));
    std::fprintf(speaking, "compute   logical = %8d\tarithmetic = %8d\n", n(24), n(25));
    std::fprintf(speaking, "compute   reduce  = %8d\tlength     = %8d\n", n(23), n(27));
    std::fprintf(speaking, "compute   shift   = %8d\trelational = %8d\n", n(26), n(28));
    std::fprintf(speaking, "compute   encode  = %8d\tdecode     = %8d\n", n(22), n(21));
    std::fprintf(speaking, "TERMINAL  read    = %8d\twrite      = %8d\n", n(29), n(30));
    std::fprintf(speaking, "REGISTER  read    = %8d\twrite      = %8d\n", n(31), n(32));
    std::fprintf(speaking, "MEMORY    read    = %8d\twrite      = %8d\n", n(33), n(34));
    std::fprintf(speaking, "STAGE     trans   = %8d\tcall        = %8d\treturn  = %8d\n", n(35), n(37), n(36));
    std::fprintf(speaking, "TASK      gen     = %8d\trelay       = %8d\tterm    = %8d\n", n(39), n(40), n(38));
    std::fprintf(speaking, "MISC      invoke  = %8d\tconstant    = %8d\tUNKNOWN = %8d\n", n(41), n(20), n(42));
  } else {
    std::fprintf(claiming, "Error :(resource)'%s' is unknown keyword. Usage: resource [fac] [opr] [sys].\n",
                 what.c_str());
  }
}

}  // namespace

std::time_t Start_time = 0;

int flush(Tokens&) {
  std::fflush(speaking);
  std::fflush(claiming);
  return 0;
}

// Stores the number and whether it had a "+", without adding it to the current time here. At time
// 80, "+50" stores 50 as relative, "80" is accepted and "50" is refused as past.
int stop(Tokens& t) {
  if (t.size() < 2) {
    std::fprintf(speaking, "%s%d\n", Environment.stop_relative ? "+" : "", Environment.stop_time);
    return 0;
  }
  const bool relative = !t[1].empty() && t[1][0] == '+';
  // get_int refuses a sign, so the "+" is cut off first. A lone "+" leaves an empty text, which
  // get_int answers with null.
  const std::uint32_t* n = get_int(relative ? t[1].substr(1) : t[1]);
  // The upper limit lets the number fit the signed stop_time below.
  if (n == nullptr || *n > static_cast<std::uint32_t>(INT_MAX)) {
    std::fputs("Error: (stop)Specified time is in illegal formula.\n", claiming);
    return -1;
  }
  // The comparison is made in 64 bits with sign, so a negative current time lets any absolute
  // number through.
  if (!relative && static_cast<std::int64_t>(*n) < Environment.time) {
    std::fputs("Error: (stop)Specified time is past.\n", claiming);
    return -1;
  }
  Environment.stop_relative = relative ? 1 : 0;
  Environment.stop_time = static_cast<std::int32_t>(*n);
  return 0;
}

// A negative time is shown as the word Genesis instead of a number.
int timeof_sim(Tokens&) {
  if (Environment.time >= 0) std::fprintf(speaking, "%d\n", Environment.time);
  else std::fputs("Genesis\n", speaking);
  return 0;
}

int warn(Tokens& t) {
  return on_off(t, Environment.warn, "<<warning switch is %s>>\n", "Error: (warn)Usage 'warn [on|off]'\n");
}

int verbose(Tokens& t) {
  return on_off(t, Environment.verbose, "<<verbose switch is %s>>\n", "Error: (verbose)Usage 'verbose [on|off]'\n");
}

// Runs the second word through sh, or an interactive shell if it is absent or empty, and waits for
// it. The result is the negated wait status, not the exit code: exit code 1 is status 256 and
// gives -256.
int uxcmd(Tokens& t) {
  // Output still buffered at the fork would be copied into the child and could be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::fputs("Error: (exec)Failed to fork.\n", claiming);
    return -1;
  }
  if (pid == 0) {
    if (t.size() > 1 && !t[1].empty()) {
      execlp("sh", "sh", "-c", t[1].c_str(), static_cast<char*>(nullptr));
    } else {
      const char* shell = std::getenv("SHELL");
      if (shell == nullptr) shell = "sh";
      execlp(shell, shell, static_cast<char*>(nullptr));
    }
    // execlp returns only on failure, so reaching this line means that no shell was started.
    std::fputs("Error :(exec)Failed to exec.\n\n", claiming);
    std::fflush(claiming);
    // _exit leaves out the exit handlers and stream flushing inherited from the parent, which is
    // why the message is flushed by hand just above. The parent sees status 32512, 127 times 256.
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child has been collected.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return -status;
}

int dir(Tokens& t) {
  if (t.size() < 2) {
    char buf[1025];
    if (getcwd(buf, sizeof buf) != nullptr) std::fprintf(speaking, "%s\n", buf);
    return 0;
  }
  // The working directory belongs to the whole process, so this also moves later ldir paths and
  // the shells started by exec.
  if (chdir(t[1].c_str()) != 0) {
    std::fprintf(claiming, "Error :(dir) I failed to change the working directory to '%s'.\n", t[1].c_str());
    return -1;
  }
  return 0;
}

int list(Tokens& t) {
  if (t.size() < 2) {
    list_directory(".", nullptr);
    return 0;
  }
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (i > 1) std::fputs("\n", speaking);
    std::fprintf(speaking, "%s\n", t[i].c_str());
    list_directory(t[i].c_str(), t[i].c_str());
  }
  return 0;
}

int echo(Tokens& t) {
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (i > 1) std::fputc(' ', speaking);
    // The words go out through fputs, so a percent sign in them is printed as it is.
    std::fputs(t[i].c_str(), speaking);
  }
  std::fputc('\n', speaking);
  return 0;
}

int no_ope(Tokens& t) {
  if (t.size() < 2) return 0;
  // The literal may carry a base letter, so "X10" sleeps for 16 seconds.
  const std::uint32_t* n = get_int(t[1]);
  if (n == nullptr) {
    std::fprintf(claiming, "Error :(sleep) '%s' is an illegal integer.\n", t[1].c_str());
    return -1;
  }
  // Pending output has to be written before the pause, or it could appear only after it.
  std::fflush(speaking);
  std::fflush(claiming);
  sleep(*n);
  return 0;
}

int inq_rsc(Tokens& t) {
  if (t.size() < 2) {
    resource_block("sys");
    return 0;
  }
  // An unknown keyword is reported by resource_block, and the remaining ones are still printed;
  // the status stays 0.
  for (std::size_t i = 1; i < t.size(); ++i) resource_block(t[i]);
  return 0;
}

}  // namespace velquor::kairo
