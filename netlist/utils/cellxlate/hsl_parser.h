// The HSL parser: reads a whole file into cells. It accepts exactly the HSL grammar and stops at
// the first token that does not fit, reporting "line(N) : parse error".
//
// Lists are read by loops, never by recursion, and no rule nests inside itself, so the depth
// of the parser is fixed whatever the input; the "parser stack overflow" result is kept for
// callers but cannot occur.
#pragma once

#include <cstdio>
#include <string_view>

#include "netlist/utils/cellxlate/hsl_tree.h"
#include "netlist/utils/objlib/context.h"

namespace velquor::cellxlate {

enum ParseResult { kParsed = 0, kParseError = 1, kParserStackOverflow = 2 };

// Parses `text` (a library or a file of bare cells) and stores the list of its cells, in file
// order, with hsl_end. Errors are written on `err`; nothing is stored then.
ParseResult parse_hsl(std::string_view text, std::FILE* err);

// Most strings one name may expand to; a larger range is refused as a parse error.
inline constexpr std::size_t kMaxNameStrings = std::size_t{1} << 24;

}  // namespace velquor::cellxlate
