/*
 * Runs the command language: words are read from a terminal, a pipe or a script, handed to
 * run_command, and taken as script names when no command matches. Scripts run by recursion of the
 * same loop, sharing the arguments and the global network state. The tokenizer leaves the newline
 * unread, so whoever finishes a line must skip it. Fatal errors end either the process or just the
 * command, and the time limit either exits or throws, depending on two global flags. The main
 * function sets up options, signals and limits before it enters the loop.
 */
#include "logic/lorin/shell.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "logic/lorin/commands.h"
#include "logic/lorin/fatal.h"
#include "logic/lorin/network.h"
#include "runtime/banner.h"
#include "runtime/child_process.h"
#include "runtime/install_tree.h"
#include "runtime/output_check.h"

namespace velquor::lorin {

// Set once in lorin_main. It decides whether end_program throws back towards the prompt or exits
// with status 1.
bool interactive_session = false;
// run_transduction sets this while its step runs, because it catches LimitReached there and can
// keep the network. With the flag off, interrupt_chk exits instead.
bool limit_throws = false;

// Does not return in either case, which report_error and LineReader::fail rely on. Callers that
// hold resources must release them by destructors, since an interactive session leaves by an
// exception.
void end_program() {
  std::fflush(stdout);
  if (interactive_session) throw CommandAbandoned{};
  std::exit(1);
}

void report_error(const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "[Error!!] %s\n", message);
  end_program();
}

namespace {

// CPU time of this process in user mode, so time spent waiting at the prompt or in child processes
// does not count towards the limit. For example, 2 s and 500000 us give 2.5.
double user_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6;
}

// Inserts the argument of "$n" (the module name for n = 0) after the "$". On a shell line
// (`quote`) the text is shell-quoted: a module name comes from an input file and must reach
// the shell as one word, never as commands of its own.
void insert_argument(const Source& src, std::string& word, bool quote) {
  // Without digits n stays 0, so "$" and "$0" both mean the module name. "$12x" reads 12 and puts
  // the x back for the caller. A number beyond the argument count inserts nothing.
  int n = 0;
  int c;
  while ((c = std::fgetc(src.in)) != EOF && c >= '0' && c <= '9') n = n * 10 + (c - '0');
  if (c != EOF) std::ungetc(c, src.in);
  const std::string* text = nullptr;
  if (n == 0)
    text = &GL.module;
  else if (n <= static_cast<int>(src.args->size()))
    text = &(*src.args)[static_cast<size_t>(n - 1)];
  if (text == nullptr || text->empty()) return;
  word += quote ? runtime::shell_quote(*text) : *text;
}

}  // namespace

// Returns -1 when the input ends before a word starts, otherwise 97, even if the word is empty.
// The delimiter is put back: for "sgs ; note" the first call gives "sgs", the second swallows the
// comment and gives an empty word, with the newline still to be read.
int get_token_in_line(const Source& src, std::string& word) {
  word.clear();
  int c;
  do c = std::fgetc(src.in);
  while (c == ' ' || c == '\t');
  if (c == EOF) return -1;
  // The first word of a shell line holds shell text: what "$n" inserts there is quoted.
  const bool shell = c == '!';
  if (c == ';') {
    while ((c = std::fgetc(src.in)) != EOF && c != '\n') {
    }
    if (c == '\n') std::ungetc(c, src.in);
    return 97;
  }
  for (;;) {
    if (c == EOF) return 97;
    if (c == ' ' || c == '\t' || c == '\n' || c == ';') {
      std::ungetc(c, src.in);
      return 97;
    }
    if (c == '\\') {
      c = std::fgetc(src.in);
      if (c == EOF) return 97;
      if (c != '\n') word.push_back(static_cast<char>(c));
    } else if (c == '$') {
      insert_argument(src, word, shell);
    } else {
      word.push_back(static_cast<char>(c));
    }
    c = std::fgetc(src.in);
  }
}

