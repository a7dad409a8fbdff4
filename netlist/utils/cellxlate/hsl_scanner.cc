/*
 * Splits HSL text into tokens, with a set of keywords that depends on context_. next() first works
 * off a pending skip, then blanks and quoted strings, and then reads a word, a number or a single
 * character. keyword_or_identifier() looks words up in the tables of the current context, and the
 * keyword it finds may switch that context before the next token is read. The skipping and reading
 * methods share one position that moves only forward, and count newlines as they pass them.
 */
#include "netlist/utils/cellxlate/hsl_scanner.h"

#include <cctype>
#include <optional>

namespace velquor::cellxlate {
namespace {

// What a keyword does: return a token (or nothing, for the skipped header words) and move to a
// context (or stay).
struct Keyword {
  std::string_view spelling;  // lower-case form; the all-upper-case form is accepted too
  std::optional<Token> token;
  std::optional<Context> next;
};

// These are also found inside lists, types and net parts, so the word name directly followed by
// ':' is a keyword there too; with a blank between them it is an identifier.
constexpr Keyword kEveryContext[] = {
    {"ident:", Token::kIdent, Context::kList},
    {"name:", Token::kName, Context::kList},
};

// Entries without a token lead to a skipping context, so their text does not reach the parser. A
// ';' or ':' in a spelling is consumed with the keyword, and a blank before it prevents the match.
constexpr Keyword kHeader[] = {
    {"ext:", Token::kExt, Context::kList},
    {"inputs:", Token::kInputs, Context::kList},
    {"outputs:", Token::kOutputs, Context::kList},
    {"bus:", Token::kBus, Context::kList},
    {"powers:", Token::kPowers, Context::kList},
    {"clock:", Token::kClock, Context::kList},
    {"reset:", Token::kReset, Context::kList},
    {"types:", Token::kTypes, Context::kTypes},
    {"net-section;", Token::kNetSection, Context::kNet},
    {"end", Token::kEndKeyword, Context::kSkipToSemicolon},
    {"cend", Token::kCend, Context::kSkipToSemicolon},
    {"behavior-section;", std::nullopt, Context::kSkipSection},
    {"micro-section;", std::nullopt, Context::kSkipSection},
    {"micro-definition;", std::nullopt, Context::kSkipSection},
    {"default:", std::nullopt, Context::kSkipToSemicolon},
    {"equivalence:", std::nullopt, Context::kSkipToSemicolon},
    {"date:", std::nullopt, Context::kSkipToSemicolon},
    {"version:", std::nullopt, Context::kSkipToSemicolon},
    {"author:", std::nullopt, Context::kSkipToSemicolon},
    {"project:", std::nullopt, Context::kSkipToSemicolon},
    {"collection:", std::nullopt, Context::kSkipToSemicolon},
    {"comment:", std::nullopt, Context::kSkipToSemicolon},
    {"purpose:", std::nullopt, Context::kSkipToSemicolon},
    {"process:", std::nullopt, Context::kSkipToSemicolon},
    {"level:", std::nullopt, Context::kSkipToSemicolon},
    {"mdelays:", std::nullopt, Context::kSkipToSemicolon},
    {"function:", std::nullopt, Context::kSkipToSemicolon},
    {"delays:", std::nullopt, Context::kSkipToSemicolon},
    {"rompat:", std::nullopt, Context::kSkipToSemicolon},
    {"plapat:", std::nullopt, Context::kSkipToSemicolon},
    {"element:", std::nullopt, Context::kSkipToSemicolon},
    {"parameter:", std::nullopt, Context::kSkipToSemicolon},
};

// The direction words leave the context alone because more pins or instances follow them;
// end-types; leads back to the header.
constexpr Keyword kTypes[] = {
    {"#inputs", Token::kDirInputs, std::nullopt},
    {"#outputs", Token::kDirOutputs, std::nullopt},
    {"#bus", Token::kDirBus, std::nullopt},
    {"#powers", Token::kDirPowers, std::nullopt},
    {"#clock", Token::kDirClock, std::nullopt},
    {"#reset", Token::kDirReset, std::nullopt},
    {"end-types;", Token::kEndTypes, Context::kHeader},
};

constexpr Keyword kNet[] = {
    {"from(", Token::kFrom, std::nullopt},
    {"to(", Token::kTo, std::nullopt},
    {"end-section;", Token::kEndSection, Context::kHeader},
};

bool identifier_char(char c) {
  // The cast keeps bytes above 127 from becoming negative arguments, which std::isalnum does not
  // accept. With '-' included, net-section is one run, and -5 is an identifier.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

bool identifier_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// The keyword spelled at the start of `rest`, in lower case or all in upper case.
bool spelled(std::string_view rest, std::string_view keyword) {
  if (rest.size() < keyword.size()) return false;
  // Both forms are tracked over the full length, so mixed case fails: in Name: the N rules out
  // lower case and the a rules out upper case. Characters without case, such as '#' and ':',
  // satisfy both.
  bool lower = true, upper = true;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    char k = keyword[i];
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
    if (rest[i] != k) lower = false;
    if (rest[i] != u) upper = false;
  }
  return lower || upper;
}

}  // namespace

bool HslScanner::skip_string() {
  // Without a closing quote the string runs to the end of the text. Newlines inside it are counted
  // to keep line_ right.
  ++pos_;  // the opening quote
  while (pos_ < text_.size() && text_[pos_] != '"') {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
  if (pos_ < text_.size()) ++pos_;
  return pos_ < text_.size();
}

bool HslScanner::skip_blanks_and_strings() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '\n') {
      ++line_;
      ++pos_;
    } else if (c == ' ' || c == '\t' || c == '\f' || c == '\r') {
      ++pos_;
    } else if (c == '"') {
      // A quoted string separates tokens as a blank does: A"x"B gives two identifiers.
      skip_string();
    } else {
      return true;
    }
  }
  return false;
}

