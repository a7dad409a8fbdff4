// Input sources and the lexer. Everything vectora reads, command lines and data files alike,
// comes through one stack of sources (the console at the bottom); the lexer cuts the current
// source into tokens, follows includes and line continuations and, in command mode, replaces
// the built-in `$` words.
#pragma once

#include <string>
#include <vector>

#include "test/vectora/session.h"

namespace velquor::vectora {

// Pushes a source. For file kinds `key` is the directory list searched for `name`; for text
// kinds it is the text. False (nothing pushed) after a loop, a nesting limit or an open error.
bool push_source(Session& s, uint32_t kind, const std::string& key, const std::string* name);
// Pops the current source unless it is the console.
void pop_source(Session& s);
// Pushes a script-level source with a script record of its own: the console, a script file
// searched along `pathname`, or a command string (`text`, nothing for an empty one).
bool push_script(Session& s, uint32_t kind, const std::string* name, const std::string& text);
// Sets $0 (when given), $1.. and $ARGC of the current script record.
void set_script_argv(Session& s, const std::string* name0,
                     const std::vector<const std::string*>& args);
// The path to open for `name` along a directory list (entries separated by blanks, tabs and
// ";"; the empty entry is the current directory).
std::string make_file_path(Session& s, const std::string& list, const std::string& name);
// Reads a whole file; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& text);
// Located error report: only the first of a command; with the file position while data is read.
void m_claim(Session& s, const std::string& message);

// Next token of the full lexer, words looked up in `group`.
Token* lextok(Session& s, uint32_t group);
// Next raw token: no `$` words, no "[n]" and no "||".
Token* lex_prm_tok(Session& s, uint32_t group);
void ungettok(Session& s, Token* t);
// Kind of the next token (read and pushed back).
uint32_t next_key(Session& s, uint32_t group);
// Text of a token for messages ("\n" for a newline).
std::string token_text(const Token* t);

}  // namespace velquor::vectora
