#include "netlist/fpganet/pcd_reader.h"

#include <string>

#include "netlist/core/tokenizer.h"
#include "netlist/fpganet/token_parser.h"

namespace velquor::fpganet {
namespace {

enum class Tok {
  kEnd,
  kLParen,
  kRParen,
  kDefModule,
  kDefPin,
  kDefFunction,
  kDefLogic,
  kDefDelay,
  kDefConstraint,
  kDefSymbol,
  kDefSpecial,
  kPower,
  kArea,
  kGates,
  kCellName,
  kLoad,
  kType,
  kNote,
  kDirection,  // input, output, bidirect, tristate or unused; the code is in Token::direction
  kFileName,   // "file": a keyword that no form accepts
  kIdentifier,
  kInteger,
  kFloat,
  kNot,
  kPlus,
  kStar,
  kTilde,
  kMinus,
  kSlash,
  kBackslash,
  kPercent,
  kQuestion,
};

struct Token {
  Tok kind = Tok::kEnd;
  std::string_view text;
  PcdPinType direction = PcdPinType::kOther;
};

struct Keyword {
  std::string_view word;
  Tok kind;
  PcdPinType direction;
};

constexpr Keyword kKeywords[] = {
    {"def-module", Tok::kDefModule, PcdPinType::kOther},
    {"def-pin", Tok::kDefPin, PcdPinType::kOther},
    {"def-function", Tok::kDefFunction, PcdPinType::kOther},
    {"def-logic", Tok::kDefLogic, PcdPinType::kOther},
    {"def-delay", Tok::kDefDelay, PcdPinType::kOther},
    {"def-constraint", Tok::kDefConstraint, PcdPinType::kOther},
    {"def-symbol", Tok::kDefSymbol, PcdPinType::kOther},
    {"def-special", Tok::kDefSpecial, PcdPinType::kOther},
    {"power", Tok::kPower, PcdPinType::kOther},
    {"area", Tok::kArea, PcdPinType::kOther},
    {"gates", Tok::kGates, PcdPinType::kOther},
    {"cell_name", Tok::kCellName, PcdPinType::kOther},
    {"load", Tok::kLoad, PcdPinType::kOther},
    {"type", Tok::kType, PcdPinType::kOther},
    {"note", Tok::kNote, PcdPinType::kOther},
    {"input", Tok::kDirection, PcdPinType::kInput},
    {"output", Tok::kDirection, PcdPinType::kOutput},
    {"bidirect", Tok::kDirection, PcdPinType::kBidirect},
    {"tristate", Tok::kDirection, PcdPinType::kTristate},
    {"unused", Tok::kDirection, PcdPinType::kUnused},
    {"file", Tok::kFileName, PcdPinType::kOther},
};

constexpr std::string_view kMarker = ";!fpganet";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digits_at(std::string_view s, std::size_t at) {
  std::size_t n = 0;
  while (at + n < s.size() && is_digit(s[at + n])) ++n;
  return n;
}

// Length of the INTEGER at the start of s: "0", or an optional "-", a digit 1-9 and digits.
std::size_t integer_length(std::string_view s) {
  if (s.empty()) return 0;
  if (s[0] == '0') return 1;
  const std::size_t sign = s[0] == '-' ? 1 : 0;
  if (sign >= s.size() || s[sign] < '1' || s[sign] > '9') return 0;
  return sign + 1 + digits_at(s, sign + 1);
}

// Length of the FLOAT at the start of s: an optional "-", then "d", "d." "d.d" or ".d", then an
// optional exponent.
std::size_t float_length(std::string_view s) {
  std::size_t at = !s.empty() && s[0] == '-' ? 1 : 0;
  const std::size_t whole = digits_at(s, at);
  if (whole > 0) {
    at += whole;
    if (at < s.size() && s[at] == '.') at += 1 + digits_at(s, at + 1);
  } else if (at + 1 < s.size() && s[at] == '.' && is_digit(s[at + 1])) {
    at += 1 + digits_at(s, at + 1);
  } else {
    return 0;
  }
  if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
    std::size_t e = at + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    const std::size_t exp = digits_at(s, e);
    if (exp > 0) at = e + exp;
  }
  return at;
}

// Words, parentheses and single bytes come from the netlist layer's tokenizer in fpganet's
// dialect (the word rule is the one of fpganet's NLD scanner); what only the cell language has
// is read here around it: the number tokens, the one-byte operators, the ";!fpganet" marker
// and the comment rule of this reader.
class Scanner {
 public:
  Scanner(std::string_view text, std::FILE* err)
      : tok_(text, line_, netlist::kFpganetDialect), err_(err) {}

