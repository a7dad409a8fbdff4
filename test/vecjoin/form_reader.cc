/*
 * Cuts parenthesised text into pieces and takes their words apart. FormReader::next() returns a
 * piece with a status telling what ended it, and skip_nested() passes over the rest of open forms;
 * both read through get(), which removes comments and replays a pushed-back character.
 * split_words() then divides a piece by repeated calls of cut_str(), and chk_name() sorts a single
 * word by its spelling.
 */
#include "test/vecjoin/form_reader.h"

#include <cctype>

#include "test/vecjoin/session.h"

namespace velquor::vecjoin {

int FormReader::get() {
  int c;
  if (pushed_ != EOF) {
    c = pushed_;
    pushed_ = EOF;
    return c;
  }
  c = std::getc(in_);
  // A comment runs to the end of its line and is replaced by that newline, or by EOF. A comment_
  // of 0 turns this off.
  if (comment_ != 0 && c == comment_) {
    while ((c = std::getc(in_)) != EOF && c != '\n') {
    }
  }
  return c;
}

// For "(a  b(c d))" the calls give "a b" with kPieceHead, "c d" with kPieceForm, then an empty
// text with kPieceClose.
int FormReader::next(std::string& text) {
  text.clear();
  int c;
  for (;;) {
    c = get();
    if (c == EOF) return kPieceEnd;
    if (c == ' ' || c == '\t' || c == '\n') continue;
    if (c == ')') return kPieceClose;
    if (c == '(') break;
    std::fprintf(err_, " %%Ignore code '%c'\n before start_char %c\n", c, '(');
    return kPieceEnd;
  }
  // Only the first limit_ - 1 characters are kept; the length goes on counting so that the
  // message can say how long the piece was.
  std::size_t length = 0;
  int last = 0;
  int status;
  for (;;) {
    c = get();
    if (c == EOF) {
      status = kPieceEnd;
      break;
    }
    if (c == ')') {
      status = kPieceForm;
      break;
    }
    if (c == '(') {
      // The parenthesis opens the next piece, so it is kept for the following call.
      pushed_ = c;
      status = kPieceHead;
      break;
    }
    // A line end does not separate words: "ab" and "cd" on two lines join to "abcd" unless a blank
    // stands between them.
    if (c == '\n') continue;
    if (c == ' ' && last == ' ') continue;
    if (length + 1 < limit_) text.push_back(static_cast<char>(c));
    ++length;
    last = c;
  }
  // Runs of blanks were reduced to one, so at most one is left to drop. It is in text only if
  // nothing was cut; with limit_ 5, "abcd " keeps "abcd", its length falls from 5 to 4, and it
  // passes.
  if (status != kPieceEnd && last == ' ') {
    if (text.size() == length) text.pop_back();
    --length;
  }
  if (length + 1 > limit_) {
    std::fprintf(err_,
                 "***** [Error #101] line is too long (length: %lu is over limited length %lu "
                 "char):%s...\n",
                 static_cast<unsigned long>(length), static_cast<unsigned long>(limit_),
                 text.c_str());
    std::fprintf(err_, "    Please use below switchs after <Test pat file_name>\n");
    std::fprintf(err_, "      {-bl <Input buffer capacity for file's>} Def.%d\n", 40000);
    throw Stop{101};
  }
  return status;
}

// depth is the number of forms still open. After kPieceHead the pushed-back parenthesis is read
// here and counted, so it must not be included.
bool FormReader::skip_nested(int depth) {
  while (depth > 0) {
    int c = get();
    if (c == EOF) return false;
    if (c == '(') ++depth;
    if (c == ')') --depth;
  }
  return true;
}

// The last word comes together with kNoMoreWords, even if blanks follow it: "a b " gives "a" with
// a blank as status, then "b" with kNoMoreWords.
int cut_str(const std::string& text, std::size_t& cursor, std::string& word) {
  auto blank = [&](std::size_t i) { return text[i] == ' ' || text[i] == '\t'; };
  while (cursor < text.size() && blank(cursor)) ++cursor;
  std::size_t start = cursor;
  while (cursor < text.size() && !blank(cursor)) ++cursor;
  word.assign(text, start, cursor - start);
  if (cursor >= text.size()) return kNoMoreWords;
  int ended_by = static_cast<unsigned char>(text[cursor]);
  // Looks past the blanks with a separate index; the cursor stays right after the word.
  std::size_t look = cursor;
  while (look < text.size() && blank(look)) ++look;
  return look >= text.size() ? kNoMoreWords : ended_by;
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t cursor = 0;
  std::string word;
  for (;;) {
    int status = cut_str(text, cursor, word);
    // The word is empty only if the text is empty or all blanks.
    if (!word.empty()) words.push_back(word);
    if (status == kNoMoreWords) return words;
  }
}

namespace {

// The decimal number at the start of `digits`; false when there is none or it is too large.
bool leading_bit(const std::string& digits, int& bit) {
  std::size_t i = 0;
  long value = 0;
  while (i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i]))) {
    value = value * 10 + (digits[i] - '0');
    // Tested after each digit, so value stops growing long before it could overflow.
    if (value > kMaxBit) return false;
    ++i;
  }
  if (i == 0) return false;
  bit = static_cast<int>(value);
  return true;
}

}  // namespace

// The order of the tests decides mixed names: "a_reg[3]" is a Pin "a_reg" with bit 3, and
// "r1_reg0.in" a Register "r1" with bit 0, its ".in" dropped. Name and class are set even when no
// valid bit number follows.
NameInfo chk_name(const std::string& word) {
  NameInfo info;
  static const std::string kReg = "_reg";
  static const std::string kAddress = "t_adrs_";
  if (auto open = word.rfind('['); open != std::string::npos) {
    info.name = word.substr(0, open);
    info.cls = NameClass::Pin;
    info.has_bit = leading_bit(word.substr(open + 1), info.bit);
    return info;
  }
  if (auto reg = word.rfind(kReg); reg != std::string::npos) {
    info.name = word.substr(0, reg);
    info.cls = NameClass::Register;
    info.has_bit = leading_bit(word.substr(reg + kReg.size()), info.bit);
    return info;
  }
  if (word.compare(0, kAddress.size(), kAddress) == 0) {
    info.name = kAddress;
    info.cls = NameClass::TestAddress;
    info.has_bit = leading_bit(word.substr(kAddress.size()), info.bit);
    return info;
  }
  // Splits at the last dot, so "u1.a.b" gives "u1.a".
  if (auto dot = word.rfind('.'); dot != std::string::npos) {
    info.name = word.substr(0, dot);
    info.cls = NameClass::Unresolved;
    return info;
  }
  info.name = word;
  return info;
}

}  // namespace velquor::vecjoin
