// The command reader: tokens, quotes, comments, continuation lines, prompts and $
// substitution, from a script stream or from an evaluated string; and the variables.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "sim/kairo/commands.h"
#include "sim/kairo/shell.h"

namespace velquor::kairo {

namespace {

// A variable name keeps this many characters; the rest are read and dropped.
constexpr std::size_t kNameLimit = 31;
// Characters that end a variable name, besides blanks, newline and end of input. strchr also
// matches the terminator, so a zero byte ends a name too.
const char kNameEnd[] = "\\'\";#$";

// Global variables: a name set without a value masks the process environment.
std::map<std::string, std::optional<std::string>> Globals;
// Holds the value get_var computed last. The next computed value overwrites it, so callers must
// copy the text first, as subst does.
std::string Builtin;

bool blank(int c) { return c == ' ' || c == '\t'; }

// Reads one command. LISTEN_state tells the caller how it ended: 1 at a semicolon, 2 at the end of
// a line, 3 at the end of input.
class CommandReader {
 public:
  explicit CommandReader(bool eval) : eval_(eval) {}

  Tokens read() {
    // After a semicolon the rest of the line is still to be read, so no prompt is due.
    if (!eval_ && LISTEN_state != 1) put_prompt("KAIRO> ");
    for (;;) {
      const int c = source_getc();
      if (blank(c)) continue;
      if (c == '\n') return end(2);
      if (c == EOF) return end(3);
      source_ungetc(c);
      break;
    }
    for (;;) {
      const int c = source_getc();
      switch (c) {
        case ' ':
        case '\t': close(); break;
        case '\n': return end(2);
        case ';': return end(1);
        case EOF: return end(3);
        // Starts a comment even inside a word: ab#c gives the token ab.
        case '#': {
          close();
          int d;
          do d = source_getc(); while (d != '\n' && d != EOF);
          return end(2);
        }
        case '\\': {
          const int d = source_getc();
          // A continued line also ends the token, unlike inside quotes, where the two parts are
          // joined.
          if (d == '\n') {
            close();
            if (!eval_) put_prompt("_ ");
          } else if (d == EOF) {
            buf_ += '\\';
            return end(3);
          } else {
            buf_ += static_cast<char>(d);
          }
          break;
        }
        case '"':
          // Quoted text joins the token around it: a"b c"d is the single token ab cd.
          if (!quoted('"', "\"_ ")) return end(3);
          break;
        case '\'':
          if (!quoted('\'', "'_ ")) return end(3);
          break;
        case '$': subst(false); break;
        default: buf_ += static_cast<char>(c);
      }
    }
  }

 private:
  void close() {
    // quoted_ lets "" produce an empty token, while repeated blanks produce none.
    if (!buf_.empty() || quoted_) tokens_.push_back(buf_);
    buf_.clear();
    quoted_ = false;
  }
  Tokens end(int state) {
    close();
    // An evaluated string reports only its end.
    if (!eval_ || state == 3) LISTEN_state = state;
    return std::move(tokens_);
  }
  // Characters up to the closing quote; false at the end of input.
  bool quoted(char q, const char* prompt) {
    quoted_ = true;
    for (;;) {
      const int c = source_getc();
      if (c == q) return true;
      if (c == EOF) return false;
      if (c == '\n') {
        buf_ += '\n';
        if (!eval_) put_prompt(prompt);
      } else if (c == '\\') {
        const int d = source_getc();
        // Only these escapes lose their backslash; before other characters it is kept.
        if (d == q || d == '\\' || (q == '"' && d == '$')) {
          buf_ += static_cast<char>(d);
        } else if (d == '\n') {
          if (!eval_) put_prompt(prompt);
        } else if (d == EOF) {
          buf_ += '\\';
          return false;
        } else {
          buf_ += '\\';
          buf_ += static_cast<char>(d);
        }
      } else if (c == '$' && q == '"') {
        subst(true);
      } else {
        buf_ += static_cast<char>(c);
      }
    }
  }
  void subst(bool in_quotes) {
    std::string name;
    int c = source_getc();
    // A digit is a whole name: $12 is argument 1 followed by the character 2.
    if (c >= '0' && c <= '9') {
      name = static_cast<char>(c);
    } else {
      while (c != EOF && c != ' ' && c != '\t' && c != '\n' && std::strchr(kNameEnd, c) == nullptr) {
        if (name.size() < kNameLimit) name += static_cast<char>(c);
        c = source_getc();
      }
      // A backslash that ends the name is swallowed, so $A\B gives the value of A followed
      // directly by B.
      if (c != '\\') source_ungetc(c);
    }
    if (name.empty()) {
      if (in_quotes || eval_) buf_ += '$';
      return;
    }
    const std::string* v = get_var(name);
    if (v == nullptr) return;
    if (in_quotes) {
      buf_ += *v;
      return;
    }
    // Outside quotes the value is split at blanks: x$V with V as "a b" gives xa, then b, which
    // stays open for what follows. Quotes and semicolons in the value are plain characters, since
    // it is not read again.
    for (char ch : *v) {
      if (ch == ' ' || ch == '\t' || ch == '\n') {
        if (!buf_.empty()) close();
      } else {
        buf_ += ch;
      }
    }
  }

