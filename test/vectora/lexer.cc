/*
 * Turns a stack of nested text sources (console, files, includes, argument text) into the tokens
 * the parsers read. Characters pass from `raw_char` through the comment filter into a small ring
 * that allows stepping back; `read_token` builds tokens from them, `next_raw` puts pushed-back
 * tokens first, `next_dollar` replaces built-in words, and `lextok` looks names up in the symbol
 * table and handles indices and joins. Netlist data goes through a separate tokenizer but comes
 * out as the same tokens. The readers work on the top of the stack, so a source must be pushed
 * before anything is read.
 */
#include "test/vectora/lexer.h"

#include <unistd.h>

#include <cstring>

#include "netlist/core/tokenizer.h"

namespace velquor::vectora {

namespace {

constexpr int kEof = -1;
constexpr int kMaxSources = 200;
constexpr const char* kOneCharTokens = " \t()[]^;+\n?{}#&'~,@";
// Bytes that may begin a two-byte operator and otherwise stand alone. The backslash is here but
// not in `kWordEnds`, so it is an operator at the start of a token and an escape inside a word.
constexpr const char* kOperatorStarts = "/.<>!%|=:\\";
// Each of these bytes must also be handled before the word branch of `read_token`. One that is not
// would end the word before its first character, be put back, and yield empty words without end.
constexpr const char* kWordEnds = " \t()[]^;./+\n?<>{}!\"#%&|'=~:,@";
constexpr const char* kVersion = "2.3.1";

// `strchr` also finds the terminating zero, so a zero byte has to be excluded, as does the
// negative `kEof`.
bool in_set(const char* set, int c) { return c > 0 && c < 256 && std::strchr(set, c) != nullptr; }

// Next character of the source itself (before the comment filter), counting lines and columns.
int raw_char(Source& src) {
  for (;;) {
    int c;
    if (src.from_stdin) {
      c = std::getchar();
      if (c == EOF) c = kEof;
    } else if (src.pos < src.text.size()) {
      c = static_cast<unsigned char>(src.text[src.pos++]);
      if (c == 0 && (src.kind & kSrcTextFlag)) c = kEof;
    } else {
      c = kEof;
    }
    // Dropped before it is counted, so files with CR LF line ends give the same tokens and columns
    // as those with LF.
    if (c == '\r') continue;
    if (c == 26) c = kEof;
    if (c == '\n') {
      ++src.line;
      src.column = 0;
    } else if (c == '\t') {
      // Moves to the next multiple of four: from column 5 to 8, and from 8 to 12.
      src.column = (src.column / 4 + 1) * 4;
    } else if (c != kEof) {
      ++src.column;
    }
    return c;
  }
}

// The comment filter: ";" and "#" start comments to the end of the line (the newline stays);
// "#!tessel " lines are read as input.
bool deliver(Session& s, int c) {
  constexpr const char* kMarker = "tessel";
  const bool end = c == '\n' || c == kEof;
  switch (s.comment_state) {
    case 1:
      if (c == '!') {
        s.comment_state = 4;
        s.comment_count = 0;
        return false;
      }
      if (end) {
        s.comment_state = 0;
        return true;
      }
      s.comment_state = 2;
      return false;
    case 2:
      if (end) {
        s.comment_state = 0;
        return true;
      }
      return false;
    case 4:
      if (end) {
        s.comment_state = 0;
        return true;
      }
      if (c == ' ' || c == '\t') {
        // Only a marker matched in full turns the rest of the line back into input: "#!tess " has
        // matched 4 characters and stays a comment, and so does "#!tesselx ", which fails on the
        // seventh. The blank itself is swallowed.
        s.comment_state = s.comment_count == 6 ? 0 : 2;
        return false;
      }
      if (s.comment_count < 6 && c == kMarker[s.comment_count]) {
        ++s.comment_count;
        return false;
      }
      s.comment_state = 2;
      return false;
    default:
      if (c == ';' || c == '#') {
        s.comment_state = 1;
        return false;
      }
      return true;
  }
}

// Delivers the next filtered character with its position. Characters stepped back over come from
// the ring and skip the filter, which has already seen them; filtering them twice would disturb
// `comment_state`.
int getsc(Session& s, int* column = nullptr, int* line = nullptr) {
  Source& src = *s.source;
  if (src.ring_back > 0) {
    --src.ring_back;
    // `ring_back` counts the characters still to be read again. With head 5 and two steps back,
    // this reads slot 4 and the next call slot 5; adding 8 keeps the index positive.
    const Source::Char& ch = src.ring[(src.ring_head - src.ring_back + 8) % 8];
    if (column) *column = ch.column;
    if (line) *line = ch.line;
    return ch.c;
  }
  for (;;) {
    // The position is taken before `raw_char` moves it on, so it belongs to the character itself
    // and not to the one after it.
    const int col = src.column, ln = src.line;
    const int c = raw_char(src);
    if (!s.raw && !deliver(s, c)) continue;
    src.ring_head = (src.ring_head + 1) % 8;
    src.ring[src.ring_head] = {c, col, ln};
    if (column) *column = col;
    if (line) *line = ln;
    return c;
  }
}

void ungetsc(Session& s) {
  // The ring has eight slots, so at most seven characters can be stepped back over; further calls
  // have no effect.
  if (s.source->ring_back < 7) ++s.source->ring_back;
}

// Lexical tokens live in a ring of the session: a returned token stays valid while the next
// few tokens are read, which is as long as any reader keeps one.
Token* scratch(Session& s) {
  Token* t = &s.token_ring[s.token_ring_next];
  s.token_ring_next = (s.token_ring_next + 1) % Session::kTokenRing;
  *t = Token{};
  return t;
}

// Keeps a copy of what the readers were given, in verbose mode only. `ungettok` takes the last
// entry off again, so a token read twice is echoed once.
void record_echo(Session& s, const Token* t) {
  if (!s.verbose) return;
  std::string text = t->kind == kNumber ? std::to_string(t->value) : *t->name;
  s.echo.emplace_back(t->kind, std::move(text));
}

void set_literal(Token& t, const std::vector<int>& bits) {
  // bits: most significant first; 0, 1 or 2 (unknown).
  Vornn v;
  const int n = static_cast<int>(bits.size());
  for (int i = 0; i < n; ++i) {
    // Each 32-bit word holds 16 positions, one bit in either half. A 1 sets both halves, an
    // unknown only the lower one and a 0 neither: the bits 1, unknown, 0 give 0x40004 and then
    // 0x40006.
    const int bit = n - 1 - i;  // position of bits[i]
    const uint32_t one = 0x10001u << (bit % 16);
    if (bits[i] == 1) v.w[bit / 16] |= one;
    if (bits[i] == 2) v.w[bit / 16] |= one & 0xFFFFu;
  }
  formal_vornn(n == 0 ? 0 : n - 1, v);
  t.literal = v;
  t.width = v.width_m1;
}

void read_include(Session& s);

enum class Read { kToken, kAgain };

// The line and column of a place in a netlist file, counted as raw_char counts them (a
// carriage return takes no column, a tab goes to the next multiple of four).
void netlist_position(Source::Netlist& n, std::string_view text, std::size_t to) {
  for (; n.at < to; ++n.at) {
    const char c = text[n.at];
    if (c == '\n') {
      ++n.at_line;
      n.at_column = 0;
    } else if (c == '\t') {
      n.at_column = (n.at_column / 4 + 1) * 4;
    } else if (c != '\r') {
      ++n.at_column;
    }
  }
}

// A token of a netlist file, read by the netlist layer's tokenizer in vectora's dialect. The
// tokens are those the script lexer gives the readers: "(", ")", ".", the punctuation bytes,
// numbers (a word of digits, or the digits a word starts with, the rest following as a word)
// and words. Where an error is reported (the lexer's last character) is the byte after a word,
// or the byte of a one-byte token, as when the script lexer reads it.
Token* read_netlist_token(Session& s, Token& t) {
  Source& src = *s.source;
  if (!src.netlist_words) {
    // Byte 26 ends a file, as it does for every source of the lexer.
    std::string_view text = src.text;
    text = text.substr(0, text.find('\x1a'));
    src.netlist_words = std::make_unique<Source::Netlist>(text);
  }
  Source::Netlist& n = *src.netlist_words;
  const std::string_view text = src.text;
  // A newline before the next token is a token, as the script lexer gives it (the readers skip
  // it; where an error is reported moves to it).
  for (std::size_t at = n.words.offset(); at < text.size() && text[at] != '\x1a'; ++at) {
    const char c = text[at];
    // Stops on the last byte of the comment, so that the newline after it is still found and
    // returned as a token.
    if (c == ';') {
      while (at + 1 < text.size() && text[at + 1] != '\n') ++at;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (c != '\n') break;
    netlist_position(n, text, at);
    t.line = n.at_line;
    t.column = n.at_column;
    t.file = src.name;
    // These tokens do not pass through `getsc`, so the ring is filled by hand: `m_claim` takes the
    // error position from its head.
    src.ring_head = (src.ring_head + 1) % 8;
    src.ring[src.ring_head] = {'\n', n.at_column, n.at_line};
    src.ring_back = 0;
    n.words.skip(at + 1 - n.words.offset());
    t.kind = kNewline;
    t.name = s.intern("\n");
    return &t;
  }
  const int kind = n.words.next();
  const std::size_t start = n.words.token_start();
  netlist_position(n, text, start);
  t.line = n.at_line;
  t.column = n.at_column;
  t.file = src.name;
  const bool word = kind == netlist::kTokWord || kind == netlist::kTokTooLong;
  std::size_t last = word || kind == netlist::kTokEnd ? n.words.offset() : start;
  const std::string& w = n.words.text();
  if (!word && kind != netlist::kTokEnd) {
    // The script lexer looks at the byte after an operator's first byte (after "/" and "|"
    // always, after the others where operators are read): a pair is one token, and the byte
    // looked at is where an error is reported.
    const char c = w[0];
    // A first byte that may start a pair moves the error position on by one even if no pair
    // follows. Of the pairs, only "||" is recognised while operators are ignored.
    if (c == '/' || c == '|' || (!s.ignore_optype && std::strchr(".<>!%=:", c) != nullptr)) {
      last = start + 1;
      const char d = last < text.size() ? text[last] : '\0';
      static constexpr struct {
        char a, b;
        uint32_t kind;
        bool any_mode;
      } kPairs[] = {{'|', '|', kJoin, true},      {'.', '/', kDotSlash, false},
                    {'.', '.', kDotDot, false},   {'=', '=', kEqual, false},
                    {'!', '=', kNotEqual, false}, {'<', '>', kDiffer, false},
                    {'>', '=', kGreaterEqual, false}, {'<', '=', kLessEqual, false}};
      for (const auto& pair : kPairs) {
        if (pair.a != c || pair.b != d || (!pair.any_mode && s.ignore_optype)) continue;
        // The tokenizer has consumed only the first byte; without this skip the second would come
        // back as a token of its own.
        n.words.skip(1);
        netlist_position(n, text, last);
        src.ring_head = (src.ring_head + 1) % 8;
        src.ring[src.ring_head] = {static_cast<unsigned char>(d), n.at_column, n.at_line};
        src.ring_back = 0;
        t.kind = pair.kind;
        t.name = s.intern(std::string{c, d});
        return &t;
      }
    }
  }
  netlist_position(n, text, last);
  src.ring_head = (src.ring_head + 1) % 8;
  src.ring[src.ring_head] = {last < text.size() ? static_cast<unsigned char>(text[last]) : kEof,
                             n.at_column, n.at_line};
  src.ring_back = 0;
  if (kind == netlist::kTokEnd) {
    t.kind = kEndOfInput;
    t.name = s.intern("<EOF>");
    return &t;
  }
  if (!word) {
    // The byte itself is the kind. The unsigned cast keeps bytes above 127 from turning into huge
    // values.
    t.kind = static_cast<unsigned char>(w[0]);
    t.name = s.intern(w);
    return &t;
  }
  std::size_t digits = 0;
  uint32_t value = 0;
  while (digits < w.size() && w[digits] >= '0' && w[digits] <= '9')
    value = value * 10u + static_cast<uint32_t>(w[digits++] - '0');
  if (digits == 0) {
    t.kind = kWord;
    t.name = s.intern(w);
    return &t;
  }
  // "12ab" gives the number 12 now and leaves the word "ab", two columns further on, for the next
  // read. Being pushed, it is delivered before the tokenizer is asked again.
  if (digits < w.size()) {
    Token rest = t;
    rest.kind = kWord;
    rest.column = t.column + static_cast<int>(digits);
    rest.name = s.intern(w.substr(digits));
    src.pushed.push_back({rest, nullptr});
  }
  t.kind = kNumber;
  t.value = value;
  t.name = s.intern(w.substr(0, digits));
  return &t;
}

// One step of the token reader into `t`; kAgain when reading must start over (a comment, a
// continuation, an include or the end of a source that is not a unit).
Read read_token(Session& s, Token& t) {
  t = Token{};
  if (s.source->kind == kSrcData) {
    read_netlist_token(s, t);
    return Read::kToken;
  }
  std::string text;
  int col = 0, line = 1;
  int c = getsc(s, &col, &line);
  bool blanks = false;
  // Each call overwrites `col` and `line`, so after the run they belong to the first character
  // that is not blank.
  while (c == ' ' || c == '\t') {
    text.push_back(static_cast<char>(c));
    blanks = true;
    c = getsc(s, &col, &line);
  }
  t.column = col;
  t.line = line;
  t.file = s.source->name;
  // The character behind the blanks is put back for the next call, even if it is the end of the
  // source, so trailing blanks are delivered before the end is handled.
  if (blanks && !s.ignore_space) {
    ungetsc(s);
    t.kind = kBlank;
    t.name = s.intern(text);
    return Read::kToken;
  }
  text.clear();
  if (c == kEof) {
    // The filter state belongs to the session and not to the source, so it is reset here;
    // otherwise it would carry over into whatever is read next.
    s.raw = false;
    s.comment_state = 0;
    // A unit ends the parse and stays on the stack. Any other source is popped, and reading goes
    // on in the one that pushed it, so the readers do not notice where an include ends.
    if (s.source->kind & kSrcUnitFlag) {
      t.kind = kEndOfInput;
      t.name = s.intern("<EOF>");
      return Read::kToken;
    }
    pop_source(s);
    if (s.show_prompt) s.show_prompt();
    return Read::kAgain;
  }
  if (in_set(kOneCharTokens, c)) {
    t.kind = static_cast<uint32_t>(c);
    t.name = s.intern(std::string(1, static_cast<char>(c)));
    return Read::kToken;
  }
  if (c == '"') {
    // Switches the comment filter off, so ";" and "#" are ordinary characters in a string.
    s.raw = true;
    for (;;) {
      int d = getsc(s);
      if (d == '"' || d == kEof) break;
      // The backslash is kept together with the character after it, which stops an escaped quote
      // from ending the string. Text beyond 253 characters is read but dropped.
      if (d == '\\') {
        if (text.size() < 253) text.push_back('\\');
        d = getsc(s);
        if (d == kEof) break;
      }
      if (text.size() < 253) text.push_back(static_cast<char>(d));
    }
    s.raw = false;
    t.kind = kString;
    t.name = s.intern(text);
    return Read::kToken;
  }
  if (c == '|') {
    if (getsc(s) == '|') {
      t.kind = kJoin;
      t.name = s.intern("||");
      return Read::kToken;
    }
    ungetsc(s);
  }
  if (c == '/') {
    if (getsc(s) == '*') {
      s.raw = true;
      int prev = 0;
      for (;;) {
        const int d = getsc(s);
        if (d == kEof || (prev == '*' && d == '/')) break;
        prev = d;
      }
      s.raw = false;
      return Read::kAgain;
    }
    ungetsc(s);
  }
  if (in_set(kOperatorStarts, c) && !s.ignore_optype) {
    const int d = getsc(s);
    struct Op {
      char a, b;
      uint32_t kind;
    };
    static constexpr Op kOps[] = {{'%', 'i', kIncludeOp}, {'.', '/', kDotSlash},
                                  {'.', '.', kDotDot},     {'=', '=', kEqual},
                                  {'!', '=', kNotEqual},   {'<', '>', kDiffer},
                                  {'>', '=', kGreaterEqual}, {'<', '=', kLessEqual},
                                  {'\\', '\n', kContinueOp}};
    for (const Op& op : kOps) {
      if (op.a != c || op.b != d) continue;
      // A backslash before a newline swallows both, so the line goes on without a newline token.
      if (op.kind == kContinueOp) return Read::kAgain;
      if (op.kind == kIncludeOp) {
        // On success the named file is now on top of the stack, so starting over reads its first
        // token.
        read_include(s);
        return Read::kAgain;
      }
      t.kind = op.kind;
      t.name = s.intern(std::string{op.a, op.b});
      return Read::kToken;
    }
    ungetsc(s);
  }
  if (in_set(kOperatorStarts, c)) {
    t.kind = static_cast<uint32_t>(c);
    t.name = s.intern(std::string(1, static_cast<char>(c)));
    return Read::kToken;
  }
  if (c == '0') {
    const int d = getsc(s);
    if (d == 'x' || d == 'X' || d == 'o' || d == 'O' || d == 'b' || d == 'B') {
      text = "0";
      std::vector<int> bits;
      int radix_char = d;
      // One literal may change its radix on the way, and the bits are appended to the same list:
      // "0b1x3" gives 1 and then 0011, five bits with the value 19. After "x" a "b" is a digit, so
      // hexadecimal cannot change to binary.
      for (;;) {
        text.push_back(static_cast<char>(radix_char));
        const int lower = radix_char | 0x20;
        const int bits_per = lower == 'x' ? 4 : lower == 'o' ? 3 : 1;
        int e;
        for (;;) {
          e = getsc(s);
          const int le = e | 0x20;
          int value = -1;
          if (e >= '0' && e <= '9') value = e - '0';
          else if (le >= 'a' && le <= 'f' && e > 0) value = le - 'a' + 10;
          // An unknown digit makes all its bits unknown, so "0xu" is four unknown bits.
          const bool unknown = e > 0 && (le == 'u' || le == 'z');
          if (!unknown && (value < 0 || value >= (1 << bits_per))) break;
          text.push_back(static_cast<char>(e));
          for (int k = bits_per - 1; k >= 0; --k) {
            const int bit = unknown ? 2 : (value >> k) & 1;
            // From 256 bits on, the last one is overwritten instead of the list growing, which
            // keeps the word index in `set_literal` at 15 or below.
            if (bits.size() < 256) bits.push_back(bit);
            else bits.back() = bit;
          }
        }
        const int le = e | 0x20;
        if (e > 0 && (le == 'x' || le == 'o' || le == 'b')) {
          radix_char = e;
          continue;
        }
        ungetsc(s);
        break;
      }
      t.kind = kLiteral;
      t.name = s.intern(text);
      set_literal(t, bits);
      return Read::kToken;
    }
    // No radix letter, so the character goes back and the zero falls through to the decimal
    // branch: "07" is the number 7 and not octal.
    ungetsc(s);
  }
  if (c >= '0' && c <= '9') {
    uint32_t value = 0;
    int d = c;
    while (d >= '0' && d <= '9') {
      // Wraps modulo 2^32 for longer numbers; nothing is reported. A letter ends the number and
      // begins a word of its own.
      value = value * 10u + static_cast<uint32_t>(d - '0');
      text.push_back(static_cast<char>(d));
      d = getsc(s);
    }
    ungetsc(s);
    t.kind = kNumber;
    t.value = value;
    t.name = s.intern(text);
    return Read::kToken;
  }
  // A word.
  int d = c;
  for (;;) {
    if (d == kEof || d == '|' || in_set(kWordEnds, d)) {
      ungetsc(s);
      break;
    }
    if (d == '\\') {
      int e = getsc(s);
      if (e == kEof) {
        ungetsc(s);
        break;
      }
      // These letters give control characters and a digit gives the byte of that value, so "\5" is
      // byte 5. Other characters stand for themselves, which lets a name contain a delimiter.
      if (e == 'n') e = '\n';
      else if (e == 't') e = '\t';
      else if (e == 'r') e = '\r';
      else if (e >= '0' && e <= '9') e = e - '0';
      if (text.size() < 255) text.push_back(static_cast<char>(e));
      d = getsc(s);
      if (d == kEof) {
        ungetsc(s);
        break;
      }
      if (text.size() < 255) text.push_back(static_cast<char>(d));
      d = getsc(s);
      continue;
    }
    // Characters beyond the 255th are read but dropped, so names that differ only after that
    // become equal.
    if (text.size() < 255) text.push_back(static_cast<char>(d));
    d = getsc(s);
  }
  t.kind = kWord;
  t.name = s.intern(text);
  return Read::kToken;
}

// Reads the quoted name behind "%i" and pushes that file. If the name is malformed nothing is
// pushed, and reading continues in the current source after the message.
void read_include(Session& s) {
  int c = getsc(s);
  while (c == ' ' || c == '\t') c = getsc(s);
  const char* missing = "include file disclipter '\"' missing";
  if (c != '"') {
    ungetsc(s);
    m_claim(s, missing);
    return;
  }
  std::string name;
  for (;;) {
    c = getsc(s);
    if (c == '"') break;
    // The closing quote is tested first, so a name of exactly 127 characters is still accepted; a
    // newline or the end of the source is an error.
    if (c == '\n' || c == kEof || name.size() >= 127) {
      m_claim(s, missing);
      return;
    }
    name.push_back(static_cast<char>(c));
  }
  push_source(s, kSrcInclude, s.pathname, s.intern(name));
}

// A token of the current source: a pushed-back one first, else a new one.
Token* next_raw(Session& s) {
  for (;;) {
    // Looked up anew in each round, because `read_token` may have pushed a source or deleted this
    // one before asking to start over.
    Source& src = *s.source;
    if (!src.pushed.empty()) {
      Source::Pushed p = src.pushed.back();
      src.pushed.pop_back();
      // Blanks pushed back while they were delivered vanish once they are ignored.
      if (p.copy.kind == kBlank && s.ignore_space) continue;
      // A token of the symbol table is returned as itself, so readers can go on comparing and
      // changing the original.
      if (p.stored) return p.stored;
      Token* t = scratch(s);
      *t = p.copy;
      return t;
    }
    Token* t = scratch(s);
    if (read_token(s, *t) == Read::kToken) return t;
  }
}

// Takes the place in the source from `at`, so errors about a replaced word still point to where it
// was written.
Token* number_token(Session& s, const Token* at, uint32_t value) {
  Token* t = scratch(s);
  *t = *at;
  t->kind = kNumber;
  t->value = value;
  t->name = s.intern(std::to_string(value));
  return t;
}

// The `$` layer: replaces the built-in words in command mode.
Token* next_dollar(Session& s) {
  for (;;) {
    Token* t = next_raw(s);
    if (!s.cmd_mode || t->kind != kWord) return t;
    if (Token* hit = s.find(30, t->name, -1)) {
      if (hit->kind == kArgCount) return number_token(s, t, s.source->script->argc);
      // The second character of the name is the argument number. The argument is pushed as text
      // and not returned as one token, so it is split and looked up like typed input.
      const int n = (*t->name)[1] - '0';
      push_source(s, kSrcText, s.source->script->argv[n], t->name);
      continue;
    }
    if (Token* hit = s.find(31, t->name, -1)) {
      switch (hit->kind) {
        case kTimeWord:
          return number_token(s, t, s.clock_count);
        case kUtimeWord:
          return number_token(s, t, s.used_time);
        case kBitSelWord:
          return number_token(s, t, static_cast<uint32_t>(s.select_bit));
        default: {
          Token* v = scratch(s);
          *v = *t;
          v->kind = kString;
          v->name = s.intern(kVersion);
          return v;
        }
      }
    }
    return t;
  }
}

// With `stored` null the token is delivered later as a copy, which survives the reuse of its ring
// slot; otherwise the pointer itself comes back. The last token pushed is the first one read.
void push_back_raw(Session& s, Token* t, Token* stored) {
  s.source->pushed.push_back({*t, stored});
}

// A table token does not tell where it was used, so it leaves the place of the last lexical token
// standing.
void note_where(Session& s, const Token* t) {
  if (t->in_table) return;
  s.where_file = t->file;
  s.where_line = t->line;
  s.where_column = t->column;
}

}  // namespace

std::string token_text(const Token* t) {
  if (t->kind == kNewline) return "\\n";
  if (t->kind == kNumber) return std::to_string(t->value);
  return t->name ? *t->name : std::string();
}

// The main reader. It resolves a word in `group` and looks one token ahead for an index in
// brackets or a join; a look-ahead token that is neither goes back.
Token* lextok(Session& s, uint32_t group) {
  Token* t;
  do {
    t = next_dollar(s);
  } while (t->kind == kNewline && s.ignore_nl);
  // Outside command mode only words can take an index or be joined, so other tokens return without
  // look-ahead.
  if (t->kind == kEndOfInput || t->kind == kNewline || (!s.cmd_mode && t->kind != kWord)) {
    note_where(s, t);
    record_echo(s, t);
    return t;
  }
  note_where(s, t);
  const bool plain_word = t->kind == kWord;
  if (plain_word) {
    if (Token* hit = s.find(group, t->name, t->index)) t = hit;
  }
  if (plain_word || s.cmd_mode) {
    Token* n = next_dollar(s);
    // Tested after the lookup: a name that was found as some other kind takes no index, and the
    // bracket is left for the parser.
    if (n->kind == '[' && t->kind == kWord) {
      Token* open = n;
      // Copied because the slots of the token ring are reused while any number of blanks is being
      // skipped.
      Token open_copy = *open;
      Token* num = next_dollar(s);
      while (num->kind == kBlank) num = next_dollar(s);
      if (num->kind != kNumber) {
        // The tokens go back in reverse order, so the bracket is the first to be read again.
        m_claim(s, "[..] pin number error\n");
        push_back_raw(s, num, nullptr);
        push_back_raw(s, &open_copy, nullptr);
      } else {
        Token num_copy = *num;
        Token* close = next_dollar(s);
        while (close->kind == kBlank) close = next_dollar(s);
        if (close->kind != ']') {
          m_claim(s, "']' expected.r\n");
          push_back_raw(s, close, nullptr);
          push_back_raw(s, &num_copy, nullptr);
          push_back_raw(s, &open_copy, nullptr);
        } else {
          const int index = static_cast<int>(num_copy.value);
          // The indexed name may have an entry of its own in the table; if not, the result is a
          // copy of the word that carries the index.
          if (Token* hit = s.find(group, t->name, index)) {
            t = hit;
          } else {
            Token* w = scratch(s);
            *w = *t;
            w->index = index;
            t = w;
          }
        }
      }
    } else if (n->kind == kJoin) {
      Token join_copy = *n;
      Token* after = next_dollar(s);
      // With nothing to join on this line, both tokens go back and "||" reaches the reader as an
      // ordinary token.
      if (after->kind == kNewline || after->kind == kEndOfInput) {
        push_back_raw(s, after, nullptr);
        push_back_raw(s, &join_copy, nullptr);
      } else {
        // The joined text is lexed again as one piece, so it can be found in the table. Numbers
        // are joined by value and lose leading zeros: a||07 becomes "a7".
        const std::string joined = token_text(t) + token_text(after);
        push_source(s, kSrcText, joined, s.intern(joined));
        return lextok(s, group);
      }
    } else {
      push_back_raw(s, n, n->in_table ? n : nullptr);
    }
  }
  record_echo(s, t);
  return t;
}

// The plain reader: it looks words up in `group` but replaces no built-in words, skips no newlines
// and treats neither brackets nor "||" specially.
Token* lex_prm_tok(Session& s, uint32_t group) {
  Token* t = next_raw(s);
  note_where(s, t);
  if (t->kind == kWord) {
    if (Token* hit = s.find(group, t->name, t->index)) t = hit;
  }
  record_echo(s, t);
  return t;
}

void ungettok(Session& s, Token* t) {
  // A token of the table keeps its identity; a lexical token is copied.
  push_back_raw(s, t, t->in_table ? t : nullptr);
  if (s.verbose && !s.echo.empty()) s.echo.pop_back();
}

// Shows the kind of the next token without consuming it. The token goes through `lextok` in full,
// so any replacement or join is done by then.
uint32_t next_key(Session& s, uint32_t group) {
  Token* t = lextok(s, group);
  const uint32_t kind = t->kind;
  ungettok(s, t);
  return kind;
}

// ---- Sources ----

bool read_whole_file(const std::string& path, std::string& text) {
  return netlist::read_regular_file(path, text);
}

// Tries `name` in each directory of `list` and returns the first path that exists: for "lib;work"
// and "a" that is "lib/a", then "work/a". If none exists the last one tried is returned, so
// opening it fails and the caller reports it. An empty list still tries the bare name once.
std::string make_file_path(Session& s, const std::string& list, const std::string& name) {
  // Decided once before the loop, because the loop itself fills `retain_path`; it ends up with the
  // directory of the path returned, empty if the name was used as it stands.
  const bool set_retain = s.retain_path.empty() && !s.keep_retain;
  std::string candidate = name;
  std::size_t i = 0;
  bool any = false;
  for (;;) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == ':')) ++i;
    if (any && i >= list.size()) break;
    std::string entry;
    while (i < list.size() && list[i] != ' ' && list[i] != '\t' && list[i] != ';' &&
           entry.size() < 127) {
      entry.push_back(list[i++]);
    }
    if (i < list.size() && entry.size() < 127) ++i;  // the separator
    any = true;
    std::string dir;
    if (!name.empty() && name[0] == '/') {
      candidate = name;
    } else if (entry == "/") {
      candidate = "/" + name;
      dir = "/";
    } else if (entry.empty()) {
      candidate = name;
    } else {
      candidate = entry + "/" + name;
      dir = entry + "/";
    }
    if (set_retain) s.retain_path = dir;
    if (access(candidate.c_str(), F_OK) == 0) return candidate;
    // Exhausted when only separators remain.
    std::size_t j = i;
    while (j < list.size() && (list[j] == ' ' || list[j] == '\t' || list[j] == ':' ||
                               list[j] == ';'))
      ++j;
    if (j >= list.size()) break;
  }
  return candidate;
}

