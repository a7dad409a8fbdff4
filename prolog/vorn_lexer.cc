/*
 * Turns vorn source text into tokens and stores them as a Prolog list. Characters climb through
 * layers: raw_read takes them from the push-back stack or the innermost open file, read drops
 * comments, and next builds tokens while it carries out % directives and expands macros. Macro
 * text goes through the same push-back stack as lookahead characters, so it is scanned again like
 * file text. Includes stack up in levels_, with depth_ zero for the source itself.
 * VornTokenArea::append then writes each token as list cells; kAbort from either stage means that
 * reading cannot go on.
 */
#include "prolog/vorn_lexer.h"

#include <sys/stat.h>

#include <algorithm>

#include "runtime/install_tree.h"

namespace velquor::prolog {

namespace {

// Later assignments override earlier ones, so the order matters: digits and letters replace the
// symbol class, and A to F must follow A to Z to end up as hex digits. Adding 32 reaches the
// lower-case letter. Bytes 0 and 127 share the class of the end of file.
constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 1; c <= 32; ++c) t[c] = kVornBlank;
  for (int c = 33; c < 127; ++c) t[c] = kVornSymbol;
  for (int c = 128; c < 256; ++c) t[c] = kVornSymbol;
  t[0] = kVornEnd;
  t[127] = kVornEnd;
  t['0'] = t['1'] = kVornBinary;
  for (int c = '2'; c <= '7'; ++c) t[c] = kVornOctal;
  t['8'] = t['9'] = kVornDecimal;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = kVornLetter;
  for (int c = 'A'; c <= 'F'; ++c) t[c] = t[c + 32] = kVornHex;
  t['_'] = kVornLetter;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

// Hex letters have a class of their own, so both letter classes are needed here; "_" is classed as
// a letter.
bool is_identifier_char(int c) {
  switch (vorn_class(c)) {
    case kVornLetter:
    case kVornHex:
    case kVornBinary:
    case kVornOctal:
    case kVornDecimal:
      return true;
    default:
      return false;
  }
}

bool is_digit_char(int c) {
  std::uint8_t k = vorn_class(c);
  return k == kVornBinary || k == kVornOctal || k == kVornDecimal;
}

// Bits per digit of a base letter, or 0.
int base_bits(int c) {
  switch (c) {
    case 'b': case 'B': return 1;
    case 'o': case 'O': return 3;
    case 'x': case 'X': return 4;
    default: return 0;
  }
}

// Value of c as a digit of a base with `bits` bits per digit, or -1.
int digit_value(int c, int bits) {
  switch (vorn_class(c)) {
    case kVornBinary: return c - '0';
    // A digit too large for the base is refused: '5' is 5 in octal or hex, but -1 in binary, where
    // it ends the number.
    case kVornOctal: return bits >= 3 ? c - '0' : -1;
    case kVornDecimal: return bits == 4 ? c - '0' : -1;
    // Setting bit 0x20 folds upper case to lower: 'B' becomes 'b', and 98 - 97 + 10 gives 11.
    case kVornHex: return bits == 4 ? (c | 0x20) - 'a' + 10 : -1;
    default: return -1;
  }
}

// The two-character symbols are "/&", "/@", "/|", ":=", "<<", "==", ">>" and "||". Other pairs
// stay apart, so "<=" is read as "<" and then "=".
bool completes_symbol(int first, int second) {
  switch (first) {
    case '/': return second == '&' || second == '@' || second == '|';
    case ':': return second == '=';
    case '<': case '=': case '>': case '|': return second == first;
    default: return false;
  }
}

std::FILE* open_readable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return nullptr;
  struct stat st;
  // fopen can succeed on a directory, where reads then fail, so directories are turned away here.
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  // The buffer has to be set before the first read of the stream.
  std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return f;
}

// The path up to and including its last "/", or "./".
std::string directory_of(const std::string& path) {
  // "a/b.v" gives "a/" and a bare "b.v" gives "./", so a file name can be appended directly.
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

constexpr const char* kSkipLine = "            skip this line.\n";

}  // namespace

