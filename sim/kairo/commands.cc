// The command table and the command loop.
#include "sim/kairo/commands.h"

#include <cstdio>

namespace velquor::kairo {

namespace {

// Reads commands one at a time, finds the handler for the first word and runs it until the source
// that the loop was started for ends. do_cmd takes token lists from get_cmd, asks find_command for
// the handler, and hands any word that is not listed to listen as a script. The base pointer marks
// the frame where this call of the loop stops; frames above it are left first. A status of kQuit
// ends the loop at once, and other failures unwind scripts only while StopByError is on.
struct Command {
  const char* word;
  Handler handler;
};

// Searched in this order, the word compared exactly.
const std::vector<Command> kCommands = {
    {"listen", listen},       {"eval", eval},           {"leave", cmd_leave},
    {"speak", speak},         {"speaka", speaka},       {"claim", claim},
    {"claima", claima},       {"flush", flush},         {"vornread", vornread},
    {"vornload", vornload},   {"vornsave", vornsave},   {"rename", cmd_rename},
    {"lmc", lmc},             {"install", install},     {"autoinstall", auto_install},
    {"move", module},         {"marker", alt_mod},      {"describe", describe},
    {"lc", lc},               {"lcn", lcn},             {"rxfer", xfer_r},
    {"wxfer", xfer_w},        {"tree", dmptree},        {"set", set},
    {"memset", setmem},       {"memclr", setall},       {"hold", hold},
    {"release", release},     {"print", print},         {"task", get_tasks},
    {"forward", forward},     {"stop", stop},           {"time", timeof_sim},
    {"warn", warn},           {"report", report},       {"rpt_on", rpt_on},
    {"rpt_off", rpt_off},     {"rpt_add", add_rpt},     {"rpt_rmv", rm_rpt},
    {"rpt_mv", mv_rpt},       {"request", request},     {"req_add", req_add},
    {"req_rmv", req_rmv},     {"schedule", schedule},   {"sch_add", sch_add},
    {"sch_rmv", sch_rmv},     {"sch_mv", sch_mv},       {"define", define},
    {"setenv", set_env},      {"shift", cmd_shift},     {"exec", uxcmd},
    {"dir", dir},             {"ldir", list},           {"echo", echo},
    {"verbose", verbose},     {"sleep", no_ope},        {"help", help},
    {"resource", inq_rsc},    {"memsetl", memsetl},     {"memsetb", memsetb},
    {"memdmp", memdmp},       {"setbase", expr_base},   {"errorstop", errorStop},
    {"setuz", setUzChars},    {"set01", setBoolChars}};

}  // namespace

// Returns the first match, or nullptr, which do_cmd takes to mean a script name and not an error.
Handler find_command(const std::string& word) {
  for (const Command& c : kCommands)
    if (word == c.word) return c.handler;
  return nullptr;
}

int do_cmd(const void* base) {
  for (;;) {
    // A string that left its own frame has ended this loop: the sources below it belong to
    // the loops that called it.
    if (!on_stack(base)) return 0;
    Tokens t = get_cmd();
    // An empty line skips the dispatch but still reaches the end-of-script tests below.
    if (!t.empty()) {
      if (Environment.verbose) {
        for (const std::string& s : t) std::fprintf(claiming, "'%s' ", s.c_str());
        std::fputs("\n", claiming);
      }
      // Handled ahead of the table, so last_status keeps the value of the previous command.
      if (t[0] == "bye") return kQuit;
      int status;
      if (Handler h = find_command(t[0])) {
        status = h(t);
      } else {
        // Any other word names a script, run with the rest of the line as its arguments.
        t.insert(t.begin(), "listen");
        // The line "boot 5" arrives here as "listen boot 5", so t[1] is the file.
        status = listen(t);
      }
      Environment.last_status = status;
      if (status == kQuit) return kQuit;
      if (status != 0 && StopByError) {
        if (listening() != base) {
          while (listening() != base) leave(nullptr);
        } else if (!evaluating()) {
          while (LISTEN_state == 1) get_cmd();
        }
      }
    }
    if (LISTEN_state == 3 && Environment.verbose) std::fputs("****end_of_script****\n", stdout);
    if (LISTEN_state != 3) continue;
    // Leaves ended sources down to base; a source that can still be read stops the unwinding, and
    // the loop goes on with it.
    while (listening() != base) {
      leave(nullptr);
      if (LISTEN_state != 3) break;
    }
    if (LISTEN_state != 3) continue;
    if (evaluating()) leave(nullptr);
    return 0;
  }
}

}  // namespace velquor::kairo
