/*
 * Runs a Prolog session from its arguments to its exit status. call_prolog checks the memory,
 * builds an argv, takes over the interrupt keys and calls aim_prolog, which resets the outcome
 * counters, runs aim_prolog_real and cleans up. aim_prolog_real first loads an image or the
 * builtins, then the named sources, then standard input, so later text can use the clauses already
 * loaded. Outcomes travel through globals such as aim_success and lost_write_count, so one run
 * must end before the next begins.
 */
#include "prolog/toplevel.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "prolog/builtins.h"
#include "prolog/clause_store.h"
#include "prolog/image.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/output_files.h"
#include "prolog/reader.h"
#include "runtime/install_tree.h"

namespace velquor::prolog {

// Emptied on entry to call_prolog, so values from an earlier run do not reach the next one.
OptionSwitch c_p_matrix[kOptionSwitches];
ImageNameFn ___image_file_path = nullptr;

namespace {

std::string data_path(const char* relative) {
  std::string path;
  runtime::install_path(path, runtime::velquor_datadir, relative, 4096);
  return path;
}

// Each text starts with all three stacks at their bottoms, so nothing a previous text left on them
// is kept.
void consult_at_bottoms(int mode, std::FILE* fp) {
  consult(mode, fp, GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
}

// A signal handler may do very little, so it just raises a flag and leaves the stopping to
// ordinary code.
void set_quit(int) { TRANS_quit = 1; }

}  // namespace

void clear_option_switches() {
  for (OptionSwitch& s : c_p_matrix) s = OptionSwitch{};
}

void run_clean_up(bool succeeded) {
  std::fflush(stdout);
  blt_notrace();
  blt_notracet();
  blt_noshow();
  if (!succeeded) {
    blt_vorn_seen();
    blt_search5();
    blt_seen_all();
    blt_intmini2();
    TRANS_break_set = 0;
  }
}

int aim_prolog(int argc, char** argv) {
  // Both globals outlive a run; a loss counted earlier would otherwise turn a good run into status
  // 1.
  aim_success = 0;
  lost_write_count = 0;
  const int status = aim_prolog_real(argc, argv);
  run_clean_up(aim_success != 0);
  // The clean-up closes the files left open by see: a write lost there fails the run too.
  return lost_write_count != 0 ? 1 : status;
}

int aim_prolog_real(int argc, char** argv) {
  std::fputs("usage:\n", stdout);
  std::fputs("        prolog\n", stdout);
  std::fputs("        prolog <source_file_name> ...\n", stdout);
  std::fputs("        prolog -i <image_file_name> <source_file_name> ...\n", stdout);
  prompt = "> ";
  head_name_reset();
  blt_notrace();
  blt_notracet();
  int status = 0;
  int next = 1;
  // The option is recognised only as the first argument; anywhere later "-i" is opened as a
  // source.
  if (argc > 1 && std::string(argv[1]) == "-i") {
    if (argc < 3) {
      std::fputs("prolog: bad format\n", stdout);
      return 1;
    }
    std::FILE* fp = std::fopen(argv[2], "rb");
    if (fp == nullptr) {
      std::printf("prolog: can't open '%s'\n", argv[2]);
      return 1;
    }
    std::printf("loading image file(%s)....\n", argv[2]);
    std::fflush(stdout);
    const int loaded = image_load(fp);
    std::fclose(fp);
    if (loaded != 0) {
      std::fputs("prolog: wrong image.\n", stdout);
      return 1;
    }
    // The clauses now come from the image, so an index made for the earlier contents no longer
    // fits.
    clause_index_invalidate();
    next = 3;
  } else {
    const std::string path = data_path("com/prg_blt.pl");
    std::FILE* fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr) {
      std::printf("prolog: can't open '%s'\n", path.c_str());
      return 1;
    }
    max_bltin_pred_id = consult(1, fp, GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
    std::fclose(fp);
  }
  // Marks where the builtins or the image end and the clauses of the sources begin.
  db_append_start_posit = db_append_posit;
  for (int i = next; i < argc; ++i) {
    std::printf("loading source file(%s)....\n", argv[i]);
    std::FILE* fp = std::fopen(argv[i], "r");
    // A directory opens for reading but holds no text.
    struct stat st;
    if (fp != nullptr && (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode))) {
      std::fclose(fp);
      fp = nullptr;
    }
    if (fp == nullptr) {
      std::printf("prolog: can't open '%s' skip this\n", argv[i]);
      // An unreadable source makes the final status 1, but the remaining sources are still loaded.
      status = 1;
      continue;
    }
    consult_at_bottoms(0, fp);
    std::fclose(fp);
    // Widened to 64 bits because a hundred times a word count above 42949672 overflows 32 bits.
    // The division rounds down: 999 free words out of 1000 give 99%.
    const std::uint64_t clause_left = std::uint64_t{MEM_SIZE - db_append_posit} * 100 /
                                      (MEM_SIZE - TRAIL_STK_BTM - kDirectoryWords);
    const std::uint64_t atom_left = std::uint64_t{MEM_SIZE + ATOM_AREA_SIZE - atom_append_posit} *
                                    100 / (ATOM_AREA_SIZE - kAtomBuckets);
    std::printf("done!! clause area %d%% remained.\n", static_cast<int>(clause_left));
    std::printf("atom area %d%% remained.\n", static_cast<int>(atom_left));
  }
  consult_at_bottoms(0, stdin);
  std::fflush(stdout);
  // A source that could not be read, a syntax error, a run that filled a stack or a lost write
  // makes the whole run a failure for scripts.
  return (status != 0 || syntax_error_count != 0 || stack_full_count != 0 ||
          lost_write_count != 0)
             ? 1
             : 0;
}

int call_prolog(const std::vector<std::string>& args) {
  clear_option_switches();
  // The areas of model n must fit the array that was allocated.
  if (INIT_MEM_CHK != 1 || current_memory_model() != 2) {
    std::fputs("prolog: the memory of model n is not allocated\n", stdout);
    return 1;
  }
  set_model_registers(2);
  std::vector<std::string> words;
  // Fills the program-name slot, as aim_prolog_real looks for arguments from argv[1] on.
  words.push_back("prolog");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must stay unchanged until the run is
  // over.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // An interrupt during an earlier run may have left the flag raised.
  TRANS_quit = 0;
  struct sigaction quit_action {};
  // sa_flags stays zero, so without SA_RESTART a key press can break off a blocking read of the
  // terminal.
  quit_action.sa_handler = set_quit;
  sigemptyset(&quit_action.sa_mask);
  sigaction(SIGINT, &quit_action, nullptr);
  sigaction(SIGQUIT, &quit_action, nullptr);
  const int status = aim_prolog(static_cast<int>(words.size()), argv.data());
  // The interrupt keys get their default meaning back once the run is over.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGINT, &default_action, nullptr);
  sigaction(SIGQUIT, &default_action, nullptr);
  // The end-of-file mark on stdin is sticky; clearing it lets the caller read from the terminal
  // again.
  std::clearerr(stdin);
  return status;
}

}  // namespace velquor::prolog