// A negative c, the end of file, never reaches the table; the mask keeps other values inside its
// 256 entries.
std::uint8_t vorn_class(int c) { return c < 0 ? kVornEnd : kClasses[c & 0xFF]; }

std::string vorn_library_dir() {
  std::string dir;
  runtime::install_path(dir, runtime::velquor_datadir, "vorn_lib.dir", 4096);
  return dir;
}

// The library directory is held as a function and asked for when an include with "<" needs it.
VornLexer::VornLexer(std::FILE* messages) : messages_(messages), library_dir_(vorn_library_dir) {}

VornLexer::~VornLexer() { close_streams(); }

// Fails without touching any state when a source is already open or the file cannot be read.
// Macros are not cleared, so definitions from one source serve the next.
bool VornLexer::open(const std::string& name) {
  if (open_) return false;
  std::FILE* f = open_readable(name);
  if (f == nullptr) return false;
  std::fprintf(messages_, "==REF== %s\n", name.c_str());
  name_ = name;
  levels_.clear();
  levels_.push_back({f, directory_of(name)});
  depth_ = 0;
  line_ = 1;
  column_ = 0;
  position_ = 0;
  pushed_.clear();
  pushed_file_chars_ = 0;
  include_lines_ = 0;
  open_ = true;
  return true;
}

void VornLexer::close_streams() {
  for (Level& level : levels_) {
    if (level.stream != nullptr) std::fclose(level.stream);
  }
  levels_.clear();
  depth_ = 0;
}

// Also fine when nothing is open. The macros stay; forget_memory drops them as well.
void VornLexer::close() {
  close_streams();
  pushed_.clear();
  pushed_file_chars_ = 0;
  open_ = false;
}

void VornLexer::forget_memory() {
  close();
  macros_.clear();
}

// Pushed-back characters come first, the last one pushed before the others. Position, line and
// column move only when a character leaves the source's own stream, so rereading does not count it
// twice and included text does not count at all.
VornLexer::Char VornLexer::raw_read() {
  if (!pushed_.empty()) {
    Char ch = pushed_.back();
    pushed_.pop_back();
    // Keeps pushed_file_chars_ equal to the number of source characters that are counted in
    // position_ but wait to be read again.
    if (ch.from_file) --pushed_file_chars_;
    return ch;
  }
  if (levels_.empty()) return {-1, false, 0};
  // No lock is taken, so a lexer must not be used by two threads at once.
  int c = getc_unlocked(levels_.back().stream);
  if (depth_ != 0) return {c, false, 0};
  ++position_;
  if (c == '\n') {
    ++line_;
    column_ = 0;
  } else {
    ++column_;
  }
  return {c, true, 0};
}

// The stack reverses order: to have "ab" read back, push 'b' and then 'a'.
VornStatus VornLexer::push_back(const Char& ch) {
  if (pushed_.size() >= kVornPushBackLimit) {
    std::fputs("?get_token: crash in ungetch. unget buffer overflow.\n", messages_);
    return VornStatus::kAbort;
  }
  pushed_.push_back(ch);
  if (ch.from_file) ++pushed_file_chars_;
  return VornStatus::kOk;
}

VornLexer::Char VornLexer::read() {
  for (;;) {
    Char ch = raw_read();
    if (ch.c != '/') return ch;
    Char next = raw_read();
    if (next.c != '*') {
      // A character just read always finds room again.
      push_back(next);
      return ch;
    }
    for (int level = 1; level > 0;) {
      Char e = raw_read();
      if (e.c == -1) return e;  // an open comment ends at the end of the file
      if (e.c == '*' || e.c == '/') {
        Char f = raw_read();
        if (e.c == '*' && f.c == '/') {
          --level;
        } else if (e.c == '/' && f.c == '*') {
          ++level;
        } else {
          push_back(f);
        }
      }
    }
  }
}

// The loop stops at the end of file too, because that has its own class and is not a blank.
VornStatus VornLexer::read_skipping_blanks(Char& ch) {
  do {
    ch = read();
  } while (vorn_class(ch.c) == kVornBlank);
  return VornStatus::kOk;
}