  Token next() {
    while (!tok_.at_end()) {
      const char c = tok_.peek();
      if (c == ' ' || c == '\t' || c == '\n') {
        tok_.take();
        continue;
      }
      const std::string_view rest = tok_.rest();
      if (c == ';') {
        if (rest.starts_with(kMarker)) {
          tok_.skip(kMarker.size());
          continue;
        }
        if (rest.size() > 1 && rest[1] != '!') {
          // A ";" ending its line makes the following line a comment too.
          tok_.skip(2);
          tok_.skip_line();
          continue;
        }
        report(tok_.take());
        continue;
      }
      const std::size_t int_len = integer_length(rest);
      const std::size_t float_len = float_length(rest);
      if (int_len > 0 || float_len > 0) {
        // The longer match wins; on equal length the integer rule comes first.
        const bool integer = int_len >= float_len;
        const std::size_t len = integer ? int_len : float_len;
        const Token t{integer ? Tok::kInteger : Tok::kFloat, rest.substr(0, len)};
        tok_.skip(len);
        return t;
      }
      switch (tok_.next()) {
        case netlist::kTokEnd: return Token{Tok::kEnd, {}};
        case netlist::kTokParen:
          return Token{tok_.text()[0] == '(' ? Tok::kLParen : Tok::kRParen, {}};
        case netlist::kTokWord: return keyword(tok_.raw());
        default: break;
      }
      // A byte that starts no word: an operator of the cell language, or a bad character.
      switch (const char b = tok_.text()[0]) {
        case '+': return Token{Tok::kPlus, {}};
        case '*': return Token{Tok::kStar, {}};
        case '~': return Token{Tok::kTilde, {}};
        case '-': return Token{Tok::kMinus, {}};
        case '/': return Token{Tok::kSlash, {}};
        case '\\': return Token{Tok::kBackslash, {}};
        case '%': return Token{Tok::kPercent, {}};
        case '?': return Token{Tok::kQuestion, {}};
        case '^': return Token{Tok::kNot, {}};
        default: report(b);
      }
    }
    return Token{Tok::kEnd, {}};
  }

 private:
  static Token keyword(std::string_view word) {
    const Keyword* k = find_keyword(kKeywords, word);
    if (k == nullptr) return Token{Tok::kIdentifier, word};
    return Token{k->kind, word, k->direction};
  }

  // Reported on the error stream only, never into an XNF file on standard output.
  void report(char c) {
    std::fputc(c, err_);
    std::fputs("\nbad character\n", err_);
  }

  int line_ = 1;
  netlist::Tokenizer tok_;
  std::FILE* err_;
};

// A recursive-descent parser for the cell language. Each function is entered with the current
// token at the start of its form and returns false on a syntax error.
class Parser : TokenParser<Scanner> {
 public:
  Parser(std::string_view text, std::deque<PcdModule>& cells, std::FILE* err)
      : TokenParser(text, err), cells_(cells) {}

  int parse() {
    advance();
    while (look_.kind != Tok::kEnd) {
      if (!module_def()) return -1;
    }
    return count_;
  }

 private:
  bool is_value() const { return look_.kind == Tok::kInteger || look_.kind == Tok::kFloat; }
  bool value() { return accept(Tok::kInteger) || accept(Tok::kFloat); }
  // After "(": the token after it decides between the alternatives of a form.
  bool open_paren_then(Tok kind) {
    if (look_.kind != Tok::kLParen) return false;
    advance();
    return accept(kind);
  }

  bool module_def() {
    if (!accept(Tok::kLParen) || !accept(Tok::kDefModule)) return false;
    std::string name;
    if (!identifier(&name)) return false;
    PcdModule& cell = cells_.emplace_back();
    cell.index = count_++;
    cell.name = std::move(name);
    // At least one attribute, all before the first form.
    int attributes = 0;
    for (;; ++attributes) {
      if (accept(Tok::kPower) || accept(Tok::kArea) || accept(Tok::kGates)) {
        if (!value()) return false;
      } else if (accept(Tok::kCellName)) {
        if (!identifier()) return false;
      } else {
        break;
      }
    }
    if (attributes == 0) return false;
    while (accept(Tok::kLParen)) {
      bool ok = false;
      const Tok form = look_.kind;
      advance();
      switch (form) {
        case Tok::kDefPin: ok = pin_def(cell); break;
        case Tok::kDefFunction: ok = function_def(); break;
        case Tok::kDefDelay: ok = delay_def(); break;
        case Tok::kDefConstraint: ok = constraint_def(); break;
        case Tok::kDefSymbol: ok = symbol_def(); break;
        case Tok::kDefSpecial: ok = special_def(cell); break;
        case Tok::kDefLogic: ok = logic_def(); break;
        default: break;
      }
      if (!ok) return false;
    }
    return accept(Tok::kRParen);
  }

