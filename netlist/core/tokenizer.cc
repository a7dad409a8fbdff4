/*
 * Splits design text into tokens by table lookup, and loads such text from disk. The constructor
 * turns a dialect into a kind for each of the 256 byte values; next() skips blanks and comments,
 * then lets the kind of the first remaining byte decide between a one-byte token and a word. The
 * raw scanning calls move the same position as next(), so the two can alternate between tokens.
 * Number conversion and file reading use none of that state.
 */
#include "netlist/core/tokenizer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace velquor::netlist {

bool Dialect::keyword_is(std::string_view word, std::string_view keyword) const {
  if (keyword_case == KeywordCase::kExact) return word == keyword;
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) !=
        std::tolower(static_cast<unsigned char>(keyword[i])))
      return false;
  return true;
}

namespace {

bool letter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool restricted_word_byte(unsigned c) {
  return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-' || c == '<' ||
         c == '>' || c == '[' || c == ']';
}

}  // namespace

Tokenizer::Tokenizer(std::string_view text, int& line, const Dialect& dialect)
    : text_(text), line_(line), dialect_(dialect) {
  // Later assignments win, so the order matters: with name_bytes_only the newline first becomes
  // blank through the c <= 32 test and must be set to kNewline afterwards, or lines would go
  // uncounted. Punctuation comes last and overrides any earlier kind.
  for (unsigned c = 0; c < 256; ++c) {
    CharKind k = kWordByte;
    if (dialect.letter_first && !restricted_word_byte(c)) k = kBad;
    // With letter_first a digit may continue a word but not begin one: fpganet reads "1x" as a bad
    // "1" and then the word "x".
    start_ok_[c] = dialect.letter_first ? letter(c) : true;
    if (dialect.name_bytes_only) {
      const bool name = letter(c) || (c >= '0' && c <= '9') || std::strchr("-./_~[]", c);
      k = c <= 32 || c == 127 ? kBlank : name && c ? kWordByte : kBad;
    }
    kind_[c] = k;
  }
  kind_[static_cast<unsigned char>(' ')] = kBlank;
  kind_[static_cast<unsigned char>('\t')] = kBlank;
  if (dialect.cr_is_blank) {
    kind_[static_cast<unsigned char>('\r')] = kBlank;
    kind_[static_cast<unsigned char>('\f')] = kBlank;
  }
  kind_[static_cast<unsigned char>('\n')] = kNewline;
  kind_[static_cast<unsigned char>('(')] = kParen;
  kind_[static_cast<unsigned char>(')')] = kParen;
  kind_[static_cast<unsigned char>(';')] = kComment;
  if (dialect.escape) kind_[static_cast<unsigned char>(dialect.escape)] = kEscape;
  if (dialect.dot_ends_word) kind_[static_cast<unsigned char>('.')] = kDot;
  if (dialect.edge_marks)
    for (char c : {'/', '\\', '%', '^', '~'}) kind_[static_cast<unsigned char>(c)] = kEdge;
  if (dialect.punctuation)
    for (const char* p = dialect.punctuation; *p; ++p)
      kind_[static_cast<unsigned char>(*p)] = kPunct;
}

// Does no bounds check: the caller must know that at_end() is false.
char Tokenizer::take() {
  const char c = text_[pos_++];
  if (c == '\n') ++line_;
  return c;
}

void Tokenizer::skip(std::size_t n) {
  for (std::size_t i = 0; i < n && !at_end(); ++i) take();
}

void Tokenizer::skip_line() {
  while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
}

// A newline also stops the run, so no line needs counting here. The result is a view into the
// source text, empty when the next byte already stops it.
std::string_view Tokenizer::run_until_blank_or(char stop) {
  const std::size_t start = pos_;
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\n' || c == stop) break;
    ++pos_;
  }
  return text_.substr(start, pos_ - start);
}