// last is the character the caller has already read. A line end is consumed, but the end of file
// is pushed back so that next still meets it. As read skips comments, a line end inside one does
// not finish the line.
VornStatus VornLexer::drop_line(const Char& last) {
  if (last.c == '\n') return VornStatus::kOk;
  if (last.c == -1) return push_back(last);
  for (;;) {
    Char ch = read();
    if (ch.c == '\n') return VornStatus::kOk;
    if (ch.c == -1) return push_back(ch);
  }
}

VornStatus VornLexer::skip_line_message(const char* first_line) {
  std::fputs(first_line, messages_);
  std::fputs(kSkipLine, messages_);
  return VornStatus::kOk;
}

VornStatus VornLexer::include() {
  Char ch = read();  // the "i" has been read; its line is the directive
  if (include_lines_ >= kVornIncludeLimit) {
    // The message appears once: counting one past the limit makes this test false for later
    // includes, which are then dropped silently.
    if (include_lines_ == kVornIncludeLimit) {
      std::fprintf(messages_, "?get_token: more than %u includes in one source.\n",
                   kVornIncludeLimit);
      std::fputs("            skip this line and every later include.\n", messages_);
      ++include_lines_;
    }
    return drop_line(ch);
  }
  ++include_lines_;
  if (depth_ >= kVornIncludeLevels) {
    skip_line_message("?get_token: include cannot nest more than 20 levels.\n");
    return drop_line(ch);
  }
  // For %i "defs.v" the delimiter is the opening quote, first is 'd', and the loop stops at the
  // closing quote with defs.v as the name.
  Char delimiter = ch;
  if (vorn_class(delimiter.c) == kVornBlank) read_skipping_blanks(delimiter);
  Char first;
  read_skipping_blanks(first);
  std::string name;
  Char stop = first;
  if (vorn_class(first.c) != kVornEnd) {
    name.push_back(static_cast<char>(first.c));
    for (;;) {
      stop = read();
      std::uint8_t k = vorn_class(stop.c);
      if (k == kVornBlank || k == kVornEnd || stop.c == '"' || stop.c == '>') break;
      name.push_back(static_cast<char>(stop.c));
    }
  }
  // The rest of the line belongs to the current file, so it is dropped before the new level goes
  // on levels_ and raw_read turns to the new stream.
  if (drop_line(stop) == VornStatus::kAbort) return VornStatus::kAbort;

  std::string path;
  // An absolute name is used as it is, "<" looks in the library, and other names are relative to
  // the file holding the directive: "c.v" named in "a/b.v" opens "a/c.v".
  if (!name.empty() && name[0] == '/') {
    path = name;
  } else if (delimiter.c == '<') {
    path = library_dir_() + "/" + name;
  } else {
    path = levels_.back().dir + name;
  }
  std::FILE* f = open_readable(path);
  if (f == nullptr) {
    std::fprintf(messages_, "?get_token: can't open %s.\n", path.c_str());
    std::fputs(kSkipLine, messages_);
    // A missing include costs its line and a message, not the whole reading.
    return VornStatus::kOk;
  }
  std::fprintf(messages_, "==REF== %s\n** include %s. **\n", path.c_str(), path.c_str());
  levels_.push_back({f, directory_of(path)});
  ++depth_;
  return VornStatus::kOk;
}

// The body is stored unexpanded; macro names in it are looked up at each use. Comments in it are
// already gone, and a second definition replaces the first.
VornStatus VornLexer::define_macro() {
  Char ch;
  read_skipping_blanks(ch);
  std::uint8_t k = vorn_class(ch.c);
  if (k != kVornLetter && k != kVornHex) {
    skip_line_message("?get_token: macro name should start a letter character.\n");
    return drop_line(ch);
  }
  std::string name;
  std::uint8_t nest = 0;
  if (read_identifier(ch, name, nest) == VornStatus::kAbort) return VornStatus::kAbort;
  // Blanks include line ends: a name that ends its line takes the next non-blank line.
  read_skipping_blanks(ch);
  std::string body;
  while (ch.c != '\n' && vorn_class(ch.c) != kVornEnd) {
    body.push_back(static_cast<char>(ch.c));
    ch = read();
  }
  // The character that stopped the body is not part of it: "%d W 4" stores "4" and gives back the
  // line end.
  if (push_back(ch) == VornStatus::kAbort) return VornStatus::kAbort;
  macros_[name] = std::move(body);
  return VornStatus::kOk;
}

