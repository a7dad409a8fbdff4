/*
 * Runs a synthesizer from command line to finished netlist. parse_switches writes most switches
 * straight into the engine's option matrix and returns the memory model, the top module and a
 * failure mark. synth_main then sets up memory, opens a temporary netlist, installs builtins and
 * signal handlers, and lets the engine translate the source. The result is swept and committed
 * over the target only when every step succeeded. The two variants share all of this and differ
 * just in their tables. The netlist object is static, because the exit hook must reach it without
 * arguments.
 */
#include "synth/multilevel/synth_driver.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "prolog/driver.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/toplevel.h"
#include "runtime/banner.h"
#include "runtime/output_check.h"
#include "runtime/replacing_file.h"
#include "synth/multilevel/hsl_sweep.h"
#include "synth/multilevel/synth_builtins.h"

namespace velquor::multilevel {

namespace pl = velquor::prolog;

// The true turns on the test synthesis switches -tsyn_pass and -tsyn_top. Only the three sizes
// listed here are accepted after -mem.
const SynthVariant kScanwright = {
    "scanwright",
    "SCANWRIGHT",
    {{"s", pl::kModelS}, {"m", pl::kModelM}, {"l", pl::kModelL}},
    true,
    "       Specify the size of static area for this program.",
    {"scanwright: logic and test synthesis of the velquor suite", "by the velquor developers",
     ""},
};

// With false here, -tsyn_pass and -tsyn_top are refused as unrecognized keywords.
const SynthVariant kGatewright = {
    "gatewright",
    "GATEWRIGHT",
    {{"s", pl::kModelS},
     {"m", pl::kModelM},
     {"sss", pl::kModelSSS},
     {"ss", pl::kModelSS},
     {"l", pl::kModelL},
     {"ll", pl::kModelLL},
     {"lll", pl::kModelLLL}},
    false,
    "       Specify the size of static area for this program (default: m).",
    {"gatewright: logic synthesis of the velquor suite, by the velquor developers"},
};

namespace {

// The model number is the index, so the order of the names must follow the engine's model
// constants, and kModelCount must not exceed the nine entries. A number out of range gives an
// empty path.
const char* exp_image_file_path(int model) {
  static const char* const names[] = {"com/exp_m.img",  "com/exp_l.img",  "com/exp_n.img",
                                      "com/exp_s.img",  "com/exp_ss.img", "com/exp_sss.img",
                                      "com/exp_ll.img", "com/exp_lll.img", "com/exp_m.img"};
  return model >= 0 && model < pl::kModelCount ? names[model] : "";
}

// The netlist as the program wrote it, swept in place; false when it cannot be read back or
// written again.
bool sweep_file(const std::string& path) {
  std::string text;
  {
    // The inner block closes the input before the same path is opened again and truncated.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    text = buf.str();
  }
  const std::string swept = sweep_hsl(text);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << swept;
  // Flushing before the test brings a write error of still buffered text into the stream state;
  // otherwise it would show up only in the destructor, where nobody sees it.
  out.flush();
  return static_cast<bool>(out);
}

// Just raises a flag, so an interrupt does not stop the process on the spot.
void set_quit(int) { pl::TRANS_quit = 1; }

// The handler's message, made before the handler is installed: a handler never formats.
char g_memory_text[80];

// Keeps to write and _exit, which POSIX allows in a signal handler; stdio and exit are not on that
// list.
void lack_of_memory(int) {
  const ssize_t ignored = write(2, g_memory_text, std::strlen(g_memory_text));
  (void)ignored;
  _exit(1);
}

void claim_to_stdout(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// The flags stay zero: the handler remains installed after a signal, and a blocked system call may
// return early with EINTR instead of being restarted.
void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// The values are indexes into c_p_matrix, so renumbering one would send its switch to another
// entry.
enum class Slot : int {
  kBus = 0, kPost = 1, kTime = 2, kFin = 3, kNld = 4, kPcd = 5, kPcd2 = 6, kFlat = 7,
  kGate = 8, kDc = 9, kLevelFactor = 10, kTsynPass = 11, kTsynTop = 12,
};

void set_text(Slot slot, const char* text) {
  pl::OptionSwitch& s = pl::c_p_matrix[static_cast<int>(slot)];
  s.kind = pl::OptionSwitch::kText;
  s.text = text;
}

void set_number(Slot slot, int value) {
  pl::OptionSwitch& s = pl::c_p_matrix[static_cast<int>(slot)];
  s.kind = pl::OptionSwitch::kNumber;
  s.number = static_cast<std::uint32_t>(value);
}

// The word starts as atoi reads a number: an optional sign, then a digit.
bool reads_as_number(const char* w) {
  // Tells a real 0 from a word such as "abc", for which atoi returns 0 as well.
  if (*w == '+' || *w == '-') ++w;
  return *w >= '0' && *w <= '9';
}

struct FlagSwitch {
  const char* word;
  Slot slot;
  const char* value;
};

// Switches that exclude each other share a slot, so the last one on the line wins: -bus -sel
// leaves sel_org.
constexpr FlagSwitch kFlags[] = {
    {"-bus", Slot::kBus, "bus_org"},  {"-sel", Slot::kBus, "sel_org"},
    {"-nopost", Slot::kPost, "no"},   {"-multi", Slot::kPost, "multi"},
    {"-single", Slot::kPost, "single"}, {"-nld", Slot::kNld, "yes"},
    {"-nonld", Slot::kNld, "no"},     {"-pcd", Slot::kPcd, "yes"},
    {"-nopcd", Slot::kPcd, "no"},     {"-flat", Slot::kFlat, "flat"},
    {"-hie", Slot::kFlat, "hie"},     {"-gate", Slot::kGate, "yes"},
    {"-pla", Slot::kGate, "no"},      {"-dc", Slot::kDc, "yes"},
    {"-nodc", Slot::kDc, "no"},
};

}  // namespace

// The defaults are fixed words in this text; changing a default elsewhere means changing it here
// too. The two %s take the program name and the variant's -mem line, in that order.
void print_usage(const SynthVariant& v, std::FILE* out) {
  std::fprintf(out,
               "usage:\n"
               "        %s <vorn_file_name> <hsl_file_name> [<switches>]\n"
               "<switches>:\n"
               "   {-single | -multi | -nopost} \n"
               "       Specify post-opt process (default: -single).\n"
               "   {-nld | -nonld}\n"
               "       '-nld' generates netlist for data selectors, multi-bit registers, and\n"
               "       bus drivers (default: -nld).\n"
               "   {-hie | -flat}\n"
               "       Specify netlist structure for data selectors (default: -hie).\n"
               "   {-gate | -pla}\n"
               "       '-gate' generates multi-level logic circuits (default: -gate).\n"
               "   {-dc | -nodc}\n"
               "       '-dc' specifies post-opt process using don't care (default: -dc).\n"
               "   -time {r<elapsed time> | v<cpu_time>}\n"
               "       Set the limit of post-opt time (default: v100, that is 100sec).\n"
               "   -fin <param>\n"
               "       Set the limit of fan-ins for NAND, NOR gates (default: 8).\n"
               "   -level_factor <param>\n"
               "       Set the threshold number (reducing fan-ins) for factoring (default: 0).\n"
               "   -mem {sss | ss | s | m | l | ll | lll}\n"
               "%s\n",
               v.program, v.mem_usage);
}

// Starts at argv[3], after the two file names, and stops at the first refused word. Switches
// stored before that stay in the matrix, so a caller must check failed before using the result.
SynthRequest parse_switches(int argc, char** argv, const SynthVariant& v, std::FILE* out) {
  SynthRequest r;
  pl::clear_option_switches();
  int pass = 0;
  std::string top;
  // The message is itself the format. One without %s ignores the word, which is why those calls
  // pass an empty string.
  auto refuse = [&](const char* message, const char* word) {
    std::fprintf(out, message, word);
    std::fputc('\n', out);
    r.failed = true;
  };
  for (int i = 3; i < argc && !r.failed; ++i) {
    const char* w = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    bool known = false;
    for (const FlagSwitch& f : kFlags) {
      if (std::strcmp(w, f.word) != 0) continue;
      set_text(f.slot, f.value);
      // -pcd and -nopcd set two slots, which have to agree.
      if (f.slot == Slot::kPcd) set_text(Slot::kPcd2, f.value);
      known = true;
    }
    if (known) continue;
    if (std::strcmp(w, "-time") == 0) {
      // Needs the letter and a non-zero number: v100 passes, v0 and a bare r do not. The word is
      // stored with its letter, which tells the two kinds of limit apart.
      if (next == nullptr || (next[0] != 'r' && next[0] != 'v') || std::atoi(next + 1) == 0) {
        refuse("v<num> or r<num> is expected.", "");
      } else {
        set_text(Slot::kTime, next);
        ++i;
      }
    } else if (std::strcmp(w, "-fin") == 0 || std::strcmp(w, "-level_factor") == 0 ||
               (v.test_synthesis && std::strcmp(w, "-tsyn_pass") == 0)) {
      // 0 is the documented default of -level_factor, so it is accepted there; every other
      // number switch takes a non-zero value.
      const bool zero_ok = std::strcmp(w, "-level_factor") == 0 && next != nullptr &&
                           reads_as_number(next);
      // So -level_factor 0 is accepted, while -level_factor abc and -fin 0 are refused.
      if (next == nullptr || (std::atoi(next) == 0 && !zero_ok)) {
        refuse("<num> is expected.", "");
      } else {
        const int n = std::atoi(next);
        // The second character alone tells the three switches apart, so a further number switch
        // added to this branch must not begin with the same letter.
        if (w[1] == 'f') set_number(Slot::kFin, n);
        else if (w[1] == 'l') set_number(Slot::kLevelFactor, n);
        else {
          set_number(Slot::kTsynPass, n);
          pass = n;
        }
        ++i;
      }
    } else if (v.test_synthesis && std::strcmp(w, "-tsyn_top") == 0) {
      if (next == nullptr) {
        refuse("<top_module_name> is expected.", "");
      } else {
        set_text(Slot::kTsynTop, next);
        top = next;
        ++i;
      }
    } else if (std::strcmp(w, "-mem") == 0) {
      if (next == nullptr || next[0] == '-') {
        refuse("<size> is expected.", "");
      } else {
        // Stays -1 when no size of this variant matches, so the model constants must not be
        // negative.
        int model = -1;
        for (const MemSize& m : v.mem_sizes)
          if (std::strcmp(next, m.word) == 0) model = m.model;
        if (model < 0) refuse("Unrecognized size (%s)", next);
        else r.model = model;
        ++i;
      }
    } else if (std::strcmp(w, "-author") == 0) {
      for (const char* line : v.author_lines) std::fprintf(out, "%s\n", line);
    } else {
      refuse("Unrecognized keyword (%s)", w);
    }
  }
  // Decided after the loop, so that -tsyn_pass and -tsyn_top may come in either order. With any
  // pass but 2 the request carries no top module.
  if (pass == 2) r.top = top;
  return r;
}

// Ends with status 0 after a finished synthesis or when a file name is missing and only the usage
// is shown. A refused switch, a target that cannot be written, a failed translation, sweep or
// commit ends with 1.
int synth_main(int argc, char** argv, const SynthVariant& v) {
  std::FILE* out = stdout;
  runtime::velherald(out, v.banner_name, nullptr, nullptr);
  pl::INIT_MEM_CHK = 2;
  auto give_usage = [&](int status) {
    // Lets -author work as the only argument, since parse_switches never looks at argv[1].
    if (argc > 1 && std::strcmp(argv[1], "-author") == 0)
      for (const char* line : v.author_lines) std::fprintf(out, "%s\n", line);
    print_usage(v, out);
    return runtime::finish_standard_output(v.program, status);
  };
  if (argc < 3) return give_usage(0);
  const SynthRequest request = parse_switches(argc, argv, v, out);
  // A refused switch is a failed run: scripts must be able to tell it from a synthesis.
  if (request.failed) return give_usage(1);

  // The memory is set up once the whole line is read, for the last -mem given, so that the
  // image loaded always matches the memory's layout.
  pl::set_init_mem_policy(pl::kSynthesizerInitMemPolicy);
  pl::___image_file_path = exp_image_file_path;
  pl::init_mem(request.model, 2);
  std::fflush(out);

  // The program writes the netlist under a temporary name beside the target; only a whole
  // netlist replaces the target, and a failed run leaves no part of one behind.
  // Static, so that a fatal stop of the engine (which exits) still removes the temporary file.
  static std::unique_ptr<runtime::ReplacingFile> hsl_file;
  hsl_file = std::make_unique<runtime::ReplacingFile>(argv[2]);
  runtime::ReplacingFile& hsl = *hsl_file;
  if (hsl.get() == nullptr) {
    std::fprintf(out, "%s: cannot write '%s'\n%s aborted\n", v.program, argv[2], v.program);
    return runtime::finish_standard_output(v.program, 1);
  }

  SynthesisHost host;
  host.program = v.program;
  // The two-level road (-pla) hands each block to the minimizer in a file beside the netlist.
  static const auto remove_cover_file = [] {
    if (hsl_file) std::remove((hsl_file->temp_path() + ".pla").c_str());
  };
  // The hook is a plain function pointer, so the lambda can capture nothing and works through the
  // two statics.
  host.before_exit = [] {
    // Must come before the reset: the cover file's name is built from the temporary path, which is
    // gone once hsl_file is empty.
    remove_cover_file();
    hsl_file.reset();
  };
  install_synthesis_builtins(host);

  pl::set_trans_claim(claim_to_stdout);
  // Cleared before the handlers are installed, so that an early interrupt is not wiped out.
  pl::TRANS_quit = 0;
  std::snprintf(g_memory_text, sizeof g_memory_text, "%s: Sorry lack of memory!", v.program);
  install(SIGUSR1, lack_of_memory);
  install(SIGINT, set_quit);
  install(SIGTERM, set_quit);
  install(SIGQUIT, set_quit);

  // The engine gets the temporary path, not argv[2], and the same model that init_mem was given.
  const int result = pl::trans("exp", argv[1], hsl.temp_path().c_str(), request.model,
                               request.top.empty() ? nullptr : request.top.c_str());
  std::fflush(out);
  // Done ahead of the result check, so the cover file goes after a failed run as well.
  remove_cover_file();
  if (result != 0) {
    std::fprintf(out, "%s aborted\n", v.program);
    return runtime::finish_standard_output(v.program, 1);
  }
  // The order matters: commit is not reached when the sweep fails, and the target then keeps its
  // old content.
  if (!sweep_file(hsl.temp_path()) || !hsl.commit()) {
    std::fprintf(out, "%s: cannot write '%s'\n%s aborted\n", v.program, argv[2], v.program);
    return runtime::finish_standard_output(v.program, 1);
  }
  return runtime::finish_standard_output(v.program, 0);
}

}  // namespace velquor::multilevel
