// netimport's EDIF reader: the netlist forms of EDIF 2 0 0 that the suite's EDIF writer
// produces, keywords in their two spellings (edif or Edif). Each library is written out when
// its form closes. The parser stops at the first token that does not fit, naming the tokens it
// expected; nested forms are bounded, never a stack overflow.
#pragma once

#include <cstdio>
#include <string_view>

#include "netlist/utils/netimport/cell_list.h"

namespace velquor::netimport {

enum class ReadResult {
  kParsed,
  kSyntaxError,
  kNameRefused,  // a name failed the check; the library was not written
};

// Deepest nesting of port references accepted.
inline constexpr int kMaxNesting = 10000;

ReadResult read_edif(std::string_view text, Output& out);

}  // namespace velquor::netimport
