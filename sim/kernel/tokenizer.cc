/*
 * Splits characters into the words of one command at a time. A Reader works over a stream or a
 * string through the same get, unget and prompt calls, builds the current word in token_ and moves
 * finished words to the caller's list. LISTEN_state links successive calls: both sources set it at
 * the end of input, but the stream alone also records whether a newline or a semicolon ended the
 * command, which decides if get_cmd prompts again. Substituted values go straight into words and
 * are not scanned for quotes or further names.
 */
#include "sim/kernel/tokenizer.h"

#include <unistd.h>

#include <cstdio>

#include "sim/kernel/output_streams.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/variables.h"

namespace velquor::kernel {

namespace {

constexpr size_t kNameMax = 31;

// Wider than the set that parts typed words: carriage return, form feed and vertical tab are
// skipped before the first word and split a substituted value, but elsewhere they belong to the
// word.
bool blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool white(int c) { return blank(c) || c == '\n'; }
bool ends_name(int c) {
  return white(c) || c == '\\' || c == '\'' || c == '"' || c == ';' || c == '#' || c == '$';
}

struct StreamSource {
  InStream& in;
  static constexpr bool kString = false;
  int get() { return in.get(); }
  void unget(int c) {
    if (c != EOF) in.unget();
  }
  void prompt(const char* text) { put_prompt(in, text); }
};

struct StringSource {
  const std::string& text;
  size_t& pos;
  static constexpr bool kString = true;
  // The cast keeps a byte such as 0xFF from turning negative and being taken for EOF.
  int get() { return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : EOF; }
  void unget(int c) {
    if (c != EOF) --pos;
  }
  void prompt(const char*) {}
};

template <typename Source>
class Reader {
 public:
  Reader(Source& src, Tokens& out) : src_(src), out_(out) {}

  void read() {
    out_.clear();
    int c;
    do c = src_.get();
    while (blank(c));
    if (c == EOF) {
      LISTEN_state = ListenState::EndOfInput;
      return;
    }
    if (c == '\n') {
      if (!Source::kString) LISTEN_state = ListenState::AfterNewline;
      return;
    }
    // Put back so that a first character such as a quote or "#" gets its special treatment in the
    // switch.
    src_.unget(c);
    for (;;) {
      c = src_.get();
      switch (c) {
        case EOF:
          make_token(force_);
          LISTEN_state = ListenState::EndOfInput;
          return;
        // Only blank and tab separate words: other white space (a carriage return of a
        // CRLF line) belongs to the word, as any ordinary character does.
        case ' ':
        case '\t':
          make_token(force_);
          force_ = false;
          break;
        case '\n':
          if (!Source::kString) LISTEN_state = ListenState::AfterNewline;
          make_token(force_);
          return;
        case ';':
          if (!Source::kString) LISTEN_state = ListenState::AfterSeparator;
          make_token(force_);
          return;
        case '#':
          do c = src_.get();
          while (c != '\n' && c != EOF);
          if (c == EOF)
            LISTEN_state = ListenState::EndOfInput;
          else if (!Source::kString)
            LISTEN_state = ListenState::AfterNewline;
          make_token(force_);
          return;
        case '\\':
          c = src_.get();
          if (c == EOF) break;
          if (c == '\n') {
            make_token(force_);
            force_ = false;
            src_.prompt("_ ");
          } else {
            token_ += static_cast<char>(c);
          }
          break;
        case '\'':
          if (!quoted('\'', "'_ ")) return;
          break;
        case '"':
          if (!quoted('"', "\"_ ")) return;
          break;
        case '$':
          substitute(false);
          break;
        default:
          token_ += static_cast<char>(c);
      }
    }
  }

 private:
  void make_token(bool force) {
    if (!token_.empty() || force) out_.push_back(token_);
    token_.clear();
  }

  // A quoted part up to the closing quote; false when the input ended inside it (the
  // command is then complete).
  bool quoted(char quote, const char* prompt) {
    const bool dq = quote == '"';
    for (;;) {
      int c = src_.get();
      if (c == EOF) {
        make_token(force_);
        LISTEN_state = ListenState::EndOfInput;
        return false;
      }
      if (c == quote) break;
      if (c == '\\') {
        const int n = src_.get();
        if (n == EOF) continue;
        if (n == quote || n == '\\' || (dq && n == '$')) {
          token_ += static_cast<char>(n);
        } else if (n == '\n') {
          token_ += '\n';
          src_.prompt(prompt);
        } else {
          token_ += '\\';
          token_ += static_cast<char>(n);
        }
      } else if (c == '\n') {
        token_ += ' ';
        src_.prompt(prompt);
      } else if (dq && c == '$') {
        substitute(true);
      } else {
        token_ += static_cast<char>(c);
      }
    }
    // A quoted part makes the word count even when it is empty: '' adds an empty token, while two
    // blanks in a row add none.
    force_ = true;
    return true;
  }

  void substitute(bool in_quotes) {
    std::string name;
    int c = src_.get();
    // Outside quotes one digit is the whole name, so $12 is argument 1 followed by the text 2.
    if (!in_quotes && c >= '0' && c <= '9') {
      name = static_cast<char>(c);
    } else {
      while (c != EOF && !ends_name(c)) {
        name += static_cast<char>(c);
        // At the limit the loop stops before reading another character, so there is nothing to put
        // back below.
        if (name.size() == kNameMax) break;
        c = src_.get();
      }
      // The character that ended the name is read again, except a backslash, which glues
      // the value to the text that follows.
      if (name.size() < kNameMax && c != '\\') src_.unget(c);
    }
    if (name.empty()) {
      if (in_quotes) token_ += '$';
      return;
    }
    std::string value;
    if (!get_var(name, value)) return;
    if (in_quotes) {
      token_ += value;
      return;
    }
    // The value "1 2" in <$x\> ends the word <1 at its blank and leaves 2 in token_, where the
    // following > joins it. Unforced tokens keep runs of white space from adding empty words.
    for (char v : value) {
      if (white(static_cast<unsigned char>(v))) {
        make_token(false);
        force_ = false;
      } else {
        token_ += v;
      }
    }
  }

  Source& src_;
  Tokens& out_;
  std::string token_;
  bool force_ = false;
};

}  // namespace

std::string command_prompt() {
  if (If_nest == 0) return program_identity().prompt;
  char buf[32];
  // The sign of If_nest tells the branch and its magnitude the depth: -2 shows as (2)ELSE>.
  if (If_nest > 0)
    std::snprintf(buf, sizeof buf, "(%d)THEN> ", If_nest);
  else
    std::snprintf(buf, sizeof buf, "(%d)ELSE> ", -If_nest);
  return buf;
}

void put_prompt(const InStream& in, const char* text) {
  if (!in.tty()) return;
  // The prompt bypasses stdio, so buffered output must go out first or it would appear after the
  // prompt.
  std::fflush(speaking);
  std::fflush(claiming);
  size_t len = 0;
  while (text[len] != '\0') ++len;
  // A terminal opened read-only cannot show the prompt; reading goes on regardless.
  ssize_t ignored = write(in.fd(), text, len);
  (void)ignored;
}

void get_cmd(InStream& in, Tokens& out) {
  // After a semicolon the rest of the line is already there to be read, so no new prompt is due.
  if (LISTEN_state != ListenState::AfterSeparator && in.tty()) put_prompt(in, command_prompt().c_str());
  StreamSource src{in};
  Reader<StreamSource>(src, out).read();
}

void get_cmd_string(const std::string& text, size_t& pos, Tokens& out) {
  StringSource src{text, pos};
  Reader<StringSource>(src, out).read();
}

}  // namespace velquor::kernel