int Tokenizer::next() {
  text_out_.clear();
  raw_ = {};
  dot_ = std::string::npos;
  hit_end_ = false;
  const std::size_t n = text_.size();
  const char esc = dialect_.escape;
  for (;;) {
    if (pos_ >= n) {
      start_ = n;
      return kTokEnd;
    }
    const CharKind k = kind_[static_cast<unsigned char>(text_[pos_])];
    if (k == kBlank) {
      ++pos_;
    } else if (k == kNewline) {
      ++line_;
      ++pos_;
    } else if (k == kComment) {
      ++pos_;
      while (pos_ < n && text_[pos_] != '\n') {
        // An escaped newline is passed together with its escape, so the comment goes on over the
        // next line; it is counted here because the newline branch above will not see it.
        if (esc && text_[pos_] == esc && pos_ + 1 < n) {
          if (text_[pos_ + 1] == '\n') ++line_;
          pos_ += 2;
        } else {
          ++pos_;
        }
      }
    } else {
      break;
    }
  }
  char c = text_[pos_];
  const std::size_t start = pos_;
  start_ = start;
  const CharKind first = kind_[static_cast<unsigned char>(c)];
  if (first == kPunct) {
    ++pos_;
    text_out_.assign(1, c);
    raw_ = text_.substr(start, 1);
    return kTokPunct;
  }
  if (first == kParen || first == kEdge || first == kDot) {
    ++pos_;
    text_out_.assign(1, c);
    raw_ = text_.substr(start, 1);
    switch (c) {
      case '(':
      case ')':
        return kTokParen;
      case '.':
        return kTokDot;
      case '^':
        return kTokCaret;
      case '~':
        return kTokTilde;
      default:
        return kTokEdge;
    }
  }
  // One byte is consumed, so repeated calls move on past bad input.
  if (first == kBad || (first == kWordByte && !start_ok_[static_cast<unsigned char>(c)])) {
    ++pos_;
    if (c == '\n') ++line_;
    text_out_.assign(1, c);
    raw_ = text_.substr(start, 1);
    return kTokBad;
  }
  const std::size_t limit = dialect_.word_limit ? dialect_.word_limit : std::string::npos;
  bool too_long = false;
  while (pos_ < n) {
    // A run of plain word bytes is copied at once.
    std::size_t run = pos_;
    while (run < n) {
      const CharKind rk = kind_[static_cast<unsigned char>(text_[run])];
      // Edge marks are tokens at the start of a token but ordinary inside a word, so cellfit reads
      // "a/b" as one word.
      if (rk != kWordByte && rk != kEdge) break;
      ++run;
    }
    if (run > pos_) {
      // Escaped bytes are added further down without this search, so they do not set dot_. In
      // cellfit "a@.b.c" gives the text "a.b.c" and dot_ 3: two bytes are already out when the run
      // "b.c" finds its dot at 1.
      if (dot_ == std::string::npos && !dialect_.dot_ends_word) {
        const std::size_t d = text_.substr(pos_, run - pos_).find('.');
        if (d != std::string_view::npos && text_out_.size() + d < limit)
          dot_ = text_out_.size() + d;
      }
      // Bytes beyond the limit are dropped from text() but still passed, so the next token starts
      // after the whole word.
      const std::size_t room = text_out_.size() < limit ? limit - text_out_.size() : 0;
      const std::size_t len = run - pos_;
      if (len > room) too_long = true;
      text_out_.append(text_.data() + pos_, len < room ? len : room);
      pos_ = run;
      continue;
    }
    c = text_[pos_];
    if (kind_[static_cast<unsigned char>(c)] != kEscape) break;
    ++pos_;
    if (pos_ >= n) break;
    c = text_[pos_];
    // An escaped newline still ends a line of the file.
    if (c == '\n') ++line_;
    ++pos_;
    if (text_out_.size() < limit) text_out_.push_back(c);
    else too_long = true;
  }
  hit_end_ = pos_ >= n;
  raw_ = text_.substr(start, pos_ - start);
  return too_long ? kTokTooLong : kTokWord;
}

double chk_atof(const std::string& word, bool* ok) {
  *ok = false;
  if (word.empty()) return 0;
  bool has_marks = false;
  // This filter keeps forms such as "inf" and "0x10" from strtod; "1-2" passes it and yields 1.
  for (char c : word) {
    if (c >= '0' && c <= '9') continue;
    if (c == 'e' || c == 'E' || c == '.' || c == '+' || c == '-') {
      has_marks = true;
      continue;
    }
    return 0;
  }
  // strtod converts the longest valid prefix, as the rule asks.
  double v = std::strtod(word.c_str(), nullptr);
  // strtod also returns 0 when it converts nothing, so this refuses "e5" and "-", as well as a
  // value that underflows to 0.
  if (has_marks && v == 0) return 0;
  *ok = true;
  return v;
}

const char* describe(FileProblem problem) {
  switch (problem) {
    case FileProblem::kNone: return "";
    case FileProblem::kMissing: return "cannot be opened";
    case FileProblem::kDirectory: return "is a directory";
    case FileProblem::kNotRegular: return "is not a regular file";
    case FileProblem::kEmpty: return "is empty";
    case FileProblem::kUnreadable: return "cannot be read";
  }
  return "";
}

FileProblem read_source_file(const std::string& path, std::string& text) {
  text.clear();
  // Looked at before opening: opening a FIFO for reading would wait for a writer.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileProblem::kMissing;
  if (S_ISDIR(st.st_mode)) return FileProblem::kDirectory;
  if (!S_ISREG(st.st_mode)) return FileProblem::kNotRegular;
  // O_NONBLOCK keeps open() from waiting if a FIFO has taken the file's place since the stat()
  // above.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FileProblem::kMissing;
  // The file may have been replaced in between: look again at what was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? FileProblem::kDirectory : FileProblem::kNotRegular;
  }
  // The size is just a hint: the loop reads until read() returns 0, so a file that has grown is
  // still read to its end.
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      ::close(fd);
      text.clear();
      return FileProblem::kUnreadable;
    }
    if (got == 0) break;
    text.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text.empty() ? FileProblem::kEmpty : FileProblem::kNone;
}

// An empty file and a failure both leave text empty; the result tells them apart.
bool read_regular_file(const std::string& path, std::string& text) {
  FileProblem p = read_source_file(path, text);
  return p == FileProblem::kNone || p == FileProblem::kEmpty;
}

}  // namespace velquor::netlist
