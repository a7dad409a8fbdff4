// The command table of vectora and the handlers that belong to the shell: streams, directory
// lists, help, timing, echo and netlist installation. Each handler reads its own arguments.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "test/vectora/circuit.h"
#include "test/vectora/lexer.h"
#include "test/vectora/shell.h"
#include "test/vectora/tg.h"

namespace velquor::vectora {

namespace {

// Connects command words to the functions that carry them out. register_commands stores the
// keywords and the command names in one token group, each command with its handler. A handler then
// reads its arguments from the same token stream, and those that meet the newline themselves push
// it back for their caller. The handlers share the session's output streams, search paths and
// netlist state, so a redirection or directory change acts on the commands that follow.
constexpr uint32_t kCmdGroup = 5;

// A redirected stream: the file named on the line, or the standard stream without a name. A
// file that cannot be opened changes nothing; the old file is closed unless another stream
// still writes to it.
void redirect(Session& s, std::FILE*& stream, std::FILE* standard, const char* mode) {
  const std::string* name = get_script(s);
  std::FILE* next = standard;
  if (name) {
    next = std::fopen(make_file_path(s, s.pathname, *name).c_str(), mode);
    if (!next) return;
  }
  // The stream is switched before the checks, so that they compare the old file with the streams
  // as they are now.
  std::FILE* old = stream;
  stream = next;
  // The listing follows when speak is redirected and both used the same file. When claim is
  // redirected the listing stays on the old file, and the test below then keeps that file open.
  if (s.listfp == old) s.listfp = &stream == &s.speakfp ? next : s.listfp;
  const bool in_use = old == s.speakfp || old == s.claimfp || old == s.listfp;
  if (old != stdout && old != stderr && !in_use) std::fclose(old);
}

void c_claim(Session& s) { redirect(s, s.claimfp, stderr, "w"); }
void c_claima(Session& s) { redirect(s, s.claimfp, stderr, "a"); }
void c_speak(Session& s) { redirect(s, s.speakfp, stdout, "w"); }
void c_speaka(Session& s) { redirect(s, s.speakfp, stdout, "a"); }

// Without names the list is printed with each ";" shown as two blanks; with names it is replaced,
// not extended. The names a and b are stored as ";a;b" and shown as "  a  b".
void directory_list(Session& s, std::string& list) {
  const std::vector<const std::string*> names = argument_list(s);
  if (names.empty()) {
    std::string shown = list;
    std::string out;
    for (char c : shown) {
      if (c == ';') out += "  ";
      else out.push_back(c);
    }
    say(s.speakfp, "%s\n", out.c_str());
    return;
  }
  list.clear();
  for (const std::string* n : names) list += ";" + *n;
}

void c_dir(Session& s) { directory_list(s, s.pathname); }
void c_pcd_dir(Session& s) { directory_list(s, s.pcd_path); }
void c_tessel_dir(Session& s) {
  directory_list(s, s.tessel_path);
  // read_help searches help_path, so the help file is looked for in the tessel directories from
  // here on.
  s.help_path = s.tessel_path;
}

// The rest of the line as the lexer reads it, blanks kept (leading blanks dropped).
std::string rest_of_line(Session& s) {
  // With this flag off the lexer hands out blanks as tokens. It has to be set again before
  // returning, so both ends of the input leave the loop by break.
  s.ignore_space = false;
  std::string text;
  bool leading = true;
  for (;;) {
    Token* t = lextok(s, 0);
    if (t->kind == kNewline) {
      // The newline goes back so that the caller still finds the end of the command.
      ungettok(s, t);
      break;
    }
    if (t->kind == kEndOfInput) break;
    if (leading && t->kind == kBlank) continue;
    leading = false;
    // Numbers are written from their value, not their spelling: 007 comes out as 7.
    text += t->kind == kNumber ? std::to_string(t->value) : *t->name;
  }
  s.ignore_space = true;
  return text;
}

void c_echo(Session& s) {
  // The text read so far is printed at the end of the input too.
  say(s.speakfp, "%s\n", rest_of_line(s).c_str());
}

void wait_for_key() {
  // Without a terminal on standard input there is no wait, so a script does not stop here or lose
  // a character of its input. On a terminal, keys typed earlier are discarded first, so only a new
  // one ends the wait.
  if (!isatty(STDIN_FILENO)) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  std::getchar();
}

void c_pause(Session& s) {
  // The prompt goes to standard output even when speak is redirected, and needs the flush because
  // it may lack a newline.
  say(stdout, "%s", rest_of_line(s).c_str());
  std::fflush(stdout);
  wait_for_key();
}

void c_sleep(Session& s) {
  uint32_t target = 0;
  bool relative = false;
  // Relative and unreadable times are ignored, and the wait is at most 60 seconds.
  if (get_time(s, target, relative, true) == 0 && !relative) sleep(std::min<uint32_t>(target, 60));
}

void c_time(Session& s) {
  uint32_t target = 0;
  bool relative = false;
  // Only an absolute time of 0 restarts the simulator. Any other argument just leads to the
  // current clock count being printed.
  if (get_time(s, target, relative, true) == 0 && !relative && target == 0) sim_restart(s);
  say(s.speakfp, "%lu\n", static_cast<unsigned long>(s.clock_count));
}

void c_yverbose(Session& s) {
  Token* t = lextok(s, kCmdGroup);
  while (t->kind == kBlank) t = lextok(s, kCmdGroup);
  if (t->kind == kOn) s.verbose = true;
  else if (t->kind == kOff) s.verbose = false;
  else if (t->kind == kNewline) {
    ungettok(s, t);
    say(stdout, "%s\n", s.verbose ? "on" : "off");
  }
}

// ---- Help ----

bool read_help(Session& s, std::string& text) {
  return read_whole_file(make_file_path(s, s.help_path, "tessel.hlp"), text);
}

// Shows one topic, or with an empty topic the list of all of them. An entry of the help file
// begins with a line "^@^name" and reaches to the next such line. Waiting for a key depends on
// claimfp being a terminal. An unreadable help file, an unknown topic or one longer than 20
// characters prints nothing.
void dsp_help(Session& s, const std::string& topic) {
  const bool paged = isatty(fileno(s.claimfp)) != 0;
  std::string text;
  if (!read_help(s, text) || topic.size() > 20) return;
  const std::string head = "\n^@^";
  if (!topic.empty()) {
    const std::size_t at = text.find(head + topic);
    if (at == std::string::npos) return;
    const std::size_t from = at + head.size() + topic.size();
    const std::size_t to = text.find(head, from);
    std::string body = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::size_t more;
    // The mark "\n<more>" is 7 characters long and is printed with the part before it, then both
    // are cut off before the next search. Without paging the marks stay in the text as they are.
    while (paged && (more = body.find("\n<more>")) != std::string::npos) {
      std::fputs(body.substr(0, more + 7).c_str(), s.claimfp);
      body.erase(0, more + 7);
      wait_for_key();
    }
    std::fputs(body.c_str(), s.claimfp);
    return;
  }
  const int page = paged ? 20 : 10000;
  int entries = 0;
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    std::size_t p = at + head.size();
    std::size_t eol = text.find('\n', p);
    const std::string name = text.substr(p, eol - p);
    std::string line = name;
    if (!name.empty()) {
      // Names are padded with dots to 14 columns: "bye" gets two blanks and nine dots. Longer
      // names get just the two blanks.
      line += "  ";
      while (line.size() < 14) line += ".";
    }
    std::fputs(line.c_str(), s.claimfp);
    // The summary is the third line of an entry: eol ends the name line, second ends the line
    // after it. The length end - second includes the newline, so the list needs none of its own in
    // this case.
    std::size_t second = eol == std::string::npos ? eol : text.find('\n', eol + 1);
    if (second != std::string::npos) {
      const std::size_t end = text.find('\n', second + 1);
      std::fputs(text.substr(second + 1, end == std::string::npos ? end : end - second).c_str(),
                 s.claimfp);
    } else {
      std::fputc('\n', s.claimfp);
    }
    if (++entries % page == 0) {
      std::fputs("<more> (hit CR or command name) ", s.claimfp);
      wait_for_key();
    }
  }
}

void c_help(Session& s) {
  Token* t = lextok(s, kCmdGroup);
  while (t->kind == kBlank) t = lextok(s, kCmdGroup);
  if (t->kind == kNewline) {
    ungettok(s, t);
    dsp_help(s, "");
    return;
  }
  const uint32_t k = t->kind;
  // Only commands and these keywords have topics; words such as on, off and do show nothing.
  if (k == kCommand || k == kEval || k == kLeave || k == kListen || k == kIf || k == kQuit ||
      k == kThen || k == kElse) {
    dsp_help(s, *t->name);
  }
}

// ---- Netlist ----

void c_list(Session& s) {
  if (const std::string* name = get_script(s)) {
    // The named file stays the listing stream for later commands. If it cannot be opened, the
    // listing goes to the current one.
    if (std::FILE* f = std::fopen(make_file_path(s, s.pathname, *name).c_str(), "w")) s.listfp = f;
  }
  list_root(s);
}

void c_nldread(Session& s) {
  // One netlist is installed per run. Naming it again restarts the simulation, and another name is
  // an error. The test compares pointers, so it needs equal names to share one string.
  if (s.nld_install) {
    const std::string* name = get_script(s);
    if (name && name != s.nld_name) {
      say(s.claimfp, "more than one NLD file specified.\n");
      s.failed = true;
    } else if (name) {
      sim_restart(s);
    }
    return;
  }
  const std::string* name = get_script(s);
  if (!name) return;
  // A name without an installed netlist means that an earlier attempt failed, and no second one is
  // made.
  if (s.nld_name) {
    say(s.claimfp, "the netlist could not be installed; start vectora again to read one.\n");
    s.failed = true;
    return;
  }
  // Set before the attempt, so that a failure is remembered by the check above.
  s.nld_name = name;
  if (!install_netlist(s, name)) s.failed = true;
}

void c_vectorasml(Session& s) {
  auto row = [&](const char* head, const std::vector<Token*>& pins) {
    say(s.listfp, "%s", head);
    for (const Token* p : pins) say(s.listfp, "%s ", display_name(p).c_str());
    say(s.listfp, "\n");
  };
  row("in  = ", s.inp_cp);
  row("out = ", s.out_cp);
  row("clk = ", s.ckp_cp);
  row("scn = ", s.scn_cp);
}

void c_bye_cmd(Session& s) { c_bye(s); }

struct CommandRow {
  const char* name;
  CommandFn handler;
};

// In this order: the help topic list and the echo follow it.
constexpr CommandRow kCommandTable[] = {
    {"bye", c_bye_cmd},
    {"claim", c_claim},
    {"claima", c_claima},
    {"dir", c_dir},
    {"echo", c_echo},
    {"tessel_dir", c_tessel_dir},
    {"help", c_help},
    {"list", c_list},
    {"nldread", c_nldread},
    {"pause", c_pause},
    {"pcd_dir", c_pcd_dir},
    {"sleep", c_sleep},
    {"speak", c_speak},
    {"speaka", c_speaka},
    {"time", c_time},
    {"yverbose", c_yverbose},
    {"vectorasml", c_vectorasml},
    {"vectora", c_vectora},
    {"vectora_data", c_vectora_data},
    {"vectora_verify", c_vectora_verify},
    {"vectora_rest", c_vectora_rest},
    {"tpdread", c_tpdread},
};

constexpr KeywordRow kCmdKeyword[] = {{"eval", kEval},   {"leave", kLeave}, {"listen", kListen},
                                      {"on", kOn},       {"off", kOff},     {"do", kDo},
                                      {"if", kIf},       {"quit", kQuit},   {"then", kThen},
                                      {"else", kElse}};

}  // namespace

void register_commands(Session& s) {
  // Keywords and commands share one group, so a command name must differ from the keywords.
  set_tok_in_hash(s, kCmdGroup, kCmdKeyword);
  for (const CommandRow& row : kCommandTable) {
    Token t;
    t.kind = kCommand;
    t.name = s.intern(row.name);
    Token* stored = s.store(kCmdGroup, t);
    // The handler is set on the token that the table keeps; t is only a local used to fill it.
    stored->handler = row.handler;
  }
}

}  // namespace velquor::vectora