// Appends the rest of the line to text without clearing it first. Unlike in get_token_in_line,
// blanks are kept and ";" starts no comment; the newline is again left for the caller.
void get_line(const Source& src, std::string& text, bool quote) {
  for (;;) {
    int c = std::fgetc(src.in);
    if (c == EOF) return;
    if (c == '\n') {
      std::ungetc(c, src.in);
      return;
    }
    if (c == '\\') {
      c = std::fgetc(src.in);
      if (c == EOF) return;
      if (c != '\n') text.push_back(static_cast<char>(c));
    } else if (c == '$') {
      insert_argument(src, text, quote);
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
}

// Consumes through the newline. One that directly follows "@" does not count, so the next line is
// skipped as well.
void skip_lf(std::FILE* in) {
  int prev = 0, c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n' && prev != '@') return;
    prev = c;
  }
}

void report_time(const char* label) {
  const double t = user_seconds();
  std::printf("#%s#Execution time %.2f sec\n", label, t);
  std::fflush(stdout);
}

// Long computations call this to stop. The seconds are truncated before the comparison: with a
// limit of 10, 9.99 s passes and 10.00 s stops.
void interrupt_chk() {
  if (interrupt_flag) {
    std::printf("#### Interrupted !! ####\n");
    std::fflush(stdout);
    std::exit(1);
  }
  if (!GL.no_limit && static_cast<long>(user_seconds()) >= GL.time_limit) {
    if (limit_throws) throw LimitReached{};
    std::printf("#### Time Over !! (%d sec) ####\n", GL.time_limit);
    std::fflush(stdout);
    std::exit(1);
  }
}

// The same limit test without side effects, for loops such as those behind transduction_stop_now
// that finish their current change and then leave by themselves.
bool time_is_up() {
  return !GL.no_limit && static_cast<long>(user_seconds()) >= GL.time_limit;
}

namespace {

// Scripts nest as deep as this; a script that runs itself stops there with a message instead
// of running the stack out.
constexpr int kMaxScriptDepth = 200;
int script_depth = 0;
// Set when the nesting limit stopped the scripts: every running script ends, and a run
// under -f ends with status 1.
bool scripts_abandoned = false;

}  // namespace

// Returns 1 when a command said bye, which each enclosing loop passes on, and 0 when the input
// ended or was aborted.
int command_loop(std::FILE* in, int level, const std::vector<std::string>& args,
                 const char* prompt) {
  const bool from_stdin = in == stdin;
  Source src{in, &args};
  std::string word;
  for (;;) {
    // The flag stays set when a script returns here, so each enclosing script loop aborts in turn.
    // The standard input loop goes on and clears it after the next word.
    if (interrupt_flag) {
      std::printf("#### aborted ####\n");
      if (!from_stdin) return 0;
    }
    if (from_stdin) {
      std::printf("%s> ", prompt);
      std::fflush(stdout);
    }
    const int got = get_token_in_line(src, word);
    // Clearing the flag first drops an interrupt that came while waiting for input; the call below
    // is then left to test the time limit, once per word.
    interrupt_flag = 0;
    interrupt_chk();
    if (got < 0) {
      if (from_stdin) std::printf("#### exit ####\n");
      return 0;
    }
    // An empty word means the end of a line or a comment, whose newline is still unread. Without
    // the skip the loop would meet the same newline forever.
    if (word.empty()) {
      skip_lf(in);
      continue;
    }
    Shell shell{src, level};
    CommandResult r;
    try {
      r = run_command(shell, word);
    } catch (const CommandAbandoned&) {
      // A session typed at a terminal goes on with an empty network; scripts end as a whole.
      if (!from_stdin) throw;
      GL.out = stdout;  // a writer's file belongs to the writer, which has dropped it
      initialize();
      continue;
    }
    if (r == CommandResult::kBye) return 1;
    if (r == CommandResult::kDone) {
      // A command may change the supervisor level through its Shell, so the new value is carried
      // over to the next command.
      level = shell.level;
      continue;
    }
    // Any other word names a script, opened as given or in the install tree's script folder.
    skip_lf(in);
    std::string opened = word;
    std::FILE* script = std::fopen(word.c_str(), "r");
    if (script == nullptr) {
      char path[4096];
      runtime::velquor_path(path, sizeof path, runtime::velquor_datadir, "com/lorin.dir");
      opened = std::string(path) + "/" + word;
      script = std::fopen(opened.c_str(), "r");
      if (script == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "[Error!!]  No script file (%s) nor (%s).\n", word.c_str(),
                     opened.c_str());
        const int needed = hidden_command_level(word, level);
        if (needed >= 0)
          std::fprintf(stderr, "        (%s is a command of supervisor level %d: type "
                               "'unveil_expert %d' first.)\n", word.c_str(), needed, needed);
        continue;
      }
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(script, std::fclose);
    // The depth counts scripts started from a loop. One given by -f is entered directly from
    // lorin_main and is not counted, so 200 more can nest below it.
    if (script_depth >= kMaxScriptDepth) {
      std::fflush(stdout);
      std::fprintf(stderr, "[Error!!]  Script files nested too deeply (%d levels): %s\n",
                   kMaxScriptDepth, opened.c_str());
      scripts_abandoned = true;
    } else {
      std::printf("#### enter script file (%s) ####\n", opened.c_str());
      ++script_depth;
      // The script sees the same arguments as its caller, so "$1" means the same at every depth.
      // The level is passed by value: a change made inside the script ends with it.
      const int r = command_loop(script, level, args, prompt);
      --script_depth;
      if (r == 1) return 1;
      if (!scripts_abandoned) std::printf("#### exit (%s) ####\n", opened.c_str());
    }
    if (scripts_abandoned) {
      if (!from_stdin) return 0;
      scripts_abandoned = false;  // the terminal session goes on
    }
  }
}

namespace {

const char* const kPage1[] = {
    "[misc]       [input]      [output]     [net]        [status]          ",
    " help         in_pla       out_pla      prefact      print_names      ",
    " echo         in_nlif      out_nlif     sgs          print_cost       ",
    " bye          in_blif      out_blif     condis       print_level      ",
    " name                      out_blifs    condisa      print_gate       ",
    " verbose                   out_nld      gm           print_givenf     ",
    "                                        cpb          print_givenf_cube",
    "  [invoke]                              map          print_outf       ",
    "   !<string>                            sgsm         print_outf_cube  ",
    "                                        pruning      print_func       ",
    "  [script]                              constant     print_func_cube  ",
    "   <file_name>                          unmap        print_cspf       ",
    "                                        resynthesis  print_cspf_cube  ",
    "  [arguments]       [module_name]                    print_args       ",
    "   $1 $2 $3 ...      $0 or $                                          ",
    "                                                                      ",
    "  type  'help lorin'           for more information                   ",
    "  type  'help <command_type>'  for command summary (e.g., 'help misc')",
    "  type  'help <command_name>'  for detailed command description       ",
};

const char* const kPage2[] = {
    "[misc]       [input]      [output]     [net]        [status]          ",
    " initialize   in_pla1      out_sylon                 print_names_order",
    " set_quick    in_sylon     out_lif                   print_cost1      ",
    " set_mis      in_xlif      out_lif1                  print_cost2      ",
    " set_trace                 out_llif                  print_givenf_data",
    " renum_id                  out_xlif                  print_func_data  ",
    " cal_func                                            print_cspf_data  ",
    " cal_cspf",
    "",
};

}  // namespace

void help_command(const std::string& word, int level) {
  if (word.empty()) {
    if (level >= 2)
      for (const char* line : kPage2) std::printf("%s\n", line);
    for (const char* line : kPage1) std::printf("%s\n", line);
    return;
  }
  char dir[4096];
  runtime::velquor_path(dir, sizeof dir, runtime::velquor_datadir, "doc/lorin");
  const std::string table_path = std::string(dir) + "/HELP.TBL";
  std::FILE* table = std::fopen(table_path.c_str(), "r");
  if (table == nullptr) {
    std::printf("There is no help table (%s/HELP.TBL).\n", dir);
    std::printf("Please set environment variable \"VELQUOR\".\n");
    return;
  }
  const std::vector<std::string> none;
  // The table is read with the command tokenizer, so blank lines and ";" comments are passed over:
  // they give an empty key, which never equals the non-empty word.
  Source src{table, &none};
  std::string key, file;
  for (;;) {
    if (get_token_in_line(src, key) < 0) {
      std::printf("There is no entry for '%s' in help table (%s/HELP.TBL).\n", word.c_str(), dir);
      std::fclose(table);
      return;
    }
    if (key != word) {
      skip_lf(table);
      continue;
    }
    get_token_in_line(src, file);
    break;
  }
  std::fclose(table);
  const std::string path = std::string(dir) + "/" + file;
  // An empty name would leave the path pointing at the folder itself, which can be readable, so it
  // is refused separately.
  if (access(path.c_str(), R_OK) == 0 && !file.empty()) {
    runtime::page_file(path);
  } else {
    std::printf("There is no help file (%s/%s),\n", dir, file.c_str());
    std::printf("which is defined in help table (%s/HELP.TBL).\n", dir);
  }
}

namespace {

// Does nothing but set the flag, since little else is allowed in a signal handler. command_loop
// and interrupt_chk act on it later.
extern "C" void on_sigint(int) { interrupt_flag = 1; }

void usage() {
  std::printf("usage:\n");
  std::printf("        lorin [-f <file_name>] [-t <value>] [<argument> ...]\n");
  std::printf("<options>:\n");
  std::printf("   -f <file_name>  Run under the control of the specified command script file.\n");
  std::printf("                   If -f option is omitted, \"%s\" runs in interactive mode\n",
              "LORIN");
  std::printf("                   accepting commands from standard input.\n");
  std::printf("   -t <value>      Set the limit of execution time in <value> seconds.\n");
  std::printf("<argument>:\n");
  std::printf("   Arguments can be referred by \"$n\" (e.g., $1, $2, $3 ...) in command script.\n");
  std::printf("\n");
  std::printf(" (For more information, please type 'help' in interactive mode.)\n");
}

}  // namespace

void print_version_banner(bool full) {
  if (full)
    runtime::velherald(stdout, "LORIN", nullptr, nullptr);
  else
    std::printf("-*- enter LORIN Version %s -*-\n", "2.4.1");
}

void print_credits() {
  std::printf("LORIN, the logic optimizer of the velquor suite.\n");
  std::printf("Written and maintained by the velquor developers.\n");
}

int lorin_main(int argc, char** argv) {
  std::string script_name;
  bool have_script = false;
  int limit = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      ++i;
      break;
    }
    if (a[1] == '\0') break;  // a lone "-" stays as the first argument
    if (a[1] == 'f' || a[1] == 't') {
      // The value may be attached or be the next argument: "-t30" and "-t 30" both give 30. A
      // missing value prints the usage and returns 1.
      const char* value = a[2] != '\0' ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
      if (value == nullptr) {
        print_version_banner(true);
        usage();
        return 1;
      }
      if (a[1] == 'f') {
        script_name = value;
        have_script = true;
      } else {
        // Text that is not a number gives 0, which, like a negative value, means no limit further
        // down.
        limit = std::atoi(value);
      }
      continue;
    }
    print_version_banner(true);
    if (std::strcmp(a, "-a") == 0) print_credits();
    usage();
    return 1;
  }
  std::vector<std::string> args;
  // What is left becomes "$1" onwards: after "-f run a b", "$1" is a and "$2" is b.
  for (; i < argc; ++i) args.emplace_back(argv[i]);

  std::FILE* script = nullptr;
  if (have_script) {
    script = std::fopen(script_name.c_str(), "r");
    if (script == nullptr) {
      print_version_banner(true);
      std::fflush(stdout);
      std::fprintf(stderr, "[Error!!]  can't open script file (%s).\n", script_name.c_str());
      return 1;
    }
  }
  interrupt_flag = 0;
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);

  initialize();
  print_version_banner(!have_script);
  if (limit > 0) {
    GL.time_limit = limit;
    GL.no_limit = 0;
    if (!have_script) std::printf("  (time limit: %d sec)\n", limit);
  } else {
    GL.no_limit = 1;
  }
  // Piped input is not a session even without -f: a fatal error there ends the program with status
  // 1 rather than returning to a prompt nobody reads.
  interactive_session = !have_script && isatty(STDIN_FILENO);
  command_loop(have_script ? script : stdin, 0, args, "LORIN");
  if (script != nullptr) std::fclose(script);
  // A failed write or abandoned scripts turn into exit status 1 here, although the loop itself
  // ended normally.
  return runtime::finish_standard_output("lorin", GL.write_failed || scripts_abandoned ? 1 : 0);
}

}  // namespace velquor::lorin
