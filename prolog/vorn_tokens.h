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

}  // namespace velquor::prolog
