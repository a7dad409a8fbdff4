// What the NLD and PCD readers share: the token stream, the reports that end a file, and the
// skipping of forms they do not read.
#pragma once

#include <cstdio>
#include <string>

#include "netlist/core/model.h"
#include "netlist/core/tokenizer.h"

namespace velquor::netlist {

struct ReaderBase {
  Model& m;
  Tokenizer tok;

  ReaderBase(Model& model, std::string_view text) : m(model), tok(text, model.line) {}

  // Reports a syntax error at the current line; returns 1.
  int syntax() {
    std::fprintf(m.err, "??syntax error on line %d\n", m.line);
    ++m.error;
    return 1;
  }
  // Reports an error about `name` at the current line (`format` takes the line number, then
  // the name); returns 1.
  int error_about(const char* format, const std::string& name) {
    std::fprintf(m.err, format, m.line, name.c_str());
    ++m.error;
    return 1;
  }
  // One level deeper into nested forms, for the recursive readers: the nesting a reader follows
  // is bounded, so that a damaged file ends with a message rather than the stack.
  int depth = 0;
  struct Deeper {
    int& depth;
    explicit Deeper(int& d) : depth(d) { ++depth; }
    ~Deeper() { --depth; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;
  };
  bool too_deep() const { return depth > kMaxFormDepth; }
  // Reports forms nested deeper than the reader follows; returns 1.
  int nesting_error() {
    std::fprintf(m.err, "??error %s on line %d: forms nested deeper than %d\n", m.file.c_str(),
                 m.line, kMaxFormDepth);
    ++m.error;
    return 1;
  }

  // The next token; a word over the length limit is reported with its line.
  int next() {
    int t = tok.next();
    if (t == kTokTooLong) {
      std::fprintf(m.err, "??error on line %d: word longer than %zu characters\n", m.line,
                   kMaxToken);
      ++m.error;
    }
    return t;
  }
  // The next token, which must be a word (left in tok); 0, or 1 after an error.
  int next_word() {
    const int t = next();
    if (t == kTokTooLong) return 1;
    if (t != kTokWord) return syntax();
    return 0;
  }
  bool open_paren(int t) const { return t == kTokParen && tok.text() == "("; }
  bool close_paren(int t) const { return t == kTokParen && tok.text() == ")"; }
  bool is(int t, const char* word) const { return t == kTokWord && tok.text() == word; }

  // "(" "def-module" name, the head of every file; the name is left in tok. 0, or 1 after an
  // error.
  int module_head() {
    int t = next();
    if (t == kTokTooLong) return 1;
    if (!open_paren(t)) return syntax();
    t = next();
    if (t == kTokTooLong) return 1;
    if (!is(t, "def-module")) return syntax();
    return next_word();
  }

  // Skips a form whose first token after "(" is t, nested forms included; 0, or 1 after an
  // error (the end of the file inside the form is a syntax error).
  int skip_form(int t) {
    int depth = 0;
    for (;; t = next()) {
      if (t == kTokTooLong) return 1;
      if (t == kTokEnd) return syntax();
      if (open_paren(t)) {
        ++depth;
      } else if (close_paren(t)) {
        if (depth == 0) return 0;
        --depth;
      }
    }
  }
};

}  // namespace velquor::netlist
