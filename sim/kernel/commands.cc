/*
 * Binds command words to handlers and implements a few of those handlers. A static table is copied
 * once into a vector, and a hash table then maps each word to the address of its vector entry, so
 * lookups use the hash while listings and handler changes use the vector. Until that copy has been
 * made, a lookup finds nothing. The command loop puts the entry's message name into Command before
 * it calls a handler, and takes the handler's return value as the new status.
 */
#include "sim/kernel/commands.h"

#include <unistd.h>


#include "runtime/hash2.h"
#include "sim/kernel/command_loop.h"
#include "sim/kernel/expr_host.h"
#include "sim/kernel/files_commands.h"
#include "sim/kernel/help.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/macros.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/settings.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/small_commands.h"
#include "sim/kernel/startup.h"

namespace velquor::kernel {

namespace {

// The registered commands in registration order; the entries never move once filled.
std::vector<CommandEntry> Command_list;
// Command word -> its entry, which holds the handler and the message name.
runtime::hash2_table* Cmd_handlers = nullptr;

// A word registered with the placeholder is still found, so the loop reports U99 instead of
// looking for a script of that name.
constexpr Handler kNA = cmd_not_available;

struct Registration {
  const char* word;
  Handler handler;
  // Null means the word doubles as the message name; the row for move gives "module", while marker
  // shares its handler but reports under its own word.
  const char* name;
};

// The registration order is part of the shell's interface (listings of the words follow it).
const Registration kWords[] = {
    {"listen", cmd_listen, nullptr},     {"listenx", cmd_listen, nullptr},
    {"eval", cmd_eval, nullptr},         {"evalx", cmd_eval, nullptr},
    {"leave", cmd_leave, nullptr},       {"speak", cmd_speak, nullptr},
    {"speaka", cmd_speak, nullptr},      {"speakp", cmd_speakp, nullptr},
    {"speakpa", cmd_speakp, nullptr},    {"speakx", cmd_speakx, nullptr},
    {"claim", cmd_speak, nullptr},       {"claima", cmd_speak, nullptr},
    {"claimp", cmd_speakp, nullptr},     {"claimpa", cmd_speakp, nullptr},
    {"claimx", cmd_speakx, nullptr},     {"flush", cmd_flush, nullptr},
    {"vornread", kNA, nullptr},          {"vornload", kNA, nullptr},
    {"vornsave", kNA, nullptr},          {"rename", kNA, nullptr},
    {"lmc", kNA, nullptr},               {"li", kNA, nullptr},
    {"autoinstall", kNA, nullptr},       {"install", kNA, nullptr},
    {"lc", kNA, nullptr},                {"lcn", kNA, nullptr},
    {"move", cmd_move, "module"},        {"marker", cmd_move, nullptr},
    {"rxfer", kNA, nullptr},             {"wxfer", kNA, nullptr},
    {"describe", kNA, nullptr},          {"tree", kNA, nullptr},
    {"lot", kNA, nullptr},               {"fwd", kNA, nullptr},
    {"stop", cmd_stop, nullptr},         {"time", cmd_time, nullptr},
    {"set", kNA, nullptr},               {"memset", kNA, nullptr},
    {"memclr", kNA, nullptr},            {"hold", kNA, nullptr},
    {"release", kNA, nullptr},           {"stsave", kNA, nullptr},
    {"stload", kNA, nullptr},            {"stcmp", kNA, nullptr},
    {"print", kNA, nullptr},             {"task", cmd_task, nullptr},
    {"report", kNA, nullptr},            {"rpt_add", kNA, nullptr},
    {"rpt_rmv", kNA, nullptr},           {"rpt_mv", kNA, nullptr},
    {"rpt_on", kNA, nullptr},            {"rpt_off", kNA, nullptr},
    {"request", kNA, nullptr},           {"req_add", kNA, nullptr},
    {"req_rmv", kNA, nullptr},           {"schedule", kNA, nullptr},
    {"sch_add", kNA, nullptr},           {"sch_rmv", kNA, nullptr},
    {"sch_mv", kNA, nullptr},            {"mkrand", kNA, nullptr},
    {"monitor", kNA, nullptr},           {"mon_add", kNA, nullptr},
    {"mon_off", kNA, nullptr},           {"mon_on", kNA, nullptr},
    {"mon_rmv", kNA, nullptr},           {"mon_stat", kNA, nullptr},
    {"define", cmd_define, nullptr},     {"undef", cmd_undef, nullptr},
    {"rmacro", cmd_rmacro, nullptr},     {"shift", cmd_shift, nullptr},
    {"setenv", cmd_define, nullptr},     {"dir", cmd_dir, nullptr},
    {"ldir", cmd_ldir, nullptr},         {"delete", cmd_delete, nullptr},
    {"resource", cmd_resource, nullptr}, {"exec", cmd_exec, nullptr},
    {"setsvrt", cmd_setsvrt, nullptr},   {"getsvrt", cmd_getsvrt, nullptr},
    {"error", kNA, nullptr},             {"status", cmd_status, nullptr},
    {"message", cmd_severity, nullptr},  {"break", cmd_severity, nullptr},
    {"abort", cmd_severity, nullptr},    {"echo", cmd_echo, nullptr},
    {"echon", cmd_echo, nullptr},        {"echoc", cmd_echo, nullptr},
    {"echocn", cmd_echo, nullptr},       {"if", cmd_if_handler, nullptr},
    {"setbase", cmd_setbase, nullptr},   {"expr", cmd_expr, nullptr},
    {"exprn", cmd_expr, nullptr},             {"sleep", cmd_sleep, nullptr},
    {"verbose", cmd_verbose, nullptr},   {"help", cmd_help, nullptr},
    {"bye", cmd_bye, nullptr},           {"thanks", cmd_thanks, nullptr},
    {"version", cmd_version, nullptr},   {"trace", cmd_trace, nullptr},
    {"peep", cmd_peep, nullptr},         {"genrand", kNA, nullptr},
    {"dbgf", cmd_obsolete, nullptr},     {"init0", cmd_obsolete, nullptr},
    {"vorndemo", cmd_obsolete, nullptr}, {"gatewrightchk", cmd_obsolete, nullptr},
    {"gatewright", cmd_obsolete, nullptr},
    {"else", cmd_else, nullptr},         {"endif", cmd_endif, nullptr},
    {"which", cmd_which, nullptr},       {"memdmp", kNA, nullptr},
    {"author", cmd_author, nullptr},     {"prolog", cmd_obsolete, nullptr},
};

static_assert(sizeof kWords / sizeof kWords[0] == 111, "the shell has 111 command words");

}  // namespace

void register_commands() {
  // A filled vector marks the work as done, so repeated calls, such as those from
  // set_command_handler, neither duplicate entries nor rebuild the hash.
  if (!Command_list.empty()) return;
  Command_list.reserve(std::size(kWords));
  for (const Registration& r : kWords)
    Command_list.push_back(CommandEntry{r.word, r.handler, r.name != nullptr ? r.name : r.word});
  Cmd_handlers = runtime::hash_init2(runtime::hash_string2, runtime::hash_strcmp2, 0);
  // The hash is filled after the last push_back because it is given addresses of entries and of
  // their text. Growing the vector later would move the entries and leave those addresses
  // dangling.
  for (const CommandEntry& e : Command_list) {
    runtime::hash_cat2(Cmd_handlers, runtime::hash2_word_of(e.word.c_str()),
                       runtime::hash2_word_of(&e));
  }
}

const CommandEntry* find_command(const std::string& word) {
  // A lookup before registration gives null, which the loop treats like an unknown word and passes
  // to listen_script.
  if (Cmd_handlers == nullptr) return nullptr;
  return runtime::hash2_ptr<const CommandEntry>(
      runtime::hash_get2(Cmd_handlers, runtime::hash2_word_of(word.c_str()), 0));
}

const std::vector<CommandEntry>& command_words() { return Command_list; }

// Registers the table first, so a subsystem may call this before anyone else has. The entry is
// changed in place, which is enough because the hash points at the same entry; its message name
// stays, and an unregistered word changes nothing.
void set_command_handler(const std::string& word, Handler handler) {
  register_commands();
  for (CommandEntry& e : Command_list)
    if (e.word == word) e.handler = handler;
}

int cmd_not_available(Tokens& t) {
  return error_print("U99", 200, "Sorry! '%s' is not available yet.\n", t[0].c_str());
}

int cmd_obsolete(Tokens&) { return error_print("U99", 200, "Sorry! This command is obsoleted.\n"); }

int cmd_echo(Tokens& t) {
  // Both choices come from the spelling of the word: the prefix "echoc" selects the claiming
  // stream and a final n drops the newline. So echocn writes to claiming without a newline, and
  // echon writes to speaking without one.
  std::FILE* out = t[0].compare(0, 5, "echoc") == 0 ? claiming : speaking;
  const bool newline = t[0].back() != 'n';
  for (size_t i = 1; i < t.size(); ++i) {
    if (i > 1) std::fputc(' ', out);
    std::fputs(t[i].c_str(), out);
  }
  if (newline) std::fputc('\n', out);
  return 0;
}

int cmd_which(Tokens& t) {
  if (t.size() < 2) return error_print("U00", 200, "Usage %s {<command>}\n", Command.c_str());
  for (size_t i = 1; i < t.size(); ++i) {
    const std::string& w = t[i];
    // Builtins are checked first, as in the command loop, so a script with the same name as a
    // command is not listed.
    if (find_command(w) != nullptr) {
      std::fprintf(speaking, "%s: %s builtin.\n", w.c_str(), program_identity().banner);
      continue;
    }
    std::string found;
    if (w.find('/') != std::string::npos) {
      if (access(w.c_str(), R_OK) == 0) found = w;
    } else {
      found = path_get("KAIROPATH", w);
    }
    if (!found.empty())
      std::fprintf(speaking, "%s\n", found.c_str());
    else
      error_print("U94", 1, "no %s.\n", w.c_str());
  }
  return 0;
}

// Ends the shell with the given status, or without an argument with Last_stat, which do_cmd stored
// after the previous command. The code relies on farewel not returning: otherwise the first call
// would fall through to t[1], which does not exist then, and the last would leave the function
// without a return value. A malformed number keeps the shell running with error U03.
int cmd_bye(Tokens& t) {
  if (t.size() < 2) farewel(Last_stat);
  int64_t status;
  if (!get_signed_int(t[1], status))
    return error_print("U03", 200, "'%s' is Illegal integer.\n", t[1].c_str());
  farewel(static_cast<int32_t>(status));
}

int cmd_version(Tokens&) {
  std::fprintf(speaking, "%s\n", "2.4.1");
  return 0;
}

}  // namespace velquor::kernel
