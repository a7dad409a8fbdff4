/*
 * Turns a text file into logical lines for the format readers: physical lines are read one at a
 * time, joined at backslashes, and dropped when empty or starting with "#". Callers loop on next
 * until it returns false; errors in a line go through fail, which does not return.
 */
#include "logic/lorin/read_lines.h"

#include "logic/lorin/fatal.h"

#include <cstdlib>

namespace velquor::lorin {

// A last line without a newline still counts, while end of file right after a newline gives false.
bool LineReader::physical(std::string& text, bool& had_newline) {
  text.clear();
  had_newline = false;
  int c;
  while ((c = std::fgetc(in_)) != EOF) {
    if (c == '\n') {
      had_newline = true;
      return true;
    }
    text.push_back(static_cast<char>(c));
  }
  return !text.empty();
}

bool LineReader::next(std::string& line) {
  for (;;) {
    line.clear();
    std::string part;
    bool newline = false;
    if (!physical(part, newline)) return false;
    ++count_;
    for (;;) {
      const size_t slash = continuation_ ? part.find('\\') : std::string::npos;
      if (slash == std::string::npos) {
        line += part;
        break;
      }
      // A backslash ends the physical line and joins the next one with a blank.
      line += part.substr(0, slash);
      // Text after the backslash is dropped: "ab \x" followed by "cd" gives "ab  cd".
      line.push_back(' ');
      if (line.size() >= kMaxLine) fail(line, too_long_);
      if (!physical(part, newline)) break;
    }
    if (line.size() >= kMaxLine) fail(line, too_long_);
    if (drop_leading_) {
      const size_t start = line.find_first_not_of(" \t");
      line.erase(0, start == std::string::npos ? line.size() : start);
    }
    // Tested after the blanks are dropped, so an indented "#" is a comment only with drop_leading_
    // set.
    if (line.empty() || line[0] == '#') continue;
    return true;
  }
}

void LineReader::fail(const std::string& line, const char* message) const {
  std::fflush(stdout);
  std::fprintf(stderr, "\n\nerror occurs in inupt file line %d, i.e.,\n", count_);
  std::fprintf(stderr, "%s\n%s\nexecution is aborted\n\n", line.c_str(), message);
  end_program();
}

// Leaves p behind the returned character, so repeated calls on "01 | 1" give 0, 1, 1.
char row_char(const LineReader& reader, const std::string& line, size_t& p) {
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '|')) ++p;
  if (p >= line.size()) reader.fail(line, "Unknown charactor");
  return line[p++];
}

}  // namespace velquor::lorin
