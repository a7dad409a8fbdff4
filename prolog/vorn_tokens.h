// The vorn token builtins: the source is read through the lexer and its tokens land as an open
// list in the vorn area of the engine memory, one token each time the running program walks
// onto the list's unread end.
#pragma once

#include <cstdint>

namespace velquor::prolog {

class VornLexer;

// The reader of the process (one source is open at a time).
VornLexer& vorn_lexer();
// Forgets the macros and the open source; called when the engine memory they belong to is
// released or allocated afresh.
void vorn_reader_forget();
// Word index where the next token cell goes.
std::uint32_t vorn_append_position();
// Whether the code run at `pos` lies in the token list, which holds no variables. Only while
// every cell was written whole at the list's own cell boundaries: a moved append position may
// leave an end word where an older cell kept its structure's end.
bool vorn_list_is_ground(std::uint32_t pos);

}  // namespace velquor::prolog
