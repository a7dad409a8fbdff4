#include "netlist/fpganet/nld_reader.h"

#include <optional>
#include <string>

#include "netlist/core/pin_types.h"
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
  kDefComp,
  kDefNet,
  kDefSpecial,
  kType,
  kNote,
  kPinType,  // one of the thirteen pin-type words of the layer; the code is in Token::pin_type
  kClock,
  kStatic,
  kIdentifier,
};

struct Token {
  Tok kind = Tok::kEnd;
  std::string_view text;
  NldPinType pin_type = NldPinType::kUndefined;
};

struct Keyword {
  std::string_view word;
  Tok kind;
  NldPinType pin_type;
};

static_assert(static_cast<int>(netlist::PinWord::kConnected) + 1 ==
                  static_cast<int>(NldPinType::kConnected) &&
              static_cast<int>(netlist::PinWord::kUndefined) + 1 ==
                  static_cast<int>(NldPinType::kUndefined),
              "NldPinType follows the layer's pin-type words");

constexpr Keyword kKeywords[] = {
    {"def-module", Tok::kDefModule, NldPinType::kUndefined},
    {"def-pin", Tok::kDefPin, NldPinType::kUndefined},
    {"def-comp", Tok::kDefComp, NldPinType::kUndefined},
    {"def-net", Tok::kDefNet, NldPinType::kUndefined},
    {"def-special", Tok::kDefSpecial, NldPinType::kUndefined},
    {"type", Tok::kType, NldPinType::kUndefined},
    {"note", Tok::kNote, NldPinType::kUndefined},
    {"clock", Tok::kClock, NldPinType::kUndefined},
    {"static", Tok::kStatic, NldPinType::kUndefined},
};

// Three states: the main state, read by the netlist layer's tokenizer in fpganet's dialect (a
// word is a letter and letters, digits, "_.-<>[]"; any other byte is reported and skipped);
// inside a def-special form, where every word is a plain word; and inside quotes there, where
// any run of non-blank characters is a word.
class Scanner {
 public:
  Scanner(std::string_view text, std::FILE* err)
      : tok_(text, line_, netlist::kFpganetDialect), err_(err) {}

  Token next() {
    for (;;) {
      if (state_ == State::kMain) {
        const int t = tok_.next();
        switch (t) {
          case netlist::kTokEnd: return Token{Tok::kEnd, {}};
          case netlist::kTokParen:
            return Token{tok_.text()[0] == '(' ? Tok::kLParen : Tok::kRParen, {}};
          case netlist::kTokWord: return keyword(tok_.raw());
          default: report(tok_.text()[0], "state <INITIAL> bad character"); continue;
        }
      }
      while (!tok_.at_end() && (tok_.peek() == ' ' || tok_.peek() == '\t' || tok_.peek() == '\n'))
        tok_.take();
      if (tok_.at_end()) return Token{Tok::kEnd, {}};
      const char c = tok_.peek();
      if (state_ == State::kSpecial) {
        if (c == ')') {
          tok_.take();
          state_ = State::kMain;
          return Token{Tok::kRParen, {}};
        }
        if (c == '\'') {
          tok_.take();
          state_ = State::kQuote;
          continue;
        }
        if (netlist::is_letter(c)) {
          tok_.next();
          return Token{Tok::kIdentifier, tok_.raw()};
        }
        report(tok_.take(), "state <USR> bad character");
        continue;
      }
      if (c == '\'') {
        tok_.take();
        state_ = State::kSpecial;
        continue;
      }
      return Token{Tok::kIdentifier, tok_.run_until_blank_or('\'')};
    }
  }

  int line() const { return line_; }

 private:
  enum class State { kMain, kSpecial, kQuote };

  Token keyword(std::string_view word) {
    // The pin-type words are the netlist layer's, in the order of NldPinType.
    if (const std::optional<netlist::PinWord> type = netlist::pin_word(word))
      return Token{Tok::kPinType, word, static_cast<NldPinType>(static_cast<int>(*type) + 1)};
    const Keyword* k = find_keyword(kKeywords, word);
    if (k == nullptr) return Token{Tok::kIdentifier, word};
    if (k->kind == Tok::kDefSpecial) state_ = State::kSpecial;
    return Token{k->kind, word, k->pin_type};
  }

