// Strings in the block allocator: NUL-terminated byte strings in blocks of strlen + 1 bytes,
// created by the str_ functions and given back with str_free. Positions count from 1.
#pragma once

namespace velquor::runtime {

// Frees s (its block is strlen(s) + 1 bytes); null is ignored.
void str_free(char* s);
// A copy of s; null for a null s or when memory runs out.
char* str_cpy(const char* s);
// s1 followed by s2; when one is null, a copy of the other (null when both are).
char* str_cat(const char* s1, const char* s2);
// s1, the character c, s2; a null string counts as empty.
char* str_catc(const char* s1, char c, const char* s2);
// The characters from position `from` to position `to` (0 means 1 and the length); from > to
// gives them in reverse order. Positions outside the string come out as blanks. Null for null s.
char* str_substr(const char* s, long from, long to);
// First (last) 1-based position at which the case-insensitive basic regular expression re
// matches; 0 when none, when s is empty or when re does not compile.
long str_index(const char* s, const char* re);
long str_rindex(const char* s, const char* re);
// 1 when re matches somewhere in s, else 0 (also when re does not compile).
int str_match(const char* s, const char* re);
// s with c inserted after its first `pos` characters (negative: at the end); past the end, s is
// padded with blanks to `pos` characters first.
char* str_ins(const char* s, char c, long pos);
// Non-zero when c occurs in set (never for the terminating NUL or a null set).
int one_of_chars(char c, const char* set);

}  // namespace velquor::runtime
