// What the NLD and PCD parsers share: one token of look-ahead over their scanner, the steps
// every form takes with it, and the keyword lookup of the scanners.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "netlist/fpganet/records.h"

namespace velquor::fpganet {

// The entry of `table` spelled `word`, or null for a plain word.
template <typename Keyword, std::size_t N>
const Keyword* find_keyword(const Keyword (&table)[N], std::string_view word) {
  for (const Keyword& k : table) {
    if (k.word == word) return &k;
  }
  return nullptr;
}

// A scanner's tokens carry their `kind` and `text`; every language names its plain word
// kIdentifier and its closing parenthesis kRParen.
template <typename Scanner>
class TokenParser {
 protected:
  using Token = decltype(std::declval<Scanner&>().next());
  using Kind = decltype(Token::kind);

  TokenParser(std::string_view text, std::FILE* err) : scan_(text, err) {}

  void advance() { look_ = scan_.next(); }
  bool accept(Kind kind) {
    if (look_.kind != kind) return false;
    advance();
    return true;
  }
  // A plain word, kept in `out` when one is given.
  bool identifier(std::string* out = nullptr) {
    if (look_.kind != Kind::kIdentifier) return false;
    if (out != nullptr) out->assign(look_.text);
    advance();
    return true;
  }
  // The words of a def-special form, kept as written, and its ")".
  bool special_words(SpecialForm& form) {
    while (look_.kind == Kind::kIdentifier) {
      form.emplace_back(look_.text);
      advance();
    }
    return accept(Kind::kRParen);
  }

  Scanner scan_;
  Token look_;
};

}  // namespace velquor::fpganet