// nest becomes the deepest macro level among the characters, which expand_macro uses to limit
// recursion. The character after the identifier is pushed back.
VornStatus VornLexer::read_identifier(const Char& first, std::string& text, std::uint8_t& nest) {
  text.assign(1, static_cast<char>(first.c));
  nest = first.nest;
  for (;;) {
    Char ch = read();
    if (!is_identifier_char(ch.c)) return push_back(ch);
    text.push_back(static_cast<char>(ch.c));
    nest = std::max(nest, ch.nest);
  }
}

VornStatus VornLexer::read_symbol(const Char& first, VornToken& token) {
  token.kind = VornToken::Kind::kName;
  token.text.assign(1, static_cast<char>(first.c));
  switch (first.c) {
    case '/': case ':': case '<': case '=': case '>': case '|': {
      Char next = read();
      // One character of lookahead decides; if it does not complete a pair, it starts the next
      // token.
      if (completes_symbol(first.c, next.c)) {
        token.text.push_back(static_cast<char>(next.c));
        return VornStatus::kOk;
      }
      return push_back(next);
    }
    default:
      return VornStatus::kOk;
  }
}

VornStatus VornLexer::read_decimal(const Char& first, VornToken& token) {
  std::uint32_t value = static_cast<std::uint32_t>(first.c - '0');
  bool too_large = false;
  std::string digits(1, static_cast<char>(first.c));
  for (;;) {
    Char ch = read();
    if (!is_digit_char(ch.c)) {
      if (push_back(ch) == VornStatus::kAbort) return VornStatus::kAbort;
      break;
    }
    digits.push_back(static_cast<char>(ch.c));
    // Once the value is too large it is no longer updated, so it cannot wrap: the largest accepted
    // value gives at most 268435455 * 10 + 9 = 2684354559, which fits 32 bits. Reading goes on so
    // that the message shows the whole number.
    if (!too_large) {
      value = value * 10 + static_cast<std::uint32_t>(ch.c - '0');
      too_large = value > 0x0FFFFFFFu;
    }
  }
  if (too_large) {
    // An integer word holds 28 bits; anything more would spill into the word's tag.
    std::fprintf(messages_,
                 "?get_token: decimal number %s is too large (the largest is 268435455).\n",
                 digits.c_str());
    return VornStatus::kAbort;
  }
  token.kind = VornToken::Kind::kNumber;
  token.value = value;
  return VornStatus::kOk;
}

// The value is kept in 16-bit words, lowest first, and each digit adds its full width to the bit
// count, leading zeros included. 0x12345 has 5 digits of 4 bits: 20 bits, with words 0x2345 (9029)
// and 1.
VornStatus VornLexer::read_based(int base_letter, VornToken& token) {
  int bits = base_bits(base_letter);
  std::uint32_t count = 0;
  std::array<std::uint16_t, kVornConstWords> value{};
  for (;;) {
    Char ch = read();
    int d = digit_value(ch.c, bits);
    if (d < 0) {
      // A base letter inside the number switches the base for the digits after it: 0x1o7 is 1
      // shifted by 3 plus 7, so 15 in 7 bits. Digits are tried first, so in hex a 'b' is the digit
      // 11.
      int b = base_bits(ch.c);
      if (b != 0) {
        bits = b;
        continue;
      }
      if (push_back(ch) == VornStatus::kAbort) return VornStatus::kAbort;
      break;
    }
    // Checked before the shift, so no bit is pushed out of the highest word.
    if (count + static_cast<std::uint32_t>(bits) > 16u * kVornConstWords) {
      std::fputs("?get_token: crash in const_set. const buffer overflow.\n", messages_);
      return VornStatus::kAbort;
    }
    // const_set: shift the whole value left by the digit's width and add the digit.
    std::uint32_t carry = static_cast<std::uint32_t>(d);
    for (std::uint16_t& w : value) {
      // With 0x1234 in the lowest word and digit 5, wide is 0x12345: 0x2345 stays and 1 is carried
      // into the next word.
      std::uint32_t wide = (static_cast<std::uint32_t>(w) << bits) | carry;
      w = static_cast<std::uint16_t>(wide);
      carry = wide >> 16;
    }
    count += static_cast<std::uint32_t>(bits);
  }
  // A base prefix with no digits after it counts as the plain number 0.
  if (count == 0) {
    token.kind = VornToken::Kind::kNumber;
    token.value = 0;
    return VornStatus::kOk;
  }
  token.kind = VornToken::Kind::kConst;
  token.bits = count;
  token.chunks = value;
  return VornStatus::kOk;
}