  // Reported on the error stream only, so that a bad character never lands in an XNF file
  // written to standard output.
  void report(char c, const char* message) {
    std::fputc(c, err_);
    std::fprintf(err_, "\n%s\n", message);
  }

  int line_ = 0;
  netlist::Tokenizer tok_;
  std::FILE* err_;
  State state_ = State::kMain;
};

class Parser : TokenParser<Scanner> {
 public:
  Parser(std::string_view text, std::deque<NldModule>& modules, NldCounters& counters,
         std::FILE* err)
      : TokenParser(text, err), modules_(modules), counters_(counters), err_(err) {}

  // Number of modules read, or -1 on a syntax error.
  int parse() {
    advance();
    while (look_.kind != Tok::kEnd) {
      if (!module_def()) {
        std::fprintf(err_, "NLD PARSER ERROR (line:%d) : parse error\n", scan_.line() + 1);
        return -1;
      }
    }
    return count_;
  }

 private:

  bool module_def() {
    if (!accept(Tok::kLParen) || look_.kind != Tok::kDefModule) return false;
    advance();
    std::string name;
    if (!identifier(&name)) return false;
    NldModule& m = modules_.emplace_back();
    m.index = count_++;
    m.name = std::move(name);
    while (look_.kind == Tok::kLParen) {
      advance();
      bool ok = false;
      switch (look_.kind) {
        case Tok::kDefPin: ok = pin_def(m); break;
        case Tok::kDefComp: ok = comp_def(m); break;
        case Tok::kDefNet: ok = net_def(m); break;
        case Tok::kDefSpecial: ok = special_def(m); break;
        default: break;
      }
      if (!ok) return false;
    }
    return accept(Tok::kRParen);
  }

  // (def-pin name [type T] [note clock|tristate|static]); the pin exists once its type is read.
  bool pin_def(NldModule& m) {
    advance();
    std::string name;
    if (!identifier(&name)) return false;
    NldPinType type = NldPinType::kUndefined;
    if (accept(Tok::kType)) {
      if (look_.kind != Tok::kPinType) return false;
      type = look_.pin_type;
      advance();
    }
    m.pins.push_back(NldPin{counters_.pins++, std::move(name), type});
    if (accept(Tok::kNote)) {
      const bool notice = look_.kind == Tok::kClock || look_.kind == Tok::kStatic ||
                          (look_.kind == Tok::kPinType && look_.pin_type == NldPinType::kTristate);
      if (!notice) return false;
      advance();
    }
    return accept(Tok::kRParen);
  }

  // (def-comp class inst...), at least one instance.
  bool comp_def(NldModule& m) {
    advance();
    std::string class_name;
    if (!identifier(&class_name)) return false;
    if (look_.kind != Tok::kIdentifier) return false;
    while (look_.kind == Tok::kIdentifier) {
      m.comps.push_back(NldComp{counters_.comps++, std::string(look_.text), class_name});
      advance();
    }
    return accept(Tok::kRParen);
  }

  // (def-net member...), members "inst.pin" or bare names; an empty net still takes a number.
  bool net_def(NldModule& m) {
    advance();
    NldNet& net = m.nets.emplace_back();
    net.index = counters_.nets++;
    while (look_.kind == Tok::kIdentifier) {
      net.members.push_back(split_member(look_.text));
      advance();
    }
    return accept(Tok::kRParen);
  }

  bool special_def(NldModule& m) {
    advance();
    return special_words(m.specials.emplace_back());
  }

  static NldMember split_member(std::string_view text) {
    const std::size_t first = text.find('.');
    if (first == std::string_view::npos) return NldMember{std::string(text), {}, false};
    const std::size_t last = text.rfind('.');
    return NldMember{std::string(text.substr(0, first)), std::string(text.substr(last + 1)), true};
  }

  std::deque<NldModule>& modules_;
  NldCounters& counters_;
  std::FILE* err_;
  int count_ = 0;
};

}  // namespace

int parse_nldx(std::string_view text, std::deque<NldModule>& modules, NldCounters& counters,
               std::FILE* err) {
  const int count = Parser(text, modules, counters, err).parse();
  if (count < 0) std::fputs("parse error\n", err);
  return count;
}

}  // namespace velquor::fpganet
