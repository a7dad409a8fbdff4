// PLA files (the default type: rows list the on-set and the don't-care set of each output) as
// read by the test tools. Kept apart from the cube library on purpose: the tools check the
// library's answers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace velquor::plabench {

struct Row {
  std::string in;   // one of '0', '1', '-' per input
  std::string out;  // one of '1' (on-set), '-' (don't care), '0' (neither) per output
};

struct Pla {
  int inputs = 0;
  int outputs = 0;
  std::vector<Row> rows;
};

// Reads a PLA file; false with a message in *error when it cannot.
bool read_pla(std::FILE* f, Pla* pla, std::string* error);

}  // namespace velquor::plabench
