// The character source under the PCD scanner: a cursor over a file's text that counts the
// newlines it passes, and the word rule of fpganet's dialect (the NLD scanner reads through the
// netlist layer's tokenizer, which has the same rule).
#pragma once

#include <cstddef>
#include <string_view>

namespace velquor::fpganet {

inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_word_start(char c) { return is_letter(c); }
inline bool is_word_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '-' || c == '<' || c == '>' ||
         c == '[' || c == ']';
}

class ScanText {
 public:
  explicit ScanText(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool has(std::size_t ahead) const { return pos_ + ahead < text_.size(); }
  std::string_view rest() const { return text_.substr(pos_); }
  char take() {
    const char c = text_[pos_++];
    if (c == '\n') ++line_;
    return c;
  }
  void skip(std::size_t n) {
    for (std::size_t i = 0; i < n && !at_end(); ++i) take();
  }
  // A letter followed by any number of word characters (the cursor is on the letter).
  std::string_view word() {
    const std::size_t start = pos_++;
    while (pos_ < text_.size() && is_word_char(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // Up to, not including, the next newline.
  void skip_line() {
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  }
  int line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 0;
};

}  // namespace velquor::fpganet
