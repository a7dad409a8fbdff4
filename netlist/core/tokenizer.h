// The token reader of NLD and PCD files: every netlist program of the suite reads them with it,
// each with its dialect (dialect.h).
//
// In the plain dialect (cellfit's): white space is blank, tab and newline (newlines count
// lines); any other byte below the blank, carriage return included, is an ordinary character.
// ";" outside a word starts a comment to the end of the line, in which "@" makes the next
// character ordinary. "(" and ")" are tokens of their own; at the start of a token "/", "\" and
// "%" are edge marks and "^" and "~" tokens of their own. Anything else starts a word, which runs
// to white space, "(", ")", ";" or the end of the file; inside it "@" takes the next character
// literally.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "netlist/core/dialect.h"

namespace velquor::netlist {

enum TokenClass : int {
  kTokEnd = -1,
  kTokParen = 40,
  kTokDot = 46,
  kTokEdge = 47,
  kTokCaret = 94,
  kTokTilde = 126,
  kTokWord = 97,
  // A word longer than the dialect's limit: reported by the readers with its line.
  kTokTooLong = 1000,
  // A byte that starts no token in the dialect (text() holds it): reported by the reader.
  kTokBad = 1001,
  // One of the dialect's punctuation bytes (text() holds it).
  kTokPunct = 1002,
};

inline constexpr std::size_t kMaxToken = 2047;

inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

class Tokenizer {
 public:
  // `line` is the caller's line counter, advanced as newlines are passed.
  Tokenizer(std::string_view text, int& line, const Dialect& dialect = kCellfitDialect);

  // Reads the next token; text() holds it (escapes removed).
  int next();
  const std::string& text() const { return text_out_; }
  // The word as written in the file (escapes kept).
  std::string_view raw() const { return raw_; }
  // Position in text() of the first "." that no escape made ordinary, or npos.
  std::size_t first_plain_dot() const { return dot_; }
  // Where in the text the last token starts, and where reading goes on.
  std::size_t token_start() const { return start_; }
  std::size_t offset() const { return pos_; }
  // True when the last word ran into the end of the file.
  bool word_hit_end() const { return hit_end_; }
  const Dialect& dialect() const { return dialect_; }
  bool keyword(std::string_view word) const { return dialect_.keyword_is(text_out_, word); }

  // Raw access for the parts of a language a program scans in its own way (fpganet's special
  // forms): the next byte, and taking it (counting a newline).
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  char take();
  // The text not read yet; skip(n) takes n bytes of it (counting newlines), skip_line the rest
  // of the line, up to its newline.
  std::string_view rest() const { return text_.substr(pos_ < text_.size() ? pos_ : text_.size()); }
  void skip(std::size_t n);
  void skip_line();
  // A run of bytes up to blank, tab, newline or `stop`.
  std::string_view run_until_blank_or(char stop);

 private:
  enum CharKind : unsigned char {
    kWordByte, kBlank, kNewline, kParen, kComment, kEscape, kDot, kEdge, kBad, kPunct
  };
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  int& line_;
  const Dialect& dialect_;
  std::string text_out_;
  std::string_view raw_;
  std::size_t dot_ = std::string::npos;
  bool hit_end_ = false;
  CharKind kind_[256];
  bool start_ok_[256];  // may start a word
};

// The number rule of the PCD forms, one for every program that reads PCD numbers: ok is false
// when the word is not a number ("0" is one; "0.0", "-0" and "0e0" are not; "1e-3" is).
double chk_atof(const std::string& word, bool* ok);

// Why a file named as a design file could not be read: the layer's one answer for every
// program.
enum class FileProblem {
  kNone,
  kMissing,      // no such file, or it cannot be opened
  kDirectory,    // "is a directory"
  kNotRegular,   // "is not a regular file" (a FIFO, a device, a socket)
  kEmpty,        // "is empty"
  kUnreadable,   // a read error
};

// The words a message gives for a problem ("" for kNone).
const char* describe(FileProblem problem);

// Reads a whole regular file into `text`. Directories, FIFOs and devices are refused without
// being opened for reading (a FIFO would block); an empty file is refused as well.
FileProblem read_source_file(const std::string& path, std::string& text);

// Reads a whole regular file into `text`; false when it is not a regular file or cannot be read
// (an empty regular file is read).
bool read_regular_file(const std::string& path, std::string& text);

}  // namespace velquor::netlist
