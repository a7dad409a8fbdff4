// placonv: PLA files to cover text and back (a test tool).
//   placonv to-cover [file.pla]   the problem: header, F (on-set rows), DC (don't-care rows), FB empty
//   placonv to-pla [file]         the first cover of cover text (binary inputs, outputs last) as a PLA
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "synth/twolevel/bench/pla.h"

namespace {

using velquor::plabench::Pla;

// The sizes line has one 2 per input and then the output count, so 3 inputs and 2 outputs give "#
// 2 2 2 2". F and DC each close with "@", and the last bare "@" is the empty FB.
int to_cover(std::FILE* in) {
  Pla pla;
  std::string error;
  if (!velquor::plabench::read_pla(in, &pla, &error)) {
    std::fprintf(stderr, "placonv: %s\n", error.c_str());
    return 1;
  }
  std::printf("#");
  for (int i = 0; i < pla.inputs; ++i) std::printf(" 2");
  std::printf(" %d\n", pla.outputs);
  for (char want : {'1', '-'}) {
    for (const auto& row : pla.rows) {
      // A row with both '1' and '-' outputs is written in both sections. For "1-0 1-", F gets "01
      // 11 10 10" and DC gets "01 11 10 01".
      if (row.out.find(want) == std::string::npos) continue;
      std::string line;
      for (char c : row.in) {
        line += c == '1' ? "01" : c == '0' ? "10" : "11";
        line += ' ';
      }
      for (char c : row.out) line += c == want ? '1' : '0';
      std::printf("%s\n", line.c_str());
    }
    std::printf("@\n");
  }
  std::printf("@\n");
  return 0;
}

// Stops at the first "@" after the sizes, so covers that follow are not read. Spaces and line
// breaks between bits are ignored; only the count of bits ends a row.
int to_pla(std::FILE* in) {
  // Header: the sizes after "#".
  int ch;
  while ((ch = std::fgetc(in)) != EOF && ch != '#') {
  }
  std::vector<int> sizes;
  std::string word;
  while ((ch = std::fgetc(in)) != EOF && ch != '\n') {
    if (ch >= '0' && ch <= '9') {
      word.push_back(static_cast<char>(ch));
    } else if (!word.empty()) {
      sizes.push_back(std::stoi(word));
      word.clear();
    }
  }
  // The newline ends the loop before a number right in front of it is stored.
  if (!word.empty()) sizes.push_back(std::stoi(word));
  if (sizes.size() < 2) {
    std::fprintf(stderr, "placonv: no cover header with inputs and outputs\n");
    return 1;
  }
  const int n = static_cast<int>(sizes.size()) - 1;
  for (int i = 0; i < n; ++i)
    if (sizes[i] != 2) {
      std::fprintf(stderr, "placonv: part %d is not binary\n", i);
      return 1;
    }
  const int m = sizes.back();
  std::vector<std::string> rows;
  std::string bits;
  const std::size_t want = static_cast<std::size_t>(2 * n + m);
  while ((ch = std::fgetc(in)) != EOF && ch != '@') {
    if (ch == '0' || ch == '1') bits.push_back(static_cast<char>(ch));
    // With n = 2 and m = 1 a row is 5 bits: "01 11 1" becomes "1- 1".
    if (bits.size() == want) {
      std::string row;
      bool empty = false;
      for (int i = 0; i < n; ++i) {
        const std::string v = bits.substr(2 * i, 2);
        row += v == "01" ? '1' : v == "10" ? '0' : '-';
        // "00" allows neither value, so the cube holds no point and the row is dropped, whatever
        // its text says.
        if (v == "00") empty = true;
      }
      row += ' ';
      const std::string o = bits.substr(2 * n);
      if (o.find('1') == std::string::npos) empty = true;
      row += o;
      if (!empty) rows.push_back(row);
      bits.clear();
    }
  }
  // Rows are held back until here because .p, the count of those kept, goes before them.
  std::printf(".i %d\n.o %d\n.p %zu\n", n, m, rows.size());
  for (const auto& r : rows) std::printf("%s\n", r.c_str());
  std::printf(".e\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (std::strcmp(argv[1], "to-cover") != 0 && std::strcmp(argv[1], "to-pla") != 0)) {
    std::fprintf(stderr, "usage: placonv to-cover|to-pla [file]\n");
    return 2;
  }
  std::FILE* in = stdin;
  if (argc == 3 && std::strcmp(argv[2], "-") != 0) {
    in = std::fopen(argv[2], "r");
    if (in == nullptr) {
      std::fprintf(stderr, "placonv: cannot open %s\n", argv[2]);
      return 1;
    }
  }
  const int rc = std::strcmp(argv[1], "to-cover") == 0 ? to_cover(in) : to_pla(in);
  if (in != stdin) std::fclose(in);
  return rc;
}
