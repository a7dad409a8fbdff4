// Reader of PCD cell files as fpganet reads them. Every form of the cell language is checked
// against its grammar, but only a cell's name, its pins (name and direction) and its
// def-special forms are kept. A line beginning ";!fpganet" is a comment to other readers and
// ordinary text to this one.
#pragma once

#include <cstdio>
#include <deque>
#include <string_view>

#include "netlist/fpganet/records.h"

namespace velquor::fpganet {

// Deepest nesting of parenthesised function and logic expressions; deeper text is refused
// like a syntax error, so no input can exhaust the stack.
inline constexpr int kMaxPcdNesting = 1000;

// Reads the text of one PCD file and appends its cells to `cells`. Returns the number of cells
// read, or -1 on a syntax error (nothing is written then). Bad characters are reported on
// `err` and skipped.
int parse_pcdx(std::string_view text, std::deque<PcdModule>& cells, std::FILE* err);

}  // namespace velquor::fpganet
