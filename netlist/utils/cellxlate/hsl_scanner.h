// The HSL scanner: a context-sensitive tokenizer. Which keywords exist depends on the part of a
// cell being read (header, port lists, types section, net section); header, behaviour and
// micro-code parts are skipped as text.
#pragma once

#include <string>
#include <string_view>

namespace velquor::cellxlate {

enum class Token {
  kEnd,  // end of the file
  kIdentifier,
  kNumber,
  kChar,  // any other single character; its text is the character
  kIdent,  // ident:
  kName,   // name:
  kExt,
  kInputs,
  kOutputs,
  kBus,
  kPowers,
  kClock,
  kReset,
  kTypes,
  kNetSection,
  kEndKeyword,  // end
  kCend,
  kDirInputs,  // #inputs ... #reset
  kDirOutputs,
  kDirBus,
  kDirPowers,
  kDirClock,
  kDirReset,
  kEndTypes,
  kFrom,  // from(
  kTo,    // to(
  kEndSection,
};

enum class Context { kList, kHeader, kTypes, kNet, kSkipToSemicolon, kSkipSection };

class HslScanner {
 public:
  // The text must outlive the scanner.
  explicit HslScanner(std::string_view text) : text_(text) {}

  // Scans the next token; its text is in text() (identifiers, numbers, characters).
  Token next();
  const std::string& text() const { return text_of_token_; }
  // Line of the scanner's position: 1 plus the newlines read so far, skipped text included.
  int line() const { return line_; }

 private:
  bool skip_blanks_and_strings();
  bool skip_string();
  void skip_to_semicolon();
  void skip_section();
  Token keyword_or_identifier();

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Context context_ = Context::kList;
  std::string text_of_token_;
};

}  // namespace velquor::cellxlate