  // name, then type DIR, load V and note NAME in any order, the last of a kind winning; a type
  // is required. The suite's own cell library writes the note before the load.
  bool pin_def(PcdModule& cell) {
    std::string name;
    if (!identifier(&name)) return false;
    bool typed = false;
    PcdPinType type = PcdPinType::kOther;
    while (!accept(Tok::kRParen)) {
      if (accept(Tok::kType)) {
        if (look_.kind != Tok::kDirection) return false;
        type = look_.direction;
        typed = true;
        advance();
      } else if (accept(Tok::kLoad)) {
        if (!value()) return false;
      } else if (!accept(Tok::kNote) || !identifier()) {
        return false;
      }
    }
    if (!typed) return false;
    cell.pins.push_back(PcdPin{std::move(name), type});
    return true;
  }

  bool special_def(PcdModule& cell) {
    return special_words(cell.specials.emplace_back());
  }

  bool f_pin() {
    accept(Tok::kNot);
    return identifier();
  }

  bool function_def() { return f_pin() && f_form(0) && accept(Tok::kRParen); }

  // ( operator f_form... ) | f_pin
  bool f_form(int depth) {
    if (!accept(Tok::kLParen)) return f_pin();
    if (depth >= kMaxPcdNesting || !identifier()) return false;
    while (look_.kind != Tok::kRParen) {
      if (!f_form(depth + 1)) return false;
    }
    advance();
    return true;
  }

  bool event() {
    if (!accept(Tok::kSlash) && !accept(Tok::kBackslash) && !accept(Tok::kPercent)) return false;
    return identifier();
  }

  // A parameter: ~pin or a value; for constraints also an event or ?variable.
  bool parameter(bool constraint) {
    if (accept(Tok::kTilde)) return identifier();
    if (is_value()) return value();
    if (!constraint) return false;
    if (accept(Tok::kQuestion)) return identifier();
    return event();
  }

  // ( * value [parameter] ) | parameter; the "(" has been read when `opened`.
  bool product(bool constraint, bool opened) {
    if (!opened) {
      if (look_.kind != Tok::kLParen) return parameter(constraint);
      advance();
    }
    if (!accept(Tok::kStar) || !value()) return false;
    if (accept(Tok::kRParen)) return true;
    return parameter(constraint) && accept(Tok::kRParen);
  }

  bool delay_def() {
    if (!event() || !event()) return false;
    if (accept(Tok::kLParen)) {
      if (accept(Tok::kPlus)) {
        while (!accept(Tok::kRParen)) {
          if (!product(false, false)) return false;
        }
      } else if (!product(false, true)) {
        return false;
      }
    } else if (!parameter(false)) {
      return false;
    }
    return accept(Tok::kRParen);
  }

  // ( + product... ) with at least one term | product; the "(" has been read when `opened`.
  bool sum(bool opened) {
    if (!opened) {
      if (look_.kind != Tok::kLParen) return parameter(true);
      advance();
    }
    if (look_.kind == Tok::kStar) return product(true, true);
    if (!accept(Tok::kPlus)) return false;
    do {
      if (!product(true, false)) return false;
    } while (look_.kind != Tok::kRParen);
    advance();
    return true;
  }

  bool constraint_def() {
    if (!identifier()) return false;
    if (accept(Tok::kLParen)) {
      if (accept(Tok::kMinus)) {
        while (!accept(Tok::kRParen)) {
          if (!sum(false)) return false;
        }
      } else if (!sum(true)) {
        return false;
      }
    } else if (!parameter(true)) {
      return false;
    }
    if (accept(Tok::kType) && !identifier()) return false;
    return accept(Tok::kRParen);
  }

  bool symbol_def() {
    if (!identifier()) return false;
    while (!accept(Tok::kRParen)) {
      accept(Tok::kNot);
      if (!identifier()) return false;
    }
    return true;
  }

  bool logic_def() {
    accept(Tok::kNot);
    return identifier() && logic_exp(0) && accept(Tok::kRParen);
  }

  // [^] atom | [^] ( op logic_exp... ) with at least one operand.
  bool logic_exp(int depth) {
    accept(Tok::kNot);
    if (!accept(Tok::kLParen)) return accept(Tok::kInteger) || identifier();
    if (depth >= kMaxPcdNesting || !identifier()) return false;
    do {
      if (!logic_exp(depth + 1)) return false;
    } while (look_.kind != Tok::kRParen);
    advance();
    return true;
  }

  std::deque<PcdModule>& cells_;
  int count_ = 0;
};

}  // namespace

int parse_pcdx(std::string_view text, std::deque<PcdModule>& cells, std::FILE* err) {
  return Parser(text, cells, err).parse();
}

}  // namespace velquor::fpganet