// The outermost level is never popped here, so at the source's own end next can return kEnd again
// on every call.
bool VornLexer::end_of_include() {
  if (depth_ == 0) return false;
  std::fclose(levels_.back().stream);
  levels_.pop_back();
  --depth_;
  return true;
}

// Loops until it has a token: directives, macro uses and ends of includes yield none and start
// another round. A directive is recognised wherever a token could start, not only at the start of
// a line.
VornStatus VornLexer::next(VornToken& token) {
  for (;;) {
    Char c;
    read_skipping_blanks(c);
    if (c.c == '%') {
      Char d = read();
      VornStatus s;
      if (d.c == 'i') {
        s = include();
      } else if (d.c == 'd') {
        s = define_macro();
      } else {
        if (d.c >= 0 && d.c != '\n') {
          std::fprintf(messages_, "?get_token: %%%c is not available.\n", d.c);
        } else {
          std::fputs("?get_token: % is not available.\n", messages_);
        }
        std::fputs("            skip this lne .\n", messages_);
        s = drop_line(d);
      }
      if (s == VornStatus::kAbort) return s;
      continue;
    }
    switch (vorn_class(c.c)) {
      case kVornLetter:
      case kVornHex: {
        std::uint8_t nest = 0;
        if (read_identifier(c, token.text, nest) == VornStatus::kAbort) return VornStatus::kAbort;
        auto macro = macros_.find(token.text);
        if (macro == macros_.end()) {
          token.kind = VornToken::Kind::kName;
          return VornStatus::kOk;
        }
        // The body now waits on the push-back stack, and the next round reads tokens from it.
        if (expand_macro(token.text, macro->second, nest) == VornStatus::kAbort)
          return VornStatus::kAbort;
        continue;
      }
      case kVornSymbol:
        return read_symbol(c, token);
      case kVornEnd:
        if (end_of_include()) continue;
        token.kind = VornToken::Kind::kEnd;
        return VornStatus::kOk;
      default:  // a digit
        // Only a '0' followed by a base letter starts a based number; otherwise the lookahead goes
        // back and the zero is read as decimal.
        if (c.c == '0') {
          Char n = read();
          if (base_bits(n.c) != 0) return read_based(n.c, token);
          if (push_back(n) == VornStatus::kAbort) return VornStatus::kAbort;
        }
        return read_decimal(c, token);
    }
  }
}

VornStatus VornLexer::expand_macro(const std::string& name, const std::string& body,
                                    std::uint8_t nest) {
  // Level 0 means the name stood in a file, not in macro text, so a new expansion begins with
  // fresh limits.
  if (nest == 0) {
    expansion_root_ = name;
    expansion_chars_ = 0;
    expansion_nest_reported_.clear();
  }
  if (nest >= kVornMacroNestLimit) {
    // A macro that names itself, directly or through others, would expand forever. One
    // message per macro and use in the file is enough, however often the expansion meets the
    // limit.
    auto& reported = expansion_nest_reported_;
    if (std::find(reported.begin(), reported.end(), name) == reported.end()) {
      std::fprintf(messages_, "?get_token: macro %s nests more than %d levels.\n", name.c_str(),
                   kVornMacroNestLimit);
      std::fputs("            skip this macro.\n", messages_);
      reported.push_back(name);
    }
    // Nothing is pushed back, so the name simply disappears and reading continues after it.
    return VornStatus::kOk;
  }
  // An empty body costs a step too.
  expansion_chars_ += static_cast<std::uint32_t>(body.size()) + 1;  // bodies fit the push-back
  if (expansion_chars_ > kVornExpansionLimit) {
    std::fprintf(messages_, "?get_token: macro %s expands to more than %u characters.\n",
                 expansion_root_.c_str(), kVornExpansionLimit);
    std::fputs("            skip the rest of this macro.\n", messages_);
    // The pending macro text goes; characters of the file waiting to be read again stay.
    std::erase_if(pushed_, [](const Char& ch) { return ch.nest != 0; });
    // pushed_file_chars_ needs no change, because the erased macro characters were made with
    // from_file false.
    expansion_chars_ = 0;
    return VornStatus::kOk;
  }
  // Pushed from the last character to the first so that it reads forwards. Each gets a level one
  // deeper than the name, and the cast to unsigned char keeps high bytes from turning negative
  // like the end of file.
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    Char ch{static_cast<unsigned char>(*it), false, static_cast<std::uint8_t>(nest + 1)};
    if (push_back(ch) == VornStatus::kAbort) return VornStatus::kAbort;
  }
  return VornStatus::kOk;
}

