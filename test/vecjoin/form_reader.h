// The reading machinery shared by vecjoin's four readers: pieces of parenthesised text and the
// words in them, and the classification of the names those words carry.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace velquor::vecjoin {

enum PieceStatus {
  kPieceEnd = -1,     // end of the file (or a stray character before "(")
  kPieceForm = 0,     // a complete form: "(" text ")"
  kPieceHead = 1,     // "(" text followed by a nested "(", which the next call starts at
  kPieceClose = 2,    // a lone ")" closing an enclosing form
};

// Reads one input file piece by piece. Newlines are dropped, blank runs kept as one blank and,
// with a comment character, the rest of a line after it dropped wherever it stands.
class FormReader {
 public:
  // `limit` is the form buffer size: a piece must fit in it with a terminating byte (#101).
  FormReader(std::FILE* in, std::FILE* err, char comment, std::size_t limit)
      : in_(in), err_(err), comment_(comment), limit_(limit) {}

  // `line_input_chk`: the next piece into `text`; one of PieceStatus. Stops the run with #101
  // (through `Stop`) when the piece is longer than the buffer; what is stored never is.
  int next(std::string& text);

  // Skips the rest of a form whose "(" was read `depth` levels up, counting the parentheses
  // character by character; false at the end of the file.
  bool skip_nested(int depth);

 private:
  int get();

  std::FILE* in_;
  std::FILE* err_;
  char comment_;
  std::size_t limit_;
  int pushed_ = EOF;
};

inline constexpr int kNoMoreWords = -10;

// `cut_str`: the next word of `text` from `cursor` (blanks and tabs separate words); returns the
// character that ended it, or kNoMoreWords when no word follows it.
int cut_str(const std::string& text, std::size_t& cursor, std::string& word);

// Every word of a piece, in order.
std::vector<std::string> split_words(const std::string& text);

enum class NameClass { Pin, Register, TestAddress, Unresolved };

struct NameInfo {
  std::string name;
  int bit = 0;
  bool has_bit = true;
  NameClass cls = NameClass::Pin;
};

// `chk_name`: a[12] is pin a bit 12, r1_reg3 register r1 bit 3, t_adrs_5 test-address pin
// "t_adrs_" bit 5, ff3.q the unresolved name ff3, a plain word a pin with bit 0.
NameInfo chk_name(const std::string& word);

}  // namespace velquor::vecjoin
