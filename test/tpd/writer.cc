/*
 * Writes a TPD file from top to bottom with fixed indents, breaking long pin lists and value
 * strings over several lines. write_tpd() prints the heads and closing parentheses of the forms,
 * while the helpers fill in names and values. Callers of write_entries() pass the width already
 * used after the four-blank indent, since the wrapping depends on it.
 */
#include "test/tpd/tpd_file.h"

namespace velquor::tpd {
namespace {

constexpr const char* kLevel1 = "    ";
constexpr int kWrapColumn = 76;

// Pin entries after a header: each "  name", a new line when the entry would pass column 76.
// The "." of a free-register entry is not counted.
void write_entries(std::FILE* out, const std::vector<std::string>& names, int count) {
  for (const std::string& name : names) {
    int length = 2 + static_cast<int>(name.size());
    if (!name.empty() && name.back() == '.') --length;
    // The 4 is the indent, count the text after it. With count 70, a three-letter name needs 5
    // more: 4 + 70 + 5 = 79, so it moves to a new line.
    if (4 + count + length > kWrapColumn) {
      std::fprintf(out, "\n  %s", kLevel1);
      // The new line starts with six blanks: the four added in the test above and these two.
      count = 2;
    }
    std::fprintf(out, "  %s", name.c_str());
    count += length;
  }
}

void write_values(std::FILE* out, const std::string& values) {
  std::fputs("       (", out);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::fputc(values[i], out);
    // Breaks after every 70th value even if it is the last, which puts the closing parenthesis on
    // a line of its own.
    if ((i + 1) % 70 == 0) std::fputs("\n        ", out);
  }
  std::fputc(')', out);
}

void write_faults(std::FILE* out, const std::vector<std::string>& names) {
  std::fprintf(out, "%s  ", kLevel1);
  // Stands in for the two blanks before a first name, so the parenthesis of an empty list lands
  // where a name would start.
  if (names.empty()) std::fputs("  ", out);
  write_entries(out, names, 2);
  std::fputc(')', out);
}

}  // namespace

std::string date_text(std::time_t when) {
  // ctime_r needs room for at least 26 characters.
  char buffer[64] = "";
  if (ctime_r(&when, buffer) == nullptr) return "";
  std::string text = buffer;
  if (auto end = text.find('\n'); end != std::string::npos) text.erase(end);
  return text;
}

void write_tpd(std::FILE* out, const TpdFile& file, const RunSummary& run) {
  std::fprintf(out, "\n(def-module    %s\n", file.module.c_str());
  std::fprintf(out, "%s(comment: created by VECTORA version %s, DATE %s)\n", kLevel1,
               kWriterVersion, run.date.c_str());
  std::fprintf(out, "%s(comment: detection_ratio=%6.2f %% (%ld/%ld), data=%ld, time=%ld(sec))\n",
               kLevel1, run.ratio, run.detected, run.targeted,
               static_cast<long>(file.patterns.size()), run.seconds);
  std::fprintf(out, "%s(def-cnt  ", kLevel1);
  // 10 is the length of "(def-cnt  ", and of "(def-obs  " below.
  write_entries(out, file.controls, 10);
  std::fputs(")\n", out);
  std::fprintf(out, "%s(def-obs  ", kLevel1);
  write_entries(out, file.observations, 10);
  std::fputs(")\n", out);
  for (const Pattern& pattern : file.patterns) {
    std::fprintf(out, "%s(def-tpd\n", kLevel1);
    write_values(out, pattern.inputs);
    std::fputc('\n', out);
    write_values(out, pattern.outputs);
    if (pattern.has_faults) {
      std::fputs("\n       (fix_0\n", out);
      write_faults(out, pattern.fix_0);
      std::fputs("\n       (fix_1\n", out);
      write_faults(out, pattern.fix_1);
    }
    std::fputs(" )\n", out);
  }
  std::fputs(")\n\n", out);
}

}  // namespace velquor::tpd
