/*
 * Reads command lines from a stream and sends each, by its first word, to the system shell, a
 * table command or a nested script. The word readers push the newline back, so one skip_lf then
 * ends the line; a table command gets the stream and has to finish its own line. Scripts re-enter
 * run_commands through run_script under a shared depth count, and a result of 1 passes out through
 * the nested levels to end the session.
 */
#include "netlist/cellfit/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "netlist/cellfit/help_table.h"
#include "netlist/cellfit/listings.h"
#include "netlist/cellfit/startup.h"
#include "runtime/child_process.h"
#include "runtime/install_tree.h"
#include "runtime/safe_name.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

bool regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// An empty word with 97 means that a line end or a comment was met. The newline stays unread, so
// without a skip_lf the next call gives the same empty word.
int Shell::get_token_in_line(std::FILE* in, std::string& word) {
  word.clear();
  int c;
  do c = std::getc(in);
  while (c == ' ' || c == '\t');
  if (c == ';') {
    while ((c = std::getc(in)) != EOF && c != '\n') {
    }
    if (c == '\n') std::ungetc(c, in);
    return 97;
  }
  if (c == EOF) return -1;
  for (;; c = std::getc(in)) {
    if (c == EOF) break;
    if (c == ' ' || c == '\t' || c == '\n' || c == ';') {
      std::ungetc(c, in);
      break;
    }
    // The character after @ is taken as it is, so '@;' puts a semicolon in the word. Before a
    // newline both vanish: 'ab@' and then a line 'cd' read as 'abcd'.
    if (c == '@') {
      c = std::getc(in);
      if (c == EOF) break;
      if (c == '\n') continue;
    }
    word.push_back(static_cast<char>(c));
  }
  return 97;
}

void Shell::skip_lf(std::FILE* in) {
  int c;
  while ((c = std::getc(in)) != EOF && c != '\n') {
    // An escaped newline is swallowed here, so a continued line is passed over to its real end.
    if (c == '@' && std::getc(in) == EOF) break;
  }
}

std::vector<std::string> Shell::arguments(std::FILE* in, std::size_t count) {
  std::vector<std::string> args;
  std::string w;
  for (std::size_t i = 0; i < count; ++i) {
    // A line with too few words gives an empty one at its end, so the result can be shorter than
    // count.
    if (get_token_in_line(in, w) < 0 || w.empty()) break;
    args.push_back(w);
  }
  skip_lf(in);
  return args;
}