void m_claim(Session& s, const std::string& message) {
  // One message stands for a whole run of follow-up errors: after it, further ones are dropped
  // until `skip_err` is cleared.
  if (s.skip_err) return;
  s.parser_err = true;
  s.skip_err = true;
  s.failed = true;
  if (!s.cmd_mode && s.source) {
    const Source& src = *s.source;
    const Source::Char& ch = src.ring[src.ring_head];
    say(s.claimfp, "%s(%d,%d): ", src.name->c_str(), ch.line, ch.column + 1);
  }
  // The place and the message go to different streams; flushing the first lets the place appear
  // before its message when both reach the same terminal.
  std::fflush(s.claimfp);
  say(s.out, "%s\n", message.c_str());
}

// `key` is the text itself for a text source and the directory list for a file. On failure the
// stack is left as it was and the result is false.
bool push_source(Session& s, uint32_t kind, const std::string& key, const std::string* name) {
  for (Source* p = s.source; p; p = p->parent) {
    // Texts are compared by content but files by name pointer, which relies on names being
    // interned. A source that contains itself would otherwise nest until the depth limit.
    const bool loop = (kind & kSrcTextFlag) ? (p->kind == kind && p->text == key)
                                            : (p->kind == kind && p->name == name);
    if (!loop) continue;
    say(s.claimfp, "command loop detect: %s", name->c_str());
    for (Source* q = s.source; q; q = q->parent) {
      say(s.claimfp, " <-%s", q->name->c_str());
      if (q->name == name) break;
    }
    say(s.claimfp, "\n");
    s.failed = true;
    return false;
  }
  if (s.source_depth >= kMaxSources) {
    say(s.claimfp, "source nest level over (%d) : %s\n", kMaxSources, name->c_str());
    s.failed = true;
    return false;
  }
  auto src = std::make_unique<Source>();
  src->kind = kind;
  src->name = name;
  if (kind == kSrcConsole) {
    src->from_stdin = true;
  } else if (kind & kSrcFileFlag) {
    src->dirlist = key;
    const std::string path = make_file_path(s, key, *name);
    // The netlist layer's file reader: a directory, a FIFO or a device is refused with its
    // reason (a FIFO is never opened, so it cannot block); an empty file is an empty source.
    const netlist::FileProblem problem = netlist::read_source_file(path, src->text);
    if (problem != netlist::FileProblem::kNone && problem != netlist::FileProblem::kEmpty) {
      char buf[1024];
      if (problem == netlist::FileProblem::kDirectory || problem == netlist::FileProblem::kNotRegular)
        std::snprintf(buf, sizeof buf, "file '%s' open error: %s\n", name->c_str(),
                      netlist::describe(problem));
      else
        std::snprintf(buf, sizeof buf, "file '%s' open error\n", name->c_str());
      m_claim(s, buf);
      return false;
    }
  } else {
    src->text = key;
  }
  src->ring[0] = {0, 0, 1};
  // A nested source shares the script of its parent, so argument words inside an include see the
  // arguments of the script that included it.
  if (s.source) src->script = s.source->script;
  src->parent = s.source;
  // The stack owns the source from here on; `pop_source` deletes it.
  s.source = src.release();
  ++s.source_depth;
  return true;
}