// Counts raw characters, so comments, directives and macro names are not interpreted.
VornStatus VornLexer::skip(std::uint32_t n) {
  while (n > 0) {
    Char ch = raw_read();
    --n;
    if (ch.c == -1 && pushed_.empty()) {
      // Every further read finds the end of the file again; count them at once.
      if (depth_ == 0 && !levels_.empty()) {
        // With 2 characters left, skip(10) reads them and the end, which moves the position by 3,
        // and adds the remaining 7 here.
        position_ += n;
        column_ += static_cast<int>(n);
      }
      break;
    }
  }
  return VornStatus::kOk;
}

// append is the caller's write position and moves only on success. Words carry a tag in the top
// four bits and 28 bits of content. Each element takes a three-word cell, and the end token closes
// the list with a single [] word.
VornStatus VornTokenArea::append(const VornToken& token, std::uint32_t& append) {
  if (token.kind == VornToken::Kind::kEnd) {
    if (append < begin_ || append >= end_) {
      std::fputs("prolog: crash in assert_vorn_token. no space.\n", messages_);
      return VornStatus::kAbort;
    }
    // Overwrites the provisional end word, to which the tail of the last cell already points.
    words_[append] = 0x50000000u | (atoms_.nil & 0x0FFFFFFFu);
    ++append;
    return VornStatus::kOk;
  }
  std::uint32_t elements[2 + kVornConstWords];
  std::uint32_t n = 0;
  switch (token.kind) {
    case VornToken::Kind::kName:
      elements[n++] = 0xD0000000u | (intern_(token.text) & 0x0FFFFFFFu);
      break;
    case VornToken::Kind::kNumber:
      elements[n++] = 0xC0000000u | (token.value & 0x0FFFFFFFu);
      break;
    default:
      // A constant becomes several list elements: 0x12345 gives const, 20, 9029 and 1, which take
      // 12 words.
      elements[n++] = 0xD0000000u | (atoms_.konst & 0x0FFFFFFFu);
      elements[n++] = 0xC0000000u | token.bits;
      for (std::uint32_t i = 0; i < token.chunk_count(); ++i) {
        elements[n++] = 0xC0000000u | token.chunks[i];
      }
      break;
  }
  // Room is needed for n cells and the end word. The subtraction cannot wrap, because append >=
  // end_ has been ruled out before it.
  if (append < begin_ || append >= end_ || end_ - append < 3 * n + 1) {
    std::fputs("prolog: crash in assert_vorn_token. no space.\n", messages_);
    return VornStatus::kAbort;
  }
  const std::uint32_t cell = 0x60000000u | (atoms_.dot & 0x0FFFFFFFu);
  for (std::uint32_t i = 0; i < n; ++i) {
    words_[append] = cell;
    // The argument run ends with the tail, the word after the element.
    words_[append + 1] = append + 3;
    words_[append + 2] = elements[i];
    append += 3;
  }
  // append is not moved past this word, so the next token's first cell or the closing [] replaces
  // it and the list stays linked.
  words_[append] = kVornEndWord;
  return VornStatus::kOk;
}

}  // namespace velquor::prolog
