// Logical lines of lorin's text forms (PLA, BLIF, NLIF, .iog) and their fatal line errors.
#pragma once

#include <cstdio>
#include <string>

namespace velquor::lorin {

inline constexpr size_t kMaxLine = 8191;

class LineReader {
 public:
  // `too_long` is the message of a line of kMaxLine characters or more.
  LineReader(std::FILE* in, const char* too_long, bool continuation = true,
             bool drop_leading_blanks = false)
      : in_(in), too_long_(too_long), continuation_(continuation),
        drop_leading_(drop_leading_blanks) {}

  // The next logical line (without its newline) that is neither empty nor a comment; false at
  // the end of the input.
  bool next(std::string& line);
  // "error occurs in inupt file line %d" with the line and the message; ends the program.
  [[noreturn]] void fail(const std::string& line, const char* message) const;
  int line_number() const { return count_; }

 private:
  bool physical(std::string& text, bool& had_newline);

  std::FILE* in_;
  const char* too_long_;
  bool continuation_;
  bool drop_leading_;
  int count_ = 0;
};

// The next character of a cube row after blanks, tabs and "|"; "Unknown charactor" past the end
// of the line.
char row_char(const LineReader& reader, const std::string& line, size_t& p);

}  // namespace velquor::lorin
