/*
 * Reads a TPD text in one forward pass with a single character of look-ahead. file() takes the
 * module head, then sends each form by its key word to pins(), pattern() or skip_form(), and these
 * consume the form up to and including its closing parenthesis. A method that fails returns false
 * up the whole chain, leaving the message and the current line in the shared error record.
 */
#include <cctype>

#include "test/tpd/tpd_file.h"

namespace velquor::tpd {
namespace {

class Reader {
 public:
  // The stream, the error and the options are held by reference, so a Reader must not outlive the
  // call that made it.
  Reader(std::FILE* in, ReadError& error, const ReadOptions& options)
      : in_(in), error_(error), options_(options) {}

  bool file(TpdFile& out) {
    std::string word;
    if (!expect_open()) return fail("'(' expected");
    if (!next_word(word) || lower(word) != "def-module") return fail("key word 'def-module' missing.");
    if (!next_word(out.module)) return fail("module name expected");
    bool patterns_begun = false;
    for (;;) {
      int c = skip_blanks();
      if (c == EOF) return fail("')' expected at the end of the file");
      // The module's closing parenthesis is only peeked at; it and whatever follows stay unread.
      if (c == ')') return true;
      if (c != '(') {
        // Text between forms is passed over, as a reader of the module's name list does.
        if (!next_word(word)) return false;
        continue;
      }
      get();
      if (!next_word(word)) return fail("key word expected");
      std::string key = lower(word);
      if (key == "def-cnt" || key == "def-obs") {
        // Pin lists must come before the first pattern. Until then a repeated def-cnt or def-obs
        // adds to the list already read.
        if (patterns_begun) return fail("invalid key word");
        if (!pins(key == "def-cnt" ? out.controls : out.observations)) return false;
      } else if (key == "def-tpd") {
        patterns_begun = true;
        if (!pattern(out)) return false;
      } else if (key == "fix_0" || key == "fix_1" || key == "def-module") {
        return fail("invalid key word");
      } else if (!skip_form()) {
        return false;
      }
    }
  }

 private:
  // A keyword as the reader compares it.
  std::string lower(std::string text) const {
    // Without the option the word is compared as written, so "DEF-TPD" counts as an unknown form
    // and is skipped.
    if (!options_.any_keyword_case) return text;
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  // The first error wins: a caller may add its general message after an inner method failed, and
  // the specific one stays. A module name of 256 characters thus reports "name too long", not
  // "module name expected".
  bool fail(const std::string& message) {
    if (error_.message.empty()) {
      error_.line = line_;
      error_.message = message;
    }
    return false;
  }

  // The only place that counts lines; peek() returns its character to the stream uncounted, so a
  // newline counts once, when it is consumed.
  int get() {
    int c = std::getc(in_);
    if (c == '\n') ++line_;
    return c;
  }
  int peek() {
    int c = std::getc(in_);
    if (c != EOF) std::ungetc(c, in_);
    return c;
  }
  int skip_blanks() {
    int c;
    while ((c = peek()) != EOF && std::isspace(c)) get();
    return c;
  }
  bool expect_open() {
    if (skip_blanks() != '(') return false;
    get();
    return true;
  }

  // A word: anything up to a blank or a parenthesis. False at the end of the file or for a
  // name beyond the length limit.
  bool next_word(std::string& word) {
    word.clear();
    int c = skip_blanks();
    if (c == EOF) return fail("unexpected end of file");
    while ((c = peek()) != EOF && !std::isspace(c) && c != '(' && c != ')') {
      // Checked before the character is added: 255 characters pass, the 256th fails.
      if (word.size() >= kMaxNameLength) return fail("name too long");
      word.push_back(static_cast<char>(get()));
    }
    // The word is empty when a parenthesis stands where a name should, as in "((".
    if (word.empty()) return fail(std::string("unexpected '") + static_cast<char>(c) + "'");
    return true;
  }

  // Pin names up to the ")" that closes the list.
  bool pins(std::vector<std::string>& list) {
    for (;;) {
      int c = skip_blanks();
      if (c == EOF) return fail("')' expected at the end of the file");
      if (c == ')') {
        get();
        return true;
      }
      if (c == '(') return fail("')' expected");
      std::string word;
      if (!next_word(word)) return false;
      list.push_back(word);
    }
  }

  // Blanks and line ends between values are dropped, so a wrapped list joins up again: "(01", line
  // end, "1X)" gives "011x".
  bool values(std::string& out) {
    if (!expect_open()) return fail("'(' expected");
    for (;;) {
      int c = get();
      switch (c) {
        case ' ': case '\t': case '\n': case '\r': continue;
        case '0': case '1': out.push_back(static_cast<char>(c)); continue;
        case 'x': case 'X': out.push_back('x'); continue;
        case ')': return true;
        case EOF: return fail("')' expected at the end of the file");
        default: return fail(std::string("illegal value character '") + static_cast<char>(c) + "'");
      }
    }
  }

  // The pattern is built locally and added at its closing parenthesis, so one that fails halfway
  // never reaches out.patterns.
  bool pattern(TpdFile& out) {
    Pattern pattern;
    if (!values(pattern.inputs) || !values(pattern.outputs)) return false;
    for (;;) {
      int c = skip_blanks();
      if (c == ')') {
        get();
        out.patterns.push_back(std::move(pattern));
        return true;
      }
      if (c != '(') return fail(c == EOF ? "')' expected at the end of the file" : "')' expected");
      get();
      std::string word;
      if (!next_word(word)) return false;
      std::string key = lower(word);
      if (key != "fix_0" && key != "fix_1") {
        // The message shows the word as spelled in the file, not its lower-case form.
        fail("FIX symbol expected.(" + word + ")");
        error_.kind = ReadError::kFixSymbol;
        return false;
      }
      // Set even if the list is empty, which keeps a pattern with empty fault lists apart from one
      // without any.
      pattern.has_faults = true;
      if (!pins(key == "fix_0" ? pattern.fix_0 : pattern.fix_1)) return false;
    }
  }

  // The rest of a form whose "(" and head were read, with every form nested in it.
  bool skip_form() {
    // Starts at 1 for the parenthesis already read. With a limit of 256, 255 further levels pass
    // and the next one fails.
    int depth = 1;
    while (depth > 0) {
      int c = get();
      if (c == EOF) return fail("')' expected at the end of the file");
      if (c == '(' && ++depth > kMaxNesting) return fail("forms nested too deeply");
      if (c == ')') --depth;
    }
    return true;
  }

  std::FILE* in_;
  ReadError& error_;
  const ReadOptions& options_;
  int line_ = 1;
};

}  // namespace

// Both results are reset first; a message left in error would otherwise hide the new one. After a
// failure, file still holds what was read before the error.
bool read_tpd(std::FILE* in, TpdFile& file, ReadError& error, const ReadOptions& options) {
  file = TpdFile{};
  error = ReadError{};
  return Reader(in, error, options).file(file);
}

}  // namespace velquor::tpd
