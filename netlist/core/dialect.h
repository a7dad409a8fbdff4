// How each netlist program of the suite reads the NLD and PCD languages. The languages are one;
// the programs read them with small lexical differences, which are written down here once, as a
// dialect record handed to the one tokenizer (tokenizer.h), and in the table below.
//
// What every program reads alike (the corpus test checks these):
//   - blank, tab and newline separate words; a newline counts a line; lines count from 1;
//   - "(" and ")" are tokens of their own; ";" outside a word starts a comment to the line end;
//   - the forms def-module, def-pin (name and type), def-comp and def-net, keywords in lower
//     case and compared exactly; names of letters, digits, "_" and "-";
//   - a PCD pin's type, note and load in any order (the suite's library gives the note first);
//   - a file that is a directory, a FIFO or a device is refused with a message naming it, and
//     so is an empty file (no program reads a module out of nothing);
//   - every damaged file ends with a message naming the file and a line, never a crash.
//
// Where they differ (each program keeps what its own description gives it):
//
//   difference           cellfit             polarfix            vectora            fpganet
//   -------------------  ------------------  ------------------  -----------------  -----------------
//   escape character     "@" (words and      none                "\" (inside a      none
//                        comments)                               word)
//   "." in a word        word byte; a net    ends the word, a    ends the word      word byte; member
//                        member splits at    token of its own                       splits at first
//                        the first plain "."                                        and last "."
//   word limit           2047 (longer: an    4095 (longer: "name 255 (the rest is   none
//                        error with line)    is too long")       dropped)
//   "/" "\" "%" "^" "~"  edge marks and      word bytes          "/ % ^ ~" and      bad characters
//   at a token start     tokens of their own                     []+?{}#&',@<>!|=:
//                                                                and the quote end
//                                                                words and are
//                                                                tokens of their own
//   carriage return      word byte (so a     blank               blank (and byte 26 bad character
//                        CRLF file is a                          ends the file)     (reported,
//                        syntax error)                                              skipped)
//   keyword case         exact               exact               exact (upper case  exact
//                                                                "invalid key word")
//   bad character        none: every other   none                none               written on the
//                        byte is a word byte                                        error stream with
//                                                                                   "state <INITIAL>
//                                                                                   bad character",
//                                                                                   then skipped
//   word start           any word byte       any word byte       any word byte      a letter
//   unknown forms        skipped             skipped             "invalid key word" syntax error
//   end inside a word    ends the word       an error            ends the word      ends the word
//   PCD numbers          one rule (tokenizer.h chk_atof) for cellfit and polarfix; vectora does
//                        not read PCD numbers; fpganet's cell reader checks them by its grammar
//                        (integer and float tokens, longer match first) and keeps no value
//   PCD comments         as in NLD, except fpganet's cell reader: ";!fpganet" is no comment to
//                        it (the rest of the line is read), another ";!" is a bad character, and
//                        ";" at a line end makes the next line a comment too
//   PCD operators        fpganet's cell reader takes "+ * ~ - / \ % ? ^" as tokens of their own
//                        where its tokenizer reports a byte that starts no word
//   nesting of forms     at most kMaxFormDepth in every reader that recurses
//   several modules      one per file        one per file        one per file       several per file
//
// netdraw reads with its own character classes: a word is letters, digits and "-./_~[]"; every
// byte from 0 to 32 and 127 separates words; every other byte starts no token (kTokBad, which
// netdraw drops or reports by where it stands); keywords are compared after upper-casing; no
// escape, no word limit, several modules per file (the last one counts).
//
// vectora reads its scripts with a lexer of its own; its netlist files are read by this layer's
// tokenizer in its dialect, and its readers take the tokens as that lexer gives them: a word of
// digits (or the digits a word starts with) is a number, "x[3]" names member 3 of x, and where
// its command language reads operators ".." "./" "==" "!=" "<>" ">=" "<=" are tokens as well.
#pragma once

#include <cstddef>
#include <string_view>

namespace velquor::netlist {

enum class KeywordCase : unsigned char {
  kExact,    // keywords are compared as they stand (lower case)
  kAnyCase,  // keywords match in either case
};

enum class BadCharacter : unsigned char {
  kNone,          // every byte that is no separator belongs to a word
  kReportAndSkip  // a byte that can start no token is handed to the reader (kTokBad) to report
};

struct Dialect {
  const char* program;
  char escape;              // the escape character, or '\0' for none
  bool dot_ends_word;       // "." ends a word and is a token of its own (kTokDot)
  bool edge_marks;          // "/", "\", "%", "^" and "~" at a token start are tokens of their own
  std::size_t word_limit;   // longest word; a longer one is kTokTooLong (0: no limit)
  bool cr_is_blank;         // carriage return and form feed separate words
  bool letter_first;        // a word starts with a letter and holds letters, digits, "_.-<>[]"
  KeywordCase keyword_case;
  BadCharacter bad_character;
  bool end_in_word_is_error;  // the end of the file inside a word is an error
  // A word is letters, digits and "-./_~[]" only, every control byte and 127 is blank, and
  // any other byte is kTokBad (netdraw's character classes).
  bool name_bytes_only = false;
  // Bytes that end a word and are tokens of their own (kTokPunct), or null for none.
  const char* punctuation = nullptr;

  // True when `word` is the keyword `keyword` in this dialect.
  bool keyword_is(std::string_view word, std::string_view keyword) const;
};

inline constexpr Dialect kCellfitDialect{"cellfit", '@', false, true, 2047, false, false,
                                         KeywordCase::kExact, BadCharacter::kNone, false};
inline constexpr Dialect kPolarfixDialect{"polarfix", '\0', true, false, 4095, true, false,
                                          KeywordCase::kExact, BadCharacter::kNone, true};
inline constexpr Dialect kFpganetDialect{"fpganet", '\0', false, false, 0, false, true,
                                         KeywordCase::kExact, BadCharacter::kReportAndSkip,
                                         false};

inline constexpr Dialect kNetdrawDialect{"netdraw", '\0', false, false, 0, true, false,
                                         KeywordCase::kAnyCase, BadCharacter::kReportAndSkip,
                                         false, true};

// vectora's netlist files: its words end where its command language's words end.
inline constexpr Dialect kVectoraDialect{"vectora", '\\', true, false, 255, true, false,
                                         KeywordCase::kExact, BadCharacter::kNone, false, false,
                                         "[]^+?{}#&'~,@/<>!%|=:\""};

// The deepest nesting of forms a reader follows; deeper is an error with the file and line.
inline constexpr int kMaxFormDepth = 1000;

}  // namespace velquor::netlist
