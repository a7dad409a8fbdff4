// The built-in help texts, printed on the claiming stream.
#include "sim/kairo/commands.h"

namespace velquor::kairo {

namespace {

// Looks up help texts by topic and prints them on the claiming stream. The help handler scans the
// table from the top, either for one exact topic or, for "all", for the entries marked for it, and
// passes each text to put_text, which turns doubled percent signs into single ones. The table is
// constant and has no link to the command table except the spelling of the words, so a new command
// needs an entry in both places to be runnable and documented.
struct HelpEntry {
  // Compared exactly and with case, so "Listen" or a shortened word finds nothing. It need not be
  // a command in the table of commands.cc: bye is handled by the loop itself, and kairo describes
  // the program.
  const char* topic;
  const char* text;  // a format without arguments: "%%" prints one percent sign
  // Decides only whether "help all" prints the entry. Asking for the topic by name prints it
  // either way, so the entries marked false, which are the program's own page and the two obsolete
  // commands, can still be reached.
  bool in_all;
};

// One text shared by the two obsolete topics, so their wording stays the same. It keeps the old
// words answering with an explanation instead of the "No help" line.
const char kObsolete[] = "Sorry, this command is obsoleted!\n";

// The order here is the order in which "help all" prints. Each text is built from adjacent string
// literals that the language joins without a separator, so each output line needs its own newline.
// A percent sign meant for the reader is written twice. Command words with no entry here, such as
// tree or setbase, get the "No help" line. The overview under the topic help is typed by hand and
// does not follow from the table, so it has to be kept in step when a command is added or renamed.
const HelpEntry kHelp[] = {
    {"kairo",
     " Usage: kairo [<argument> ...]\n"
     "Kairo simulates translated VORN designs. It reads its commands from the standard\n"
     "input as the primary script; the arguments become the positional variables\n"
     "$1, $2, ... of that script, and $0 is the program name.\n"
     "A word that is not a command runs the script file of that name.\n"
     " See Also: listen, eval, help.\n",
     false},
    {"listen",
     " Usage: [listen] <file> [<argument> ...]\n"
     "Listen reads commands from <file>. The <argument>s become its positional\n"
     "variables $1, $2, ... and $0 is <file>.\n"
     " See Also: eval, leave, shift.\n",
     true},
    {"eval",
     " Usage: eval <string> [<argument> ...]\n"
     "Eval runs the commands of <string> as a script with the <argument>s as its\n"
     "positional variables.\n"
     " See Also: listen, leave.\n",
     true},
    {"leave",
     " Usage: leave [<status>]\n"
     "Leave ends the current script, with <status> or the status of the last command.\n"
     " See Also: listen, eval.\n",
     true},
    {"speak",
     " Usage: speak [<file>]\n"
     "Speak sends normal output to <file>, which is created or truncated.\n"
     "Without <file> it goes back to the standard output.\n"
     " See Also: speaka, claim, flush.\n",
     true},
    {"speaka",
     " Usage: speaka [<file>]\n"
     "Speaka sends normal output to the end of <file>.\n"
     "Without <file> it goes back to the standard output.\n"
     " See Also: speak, claima.\n",
     true},
    {"claim",
     " Usage: claim [<file>]\n"
     "Claim sends messages and help to <file>, which is created or truncated.\n"
     "Without <file> they go back to the standard error.\n"
     " See Also: claima, speak, flush.\n",
     true},
    {"claima",
     " Usage: claima [<file>]\n"
     "Claima sends messages and help to the end of <file>.\n"
     "Without <file> they go back to the standard error.\n"
     " See Also: claim, speaka.\n",
     true},
    {"flush",
     " Usage: flush\nFlush flushes bufferd output for the current speaking stream.\n"
     "This command is useful for pipes.\n See Also: claim.\n",
     true},
    {"vornread",
     " Usage: vornread <vorn_file>\n"
     "Vornread translates <vorn_file> and loads its module classes.\n"
     "Option -exp translates loosely; -mem <model> chooses the translator's memory\n"
     "(sss, ss, s, m, l, ll, lll or n).\n"
     " See Also: vornload, vornsave, lmc.\n",
     true},
    {"vornload",
     " Usage: vornload <vornobj>\n"
     "Vornload loads a module class saved by vornsave.\n"
     " See Also: vornread, vornsave, lmc.\n",
     true},
    {"vornsave",
     " Usage: vornsave <class> <vornobj>\n"
     "Vornsave writes the module class <class> to the file <vornobj>.\n"
     " See Also: vornread, vornload.\n",
     true},
    {"rename",
     " Usage: rename <oldname> <newname>\nRename changes the name of specified class to <newname>.\n"
     " See Also: vornread, vornload, vornsave.\n",
     true},
    {"lmc", " Usage: lmc\nLmc lists read or loaded module classes.\n See Also: vornread, vornload.\n", true},
    {"install",
     " Usage: install <class> /\n"
     "        install <class> <submod>\n"
     "Install makes <class> the simulated design (with /), or installs it into the\n"
     "submodule <submod>. Installation makes the simulation image inconsistent until\n"
     "the next forward.\n"
     " See Also: autoinstall, lmc, move.\n",
     true},
    {"autoinstall",
     " Usage: autoinstall <class>\n"
     "        autoinstall [<submod>]\n"
     "Autoinstall installs <class> or <submod> with all its submodules.\n"
     " See Also: install.\n",
     true},
    {"move",
     " Usage: move [<node>]\n"
     "Move sets the current position to <node>, or prints it.\n"
     " See Also: marker, lc, describe.\n",
     true},
    {"marker",
     " Usage: marker [<node>]\n"
     "Marker sets the marker to <node>, or prints it. A path name beginning with ~\n"
     "starts at the marker position.\n"
     " See Also: move.\n",
     true},
    {"lc",
     " Usage: lc [<node> ...]\n"
     "Lc lists the children of <node>s with their types.\n"
     " See Also: lcn, describe, move.\n",
     true},
    {"lcn", " Usage: lcn [<node> ...]\nLcn lists the names of the children of <node>s.\n See Also: lc.\n", true},
    {"rxfer",
     " Usage: rxfer <facility>\nRxfer lists the statements that read <facility>.\n See Also: wxfer.\n", true},
    {"wxfer",
     " Usage: wxfer <facility>\nWxfer lists the statements that write <facility>.\n See Also: rxfer.\n", true},
    {"describe",
     " Usage: describe [<node> ...]\n"
     "Describe prints the attributes and operations of <node>s.\n"
     " See Also: lc, move.\n",
     true},
    {"set",
     " Usage: set <facility> <value>\n"
     "Set gives <facility> the value <value> (a state name for a stage).\n"
     "Set makes the simulation image inconsistent until the next forward.\n"
     " See Also: hold, release, memset.\n",
     true},
    {"memset",
     " Usage: memset <memory> <address> <value> ...\n"
     "Memset writes <value>s into consecutive words of <memory> from <address>.\n"
     " See Also: memclr, set.\n",
     true},
    {"memclr",
     " Usage: memclr <memory> <start> <end> <value>\n"
     "Memclr writes <value> into the words <start> to <end> of <memory>.\n"
     " See Also: memset.\n",
     true},
    {"hold",
     " Usage: hold <facility>\nHold keeps the value of <facility> against writes.\n"
     " Note: A terminal must be set before it is held.\n See Also: release, set.\n",
     true},
    {"release", " Usage: release <facility>\nRelease frees a held facility.\n See Also: hold, set.\n", true},
    {"print",
     " Usage: print <format> [<facilities> ...]\n"
     "Print prints <facilities> by <format>. A conversion is %%[<width>]<B|D|O|X|S|T>:\n"
     "binary, decimal, octal, hexadecimal, the source of the value, or the time.\n"
     "Lower-case letters print nothing for a terminal that is not driven.\n"
     " See Also: rpt_add, report.\n",
     true},
    {"task", " Usage: task\nTask lists the active stages, their states and running tasks.\n", true},
    {"forward",
     " Usage: forward [<stoptime>]\n"
     "Forward runs the simulation to <stoptime> (+<n> for n steps from now).\n"
     "The time +0 reports the current error status.\n"
     " See Also: stop, time, errorstop.\n",
     true},
    {"stop",
     " Usage: stop [<stoptime>]\n"
     "Stop sets the default stop time of forward, or prints it. Initially +1000.\n"
     " See Also: forward, time.\n",
     true},
    {"time", " Usage: time\nTime prints the simulation time.\n See Also: forward, stop.\n", true},
    {"warn",
     " Usage: warn [{on|off}]\nWarn switches warning messages on or off. Initially on.\n See Also: forward.\n",
     true},
    {"report",
     " Usage: report [{on|off|do}]\n"
     "Report switches the reports after each step on or off, lists them, or prints\n"
     "them now.\n"
     " See Also: rpt_add, rpt_rmv, rpt_mv, rpt_on, rpt_off.\n",
     true},
    {"rpt_add",
     " Usage: rpt_add <tag> <format> [<facility> ...]\n"
     "Rpt_add adds a report printed after each step.\n"
     " See Also: print, report, rpt_rmv.\n",
     true},
    {"rpt_rmv", " Usage: rpt_rmv [<tag> ...]\nRpt_rmv removes reports.\n See Also: rpt_add.\n", true},
    {"rpt_mv",
     " Usage: rpt_mv <tag> [<tag2>]\nRpt_mv moves a report to the front, or after <tag2>.\n See Also: rpt_add.\n",
     true},
    {"rpt_on", " Usage: rpt_on [<tag> ...]\nRpt_on switches reports on.\n See Also: rpt_off.\n", true},
    {"rpt_off", " Usage: rpt_off [<tag> ...]\nRpt_off switches reports off.\n See Also: rpt_on.\n", true},
    {"request",
     " Usage: request [{on|off}]\n"
     "Request switches the requests for undriven terminals on or off, or lists them.\n"
     " See Also: req_add, req_rmv.\n",
     true},
    {"req_add", " Usage: req_add [<terminal> ...]\nReq_add adds terminals to the requests.\n See Also: request.\n",
     true},
    {"req_rmv",
     " Usage: req_rmv [<terminal> ...]\nReq_rmv removes terminals from the requests.\n See Also: request.\n", true},
    {"schedule", " Usage: schedule\nSchedule prints scheduled scripts.\n See Also: sch_add, sch_rmv, sch_mv.\n",
     true},
    {"sch_add",
     " Usage: sch_add <time> <tag> <script> [<arguments> ...]\n"
     "Sch_add runs <script> at <time>: <n>, +<n>, or %%U <min> <max>, %%E <min> <max> <mean>,\n"
     "%%N <min> <max> <mean> <variance> for random intervals.\n"
     " See Also: schedule, sch_rmv, sch_mv.\n",
     true},
    {"sch_rmv", " Usage: sch_rmv <time> <tag>\nSch_rmv removes a scheduled script.\n See Also: schedule.\n",
     true},
    {"sch_mv",
     " Usage: sch_mv <time> <tag> <new-time> [<tag2>]\nSch_mv moves a scheduled script.\n See Also: schedule.\n",
     true},
    {"define",
     " Usage: define <var> [<string>]\n"
     "Define sets the script variable <var>, or removes it. Pre-defined variables are\n"
     "TIME, ARGC, ARGL, POSIT, MARK and the digits.\n"
     " See Also: setenv, shift.\n",
     true},
    {"setenv",
     " Usage: setenv <var> [<string>]\n"
     "Setenv sets the global variable <var>. Pre-defined variables are TIME, ARGC,\n"
     "ARGL, POSIT, MARK and the digits.\n"
     " See Also: define.\n",
     true},
    {"shift",
     " Usage: shift [<n>]\nShift command redefines i th positional variable by n+i th variable.\n"
     " See Also: listen, eval.\n",
     true},
    {"exec",
     " Usage: exec [<command> [<argument> ...]]\n"
     "Exec runs a shell command, or an interactive shell without one.\n",
     true},
    {"dir", " Usage: dir [<pathname>]\nDir changes or prints the working directory.\n See Also: ldir.\n", true},
    {"ldir", " Usage: ldir [<pathname> ...]\nLdir lists directories.\n See Also: dir.\n", true},
    {"echo", " Usage: echo [<string> ...]\nEcho prints <string>s.\n", true},
    {"verbose",
     " Usage: verbose [{on|off}]\nVerbose echoes every command on the claiming stream.\n", true},
    {"sleep", " Usage: sleep [<time>]\nSleep pauses for <time> seconds.\n", true},
    {"resource",
     " Usage: resource [{sys|fac|opr} ...]\nResource prints statistics of memory, facilities and operations.\n",
     true},
    {"bye", " Usage: bye\nBye command terminates this session.\n", true},
    {"help",
     " Usage: help [{<command> | all | kairo}]\nValid command is one of the followings.\n"
     "<For Command I/O>\n\tlisten   eval    leave   speak   speaka  claim   claima   flush\n"
     "<For VORN Classes>\n\tvornread     vornload vornsave rename  lmc\n"
     "<For The Simulation Image>\n\tinstall  autoinstall     move    marker  describe\n"
     "\tlc       lcn     rxfer   wxfer\n"
     "<For Facility Values>\n\tset      memset  memclr  hold    release  print  task\n"
     "<For Simulation Control>\n\tforward  stop    time    warn\n"
     "<For Reporting Functions>\n\treport   rpt_add rpt_rmv rpt_mv  rpt_on   rpt_off\n"
     "<For Requesting Functions>\n\trequest req_add  req_rmv\n"
     "<For Scheduling Functions>\n\tschedule sch_add sch_rmv sch_mv\n"
     "<For Variables>\n\tdefine   setenv  shift\n"
     "<Miscellaneous>\n\texec     dir     ldir    echo    verbose  sleep  resource bye   help\n"
     " Note: Help messages are put to the claiming stream.\n",
     true},
    {"gatewright", kObsolete, false},
    {"gatewrightchk", kObsolete, false},
};

// The texts are formats without arguments.
void put_text(const char* text) {
  // The text is walked by character and never given to printf as a format, so no conversion in it
  // can ask for an argument that does not exist.
  for (const char* p = text; *p != '\0'; ++p) {
    // Skips the first sign of a pair, and the next line prints the second. The text "%%U"
    // therefore comes out as "%U": the pointer moves to the second sign, prints it, and the loop
    // goes on to the U. Looking one character ahead stays inside the string, because p[0] is not
    // the terminator and p[1] is at worst the terminator itself. A single percent sign would be
    // printed unchanged.
    if (p[0] == '%' && p[1] == '%') ++p;
    // Uses the current claiming stream, so help follows a claim or claima redirection and stays
    // apart from the normal output sent to speaking.
    std::fputc(*p, claiming);
  }
}

}  // namespace

// Returns 0 even when the topic is unknown. A misspelled topic in a script is therefore no failure
// for do_cmd, which would otherwise leave the running scripts when StopByError is on.
int help(Tokens& t) {
  // Plain "help" shows the entry for help itself, which is the grouped list of commands. Only the
  // first argument counts: "help set hold" prints the text for set and ignores hold.
  const std::string topic = t.size() > 1 ? t[1] : "help";
  // Remembers whether some entry matched, since the loop runs to the end of the table in both
  // modes and has no other way to tell a hit from a miss.
  bool printed = false;
  for (const HelpEntry& e : kHelp) {
    // There is no early exit, because "all" has to visit the whole table. The word all is not a
    // topic of its own, so in that mode the first test fails and in_all alone decides. For a named
    // topic the first test is enough, whatever in_all says.
    if (topic == e.topic || (topic == "all" && e.in_all)) {
      put_text(e.text);
      printed = true;
    }
  }
  // The topic is typed by the user, so it is passed as an argument and not as part of the format;
  // a percent sign in it is printed as it stands.
  if (!printed) std::fprintf(claiming, "No help for '%s' command.\n", topic.c_str());
  return 0;
}

}  // namespace velquor::kairo
