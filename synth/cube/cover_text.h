// Cover text: the header line of the part table, then covers of one cube per line, each
// ended by "@". The writer is strict; the reader skips whatever is not part of the grammar.
#pragma once

#include <cstdio>

#include "synth/cube/cube.h"

namespace velquor::cube {

void print_part_table(std::FILE* stream);
void print_cube(std::FILE* stream, Obj cube);
void print_cover(std::FILE* stream, Obj cover);
// Prints `cover` up to and including the cell `tail` (null: the whole cover).
void print_cover_until(std::FILE* stream, Obj cover, Obj tail);
void print_f_cover(std::FILE* stream);
void print_dc_cover(std::FILE* stream);
void print_fb_cover(std::FILE* stream);

// Longest part-size word and largest part size that a header may hold; past them the header
// is refused.
inline constexpr int kMaxSizeDigits = 47;
inline constexpr long kMaxPositions = 1L << 24;

// Reads the header and builds the part table: 0, or -1 at end of data, or -3 at end of data
// after text other than white space (no header in it), or -2 for a header whose sizes cannot
// make a part table (a zero size, an over-long or too large size); nothing is allocated then.
// It does not release an earlier table.
int make_part_table(std::FILE* stream);
Obj read_cover(std::FILE* stream);
Obj read_cube(std::FILE* stream, Obj start);

}  // namespace velquor::cube