  bool eval_;
  bool quoted_ = false;
  std::string buf_;
  Tokens tokens_;
};

int set_variable(Tokens& t, bool global) {
  if (t.size() < 2) {
    std::fputs("Error: (define)Usage 'define name content'\n", claiming);
    return -1;
  }
  // Cut to the length the reader keeps, or a longer name could be set but not found by $.
  std::string name = t[1].substr(0, kNameLimit);
  if (global) {
    if (t.size() > 2) Globals[name] = std::move(t[2]);
    else Globals[name] = std::nullopt;
  } else {
    script_var_set(name, t.size() > 2 ? &t[2] : nullptr);
  }
  return 0;
}

}  // namespace

Tokens get_cmd() { return CommandReader(evaluating()).read(); }

// The first match wins, so a script variable can hide TIME but a global cannot. The result may
// point to Builtin and holds only until the next call.
const std::string* get_var(const std::string& name) {
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
    return get_arg(static_cast<std::size_t>(name[0] - '0'));
  if (name == "ARGC") return &(Builtin = std::to_string(get_argc()));
  if (name == "ARGL") return &(Builtin = get_argl());
  if (const std::string* v = script_var(name)) return v;
  if (name == "TIME")
    return &(Builtin = TOP_module == nullptr ? "Genesis" : std::to_string(Environment.time));
  if (name == "POSIT" || name == "MARK") {
    if (TOP_module == nullptr) return &(Builtin = "Chaos");
    return &(Builtin = print_vorn(name == "POSIT" ? Environment.position : Environment.marker));
  }
  auto it = Globals.find(name);
  // A name set without a value stops here and does not reach getenv.
  if (it != Globals.end()) return it->second ? &*it->second : nullptr;
  if (const char* e = std::getenv(name.c_str())) return &(Builtin = e);
  return nullptr;
}

// Prompts only appear at a terminal. Standard input needs stderr to be one as well, because the
// prompt goes there; another source gets it written to its own descriptor.
void put_prompt(const char* text) {
  if (evaluating()) return;
  const int fd = source_fd();
  if (listening() == stdin_source()) {
    if (!isatty(0) || !isatty(2)) return;
    std::fflush(speaking);
    std::fflush(claiming);
    std::fputs(text, stderr);
    std::fflush(stderr);
  } else if (fd >= 0 && isatty(fd)) {
    // write bypasses the stdio buffers, so pending output is flushed first to keep the order.
    std::fflush(speaking);
    std::fflush(claiming);
    ssize_t ignored = write(fd, text, std::strlen(text));
    (void)ignored;
  }
}

int define(Tokens& t) { return set_variable(t, false); }
int set_env(Tokens& t) { return set_variable(t, true); }

}  // namespace velquor::kairo
