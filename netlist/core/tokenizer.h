// The token reader of NLD and PCD files (every netlist program of the suite reads them with it).
//
// White space is blank, tab and newline (newlines count lines); any other byte below the blank,
// carriage return included, is an ordinary character. ";" outside a word starts a comment to
// the end of the line, in which "@" makes the next character ordinary. "(" and ")" are tokens of
// their own; at the start of a token "/", "\" and "%" are edge marks and "^" and "~" tokens of
// their own. Anything else starts a word, which runs to white space, "(", ")", ";" or the end of
// the file; inside it "@" takes the next character literally.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velquor::netlist {

enum TokenClass : int {
  kTokEnd = -1,
  kTokParen = 40,
  kTokEdge = 47,
  kTokCaret = 94,
  kTokTilde = 126,
  kTokWord = 97,
  // A word longer than kMaxToken characters: reported by the readers with its line.
  kTokTooLong = 1000,
};

inline constexpr std::size_t kMaxToken = 2047;

class Tokenizer {
 public:
  // `line` is the caller's line counter, advanced as newlines are passed.
  Tokenizer(std::string_view text, int& line) : text_(text), line_(line) {}

  // Reads the next token; text() holds it (escapes removed).
  int next();
  const std::string& text() const { return text_out_; }
  // The word as written in the file (escapes kept).
  std::string_view raw() const { return raw_; }
  // Position in text() of the first "." that no "@" escaped, or npos.
  std::size_t first_plain_dot() const { return dot_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int& line_;
  std::string text_out_;
  std::string_view raw_;
  std::size_t dot_ = std::string::npos;
};

// Reads a whole regular file into `text`; false when it is not a regular file or cannot be read.
bool read_regular_file(const std::string& path, std::string& text);

}  // namespace velquor::netlist