std::string Shell::get_rest_line(std::FILE* in, const Module* current) {
  std::string text;
  int c;
  while ((c = std::getc(in)) != EOF && c != '\n') {
    if (c == '$') {
      c = std::getc(in);
      if (c == EOF) break;
      // Names from the design are quoted: a netlist must not add commands to the user's line.
      if (c == 'S') {
        if (current->parent) text += runtime::shell_quote(current->name->name);
        text += ' ';
      } else if (c == 'C') {
        text += runtime::shell_quote(current->class_name->name) + " ";
      } else if (c == 'P') {
        for (std::size_t i = 2; i < args_.size(); ++i)
          text += runtime::shell_quote(args_[i]) + " ";
      } else {
        // Only the $ is dropped. The next character goes through the loop again and keeps its
        // meaning: '$$C' still gives the class name, and a newline still ends the line.
        std::ungetc(c, in);
      }
    } else if (c == '@') {
      c = std::getc(in);
      if (c == EOF) break;
      if (c != '\n') text.push_back(static_cast<char>(c));
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
  // Left for the skip_lf in run_commands, which would otherwise swallow the following command
  // line.
  if (c == '\n') std::ungetc(c, in);
  return text;
}

// Unlike the word reader, this prints ';' as text and consumes the newline itself, so no skip_lf
// may follow. An escaped newline is printed and the echo goes on into the next line.
void Shell::echo_do(std::FILE* in) {
  int c;
  do c = std::getc(in);
  while (c == ' ' || c == '\t');
  for (;; c = std::getc(in)) {
    if (c == EOF) {
      std::fputc('\n', m_.out);
      return;
    }
    if (c == '@') {
      c = std::getc(in);
      if (c == EOF) {
        std::fputc('\n', m_.out);
        return;
      }
      std::fputc(c, m_.out);
      continue;
    }
    std::fputc(c, m_.out);
    if (c == '\n') return;
  }
}

void Shell::help_do(const std::string& word) {
  std::FILE* o = m_.out;
  if (word.empty()) {
    std::fprintf(o, "\n<type>-----<command>------------------------------------------------------\n");
    // Sets the words at columns that are multiples of 8, col being the column reached. At least
    // one space follows each word: four letters written at column 12 end at 16, and the next word
    // starts at 24.
    auto put_words = [&](const char* words, int col) {
      std::string w;
      for (const char* p = words;; ++p) {
        if (*p == ' ' || *p == '\0') {
          if (!w.empty()) {
            std::fputs(w.c_str(), o);
            col += static_cast<int>(w.size());
            do {
              std::fputc(' ', o);
              ++col;
            } while (col % 8);
            w.clear();
          }
          if (!*p) break;
        } else {
          w.push_back(*p);
        }
      }
      std::fputc('\n', o);
    };
    for (int i = 0; i < kHelpTypeCount; ++i) {
      const HelpType& t = kHelpTypes[i];
      std::fprintf(o, "%-12s", ("[" + std::string(t.tag) + "]").c_str());
      put_words(t.words, 12);
      if (t.more) {
        std::fprintf(o, "%12s", "");
        put_words(t.more, 12);
      }
    }
    std::fprintf(o,
                 "\n    type 'help <command_type>' for command summary (e.g., 'help misc')\n"
                 "    type 'help <command>' for detailed command description (e.g., 'help bye')\n");
    return;
  }
  if (word == "note") {
    std::fprintf(o,
                 "\n[NOTE]\n"
                 "  special characters\n"
                 "    @      makes the next character ordinary in any command line\n"
                 "    ,      becomes a line feed in the strings of eachn, eachnr, eachnre and "
                 "eachnrn (@ escapes)\n"
                 "    $S $C $P  in a '!' line: the current instance name, its class name and the\n"
                 "           library directories, each quoted for the shell; '$' followed by any\n"
                 "           other character is ignored, and @ escapes\n"
                 "  scope letters\n"
                 "    *      the structure of the circuit is changed\n"
                 "    t      the command works on the whole circuit\n"
                 "    m      the command works on the current module\n"
                 "    i      the command can be stopped by the interrupt signal\n"
                 "    s      its output can be cut short by the interrupt signal\n"
                 "    blank  the interrupt is not accepted (the quit signal always ends cellfit)\n");
    return;
  }
  for (int i = 0; i < kHelpTypeCount; ++i) {
    const HelpType& t = kHelpTypes[i];
    // A type without a title has no summary here, but its word can still name a help file below.
    if (word != t.tag || !t.title) continue;
    std::fprintf(o, "\n%s\n", t.title);
    for (int f = 0; f < kHelpFormCount; ++f) {
      const HelpForm& h = kHelpForms[f];
      if (std::strcmp(h.tag, t.tag) != 0) continue;
      // Dashes fill the mark and form up to 27 characters so that the scope letters line up; a
      // longer form is not cut.
      std::string line = h.structure ? "*" : " ";
      line += h.form;
      while (line.size() < 27) line += '-';
      std::fprintf(o, "%s%s:%s\n", line.c_str(), h.scope, h.text);
    }
    return;
  }
  // Help files are named by the word; a word that could leave the help directory has none.
  std::string name = word == "clock" ? "clk" : word;
  if (runtime::name_is_safe(name)) {
    char path[2048];
    std::string rel = "doc/cellfit/" + name + ".hlp";
    runtime::velquor_path(path, sizeof path, runtime::velquor_datadir, rel.c_str());
    if (regular_file(path) && ::access(path, R_OK) == 0) {
      std::fflush(o);
      runtime::page_file(path);
      return;
    }
  }
  std::fprintf(o, "There is no help information for '%s'.\n", word.c_str());
}

// Walks the path from current, one component at a time. A failed step keeps the moves already
// made: 'a/x/b' with no x in a returns a. An empty path returns current.
Module* Shell::move_do(const std::string& path, Module* current) {
  Module* at = current;
  std::string name;
  auto step = [&](const std::string& comp) -> bool {
    if (comp == "/") {
      at = m_.top_module;
    } else if (comp == ".." || comp == "\\") {
      if (at->parent) at = at->parent;
    } else {
      Module* child = at->search_child(m_.atom(comp));
      if (!child) {
        std::fprintf(m_.err, "??error can't move into %s\n", comp.c_str());
        return false;
      }
      at = child;
    }
    return true;
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/' || c == '\\') {
      if (!name.empty()) {
        if (!step(name)) return at;
        name.clear();
        if (c == '/') continue;  // a "/" after a name only ends it
      }
      // A separator with no name before it is a step of its own, so a leading '/' goes to the top,
      // as does the second one in 'a//b'. A backslash also gets here after a name: 'a\b' enters a,
      // goes back up and enters b.
      if (!step(std::string(1, c))) return at;
    } else {
      name.push_back(c);
    }
  }
  if (!name.empty()) step(name);
  return at;
}

void Shell::describe(const Module* current) {
  std::FILE* o = m_.out;
  std::fprintf(o, "\tposition   = %s\n", instance_name_text(m_, current).c_str());
  if (current->kind == kNldModule) std::fprintf(o, "\ttype       = NLD\n");
  else if (current->kind == kPcdModule) std::fprintf(o, "\ttype       = PCD\n");
  else {
    std::fprintf(m_.err, "cellfit: crash in move\n");
    error_exit(m_);
  }
  std::fprintf(o, "\tclass_name = %s\n", current->class_name->name.c_str());
  std::fprintf(o, "\tpower      = %g\n", current->power);
  std::fprintf(o, "\tarea       = %g\n", current->area);
  std::fprintf(o, "\tgates      = %g\n", current->gates);
  if (vorn_module(current)) {
    std::fprintf(o, "\n\t\tsynthesized gates = %g\n", lg_do(current));
    std::fprintf(o, "\t\tsum of inv- [n]and--M [n]or--M eor--2 of VORN module\n");
    std::fprintf(o, "\t\there M is 2 to 8\n");
    std::fprintf(o, "\t\tthis is valid for the netlist just produced by gatewright\n");
  }
}

// The script works on its own copy of the current pointer, so moves made inside it do not change
// the caller's module.
void Shell::run_script(const std::string& word, Module* current, int* result) {
  *result = 0;
  // A script may name itself, so nesting is bounded: 32 can be active at once, and one more is
  // fatal.
  if (depth_ >= kScriptDepth) {
    std::fprintf(m_.err, "cellfit: ??error fp stack over flow\n");
    error_exit(m_);
  }
  ++depth_;
  std::string path = word;
  std::FILE* f = nullptr;
  struct stat st;
  // The word is tried as a path first. Directories are ruled out beforehand because fopen can
  // succeed on one and fail only when it is read.
  if (::stat(word.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) f = std::fopen(word.c_str(), "r");
  char second[2048];
  std::string rel = "com/cellfit.dir/" + word;
  runtime::velquor_path(second, sizeof second, runtime::velquor_datadir, rel.c_str());
  // The install tree's scripts are found by plain name only.
  if (!f && word.find('/') == std::string::npos && ::stat(second, &st) == 0 &&
      !S_ISDIR(st.st_mode)) {
    f = std::fopen(second, "r");
    path = second;
  }
  if (!f) {
    std::fprintf(m_.err, "??error  No script file (%s) ", word.c_str());
    std::fprintf(m_.err, "nor (%s)\n", second);
    --depth_;
    return;
  }
  std::fflush(m_.out);
  std::fprintf(m_.err, "** enter script file (%s) **\n", path.c_str());
  int r = run_commands(f, current);
  std::fclose(f);
  --depth_;
  if (r == 1) {
    *result = 1;
    return;
  }
  std::fflush(m_.out);
  std::fprintf(m_.err, "** exit (%s) **\n", path.c_str());
}

int Shell::run_commands(std::FILE* in, Module* current) {
  std::string word;
  for (;;) {
    // An interrupt that arrived during the last command must not cut the next one short.
    OPT_quit = 0;
    std::fflush(m_.out);
    if (in == stdin) std::fprintf(m_.err, "CELLFIT> ");
    if (get_token_in_line(in, word) < 0) {
      if (in == stdin) std::fprintf(m_.err, "** exit **\n");
      return 0;
    }
    if (!word.empty() && word[0] == '!') {
      // The word reader stopped at the first blank and pushed it back, so joining restores the
      // line: '!ls -l' gives 'ls' and then ' -l'.
      std::string line = word.substr(1) + get_rest_line(in, current);
      skip_lf(in);
      std::fflush(m_.out);
      std::fflush(m_.err);
      runtime::run_shell_command(line);
      continue;
    }
    if (CommandFn run = table_.find(word)) {
      CommandContext c{*this, m_, in, current, word};
      // No skip_lf follows, so anything the command leaves on its line would be read as a new
      // command.
      run(c);
      if (c.end_session) return 1;
      continue;
    }
    // Words after a script name are dropped before the script runs. For a blank or comment line
    // this consumes the newline, without which the loop would not advance.
    skip_lf(in);
    if (word.empty()) continue;
    int result = 0;
    run_script(word, current, &result);
    if (result == 1) return 1;
  }
}

}  // namespace velquor::cellfit
