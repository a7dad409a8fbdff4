// Prolog text reader: tokenizer, recursive-descent parser for functional notation, code
// emission into the word array, and the variable classifier.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace velquor::prolog {

// Kinds of what prg_assert read.
enum ClauseKind : int {
  kClauseRule = 0,
  kClauseFact = 1,
  kClauseQuery = 2,      // "?-" directive
  kClauseDirective = 3,  // ":-" directive
  kClauseSyntaxError = 4,
  kClauseEofBefore = 5,
  kClauseEofInside = 6,
  kClauseNoSpace = 7,    // the code would pass the limit
};

struct Token {
  int kind = 0;  // 1 name, 2 decimal, 3 hexadecimal, 4 variable, 5 punctuation, 6 end of file
  std::string text;
  std::uint32_t value = 0;
  bool bad_number = false;
  bool opens_args = false;  // a name directly followed by "("
};

// One reader per file; it keeps its push-back buffer and position for the whole file.
struct Reader {
  explicit Reader(std::FILE* f) : fp(f) {}
  std::FILE* fp;
  int pushed[16] = {};
  int npushed = 0;
  int line = 1;
  int column = 0;
};

// Compiles the next clause at `position`, writing no word at or above `limit`. Returns the
// kind; *end receives the position after the clause (facts, rules and directives).
int prg_assert(Reader& reader, std::uint32_t position, std::uint32_t limit, std::uint32_t* end,
               int* kind_out = nullptr);

// Reads one term followed by "." for the read builtin at db_append_posit (moving it past the
// term). Returns the term's position, or 0 at end of file; *globals receives the number of
// distinct variables (numbered as globals in order of first occurrence).
std::uint32_t assert_token(Reader& reader, std::uint32_t* globals);

// Syntax errors reported since the program started.
extern int syntax_error_count;

// Lowest word the clause area may reach (the bottom of the running consult's directive copies).
std::uint32_t clause_area_limit();
void set_clause_area_limit(std::uint32_t limit);

}  // namespace velquor::prolog