// Pushed-back tokens still waiting in the source go with it. The console is not removed.
void pop_source(Session& s) {
  Source* src = s.source;
  if (!src || src->kind == kSrcConsole) return;
  s.source = src->parent;
  --s.source_depth;
  delete src;
}

bool push_script(Session& s, uint32_t kind, const std::string* name, const std::string& text) {
  bool pushed = false;
  if (kind == kSrcConsole) pushed = push_source(s, kind, "", name);
  else if (kind == kSrcScript) pushed = push_source(s, kind, s.pathname, name);
  else if (!text.empty()) pushed = push_source(s, kind, text, name);
  // Only a source that was really pushed gets a fresh argument set; after a failure the top is
  // still the caller's, whose arguments would be lost. Empty text is not pushed and returns false.
  if (pushed) s.source->script = std::make_shared<Script>();
  return pushed;
}

// Fills the arguments of the current source and is meant to follow a successful `push_script`,
// which creates the `Script` written to here. Arguments after the ninth are ignored.
void set_script_argv(Session& s, const std::string* name0,
                     const std::vector<const std::string*>& args) {
  Script& sc = *s.source->script;
  if (name0) sc.argv[0] = *name0;
  int n = 0;
  for (const std::string* a : args) {
    if (n == 9) break;
    sc.argv[++n] = *a;
  }
  // The count includes the name in slot 0, so two arguments give 3. The slots behind them are
  // cleared and read as empty text.
  sc.argc = n + 1;
  for (int i = n + 1; i < 10; ++i) sc.argv[i].clear();
}

}  // namespace velquor::vectora
