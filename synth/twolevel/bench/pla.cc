/*
 * Reads PLA text into a Pla in one pass, line by line. Dot lines are directives; other lines feed
 * characters into the current row, which is appended to pla->rows when complete. The sizes must
 * come before the first row, since they tell where inputs stop and outputs begin. Rows stored
 * before an error stay in *pla.
 */
#include "synth/twolevel/bench/pla.h"

#include <cstdlib>

namespace velquor::plabench {

bool read_pla(std::FILE* f, Pla* pla, std::string* error) {
  std::string line;
  int ch;
  bool header_done = false;
  long number = 0;
  Row row;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  for (;;) {
    line.clear();
    while ((ch = std::fgetc(f)) != EOF && ch != '\n') line.push_back(static_cast<char>(ch));
    // A last line without a newline is still handled; the next round then stops here.
    if (ch == EOF && line.empty()) break;
    ++number;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::size_t p = line.find_first_not_of(" \t\r");
    if (p == std::string::npos) continue;
    if (line[p] == '.') {
      const std::string key = line.substr(p, line.find_first_of(" \t", p) - p);
      if (key == ".i") pla->inputs = std::atoi(line.c_str() + p + 2);
      else if (key == ".o") pla->outputs = std::atoi(line.c_str() + p + 2);
      else if (key == ".e" || key == ".end") break;
      else if (key == ".type") {
        const std::string rest = line.substr(p + 5);
        if (rest.find("fr") != std::string::npos || rest.find("fdr") != std::string::npos)
          return fail("only the default PLA type is read");
      }
      // Other dot keys, such as .p, are skipped, so the number of rows comes from the rows
      // themselves.
      continue;
    }
    if (!header_done) {
      if (pla->inputs <= 0 || pla->outputs <= 0) return fail("missing .i or .o");
      header_done = true;
    }
    // A row may run over several lines: characters gather until it is complete.
    for (; p < line.size(); ++p) {
      const char c = line[p];
      if (c == ' ' || c == '\t' || c == '|' || c == '\r') continue;
      // With .i 3 and .o 2, "1-0 1~" gives in "1-0" and out "10".
      if (static_cast<int>(row.in.size()) < pla->inputs) {
        if (c == '0' || c == '1') row.in.push_back(c);
        else if (c == '-' || c == '2') row.in.push_back('-');
        else return fail(std::string("bad input character ") + c);
      } else {
        if (c == '1' || c == '4') row.out.push_back('1');
        else if (c == '-' || c == '2') row.out.push_back('-');
        else if (c == '0' || c == '~' || c == '3') row.out.push_back('0');
        else return fail(std::string("bad output character ") + c);
        if (static_cast<int>(row.out.size()) == pla->outputs) {
          pla->rows.push_back(row);
          row = Row{};
        }
      }
    }
  }
  // A completed row is reset at once, so anything left here was cut off by .e or the end of the
  // file.
  if (!row.in.empty() || !row.out.empty()) return fail("short row at the end");

  if (pla->inputs <= 0 || pla->outputs <= 0) return fail("missing .i or .o");
  return true;
}

}  // namespace velquor::plabench