void HslScanner::skip_to_semicolon() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    // A semicolon inside quotes does not end the skipped text.
    if (c == '"') {
      skip_string();
      continue;
    }
    ++pos_;
    if (c == '\n') ++line_;
    if (c == ';') break;
  }
  // Set even when the text ends first, so that next() stops skipping and can return kEnd.
  context_ = Context::kHeader;
}

void HslScanner::skip_section() {
  while (pos_ < text_.size()) {
    std::string_view rest = text_.substr(pos_);
    if (rest.starts_with("end-section;") || rest.starts_with("END-SECTION;")) {
      // The length of end-section; with its semicolon. Quotes have no meaning here, so the first
      // such spelling ends the section even inside a string.
      pos_ += 12;
      break;
    }
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
  context_ = Context::kHeader;
}

Token HslScanner::keyword_or_identifier() {
  std::size_t length = 0;
  if (identifier_start(text_[pos_])) {
    length = 1;
    while (pos_ + length < text_.size() && identifier_char(text_[pos_ + length])) ++length;
  }
  std::string_view rest = text_.substr(pos_);
  // Every keyword but "end" and "cend" ends in ':', ';' or '(' or starts with '#', so most
  // identifiers need no look at the tables.
  char after = pos_ + length < text_.size() ? text_[pos_ + length] : '\0';
  std::string_view run = rest.substr(0, length);
  bool maybe_keyword = length == 0 || after == ':' || after == ';' || after == '(' ||
                       run == "end" || run == "END" || run == "cend" || run == "CEND";
  const Keyword* best = nullptr;
  auto consider = [&](const auto& table) {
    for (const Keyword& k : table) {
      // A keyword shorter than the run is only the beginning of a longer word: for endpoint; the
      // run has 8 characters, so end with 3 is refused, while net-section; has 12 against a run of
      // 11 and is taken.
      if (k.spelling.size() >= length && spelled(rest, k.spelling) &&
          (!best || k.spelling.size() > best->spelling.size()))
        best = &k;
    }
  };
  // The longest keyword wins; a keyword as long as the identifier run wins over it.
  if (maybe_keyword) {
    consider(kEveryContext);
    if (context_ == Context::kHeader) consider(kHeader);
    if (context_ == Context::kTypes) consider(kTypes);
    if (context_ == Context::kNet) consider(kNet);
  }
  if (best) {
    pos_ += best->spelling.size();
    // The switch happens as the keyword is scanned, so the very next token is read in the new
    // context.
    if (best->next) context_ = *best->next;
    if (!best->token) return next();
    return *best->token;
  }
  if (length == 0) {  // a '#' that starts no keyword
    text_of_token_.assign(1, text_[pos_++]);
    return Token::kChar;
  }
  text_of_token_.assign(rest.substr(0, length));
  pos_ += length;
  return Token::kIdentifier;
}

Token HslScanner::next() {
  for (;;) {
    if (context_ == Context::kSkipToSemicolon) {
      skip_to_semicolon();
      continue;
    }
    if (context_ == Context::kSkipSection) {
      skip_section();
      continue;
    }
    if (!skip_blanks_and_strings()) return Token::kEnd;
    char c = text_[pos_];
    if (identifier_start(c) || c == '#') return keyword_or_identifier();
    // Digits end at the first other character: 3A gives the number 3 and then the identifier A.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t length = 1;
      while (pos_ + length < text_.size() &&
             std::isdigit(static_cast<unsigned char>(text_[pos_ + length])))
        ++length;
      text_of_token_.assign(text_.substr(pos_, length));
      pos_ += length;
      return Token::kNumber;
    }
    text_of_token_.assign(1, c);
    ++pos_;
    // The semicolon ends a list such as inputs: and makes the header keywords known again. In the
    // types and net parts it only ends a statement, so their context stays.
    if (c == ';' && context_ == Context::kList) context_ = Context::kHeader;
    return Token::kChar;
  }
}

}  // namespace velquor::cellxlate
