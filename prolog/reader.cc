/*
 * Turns Prolog text into code words written straight into the engine's word array. Characters pass
 * through getch and its pushback into read_token, and Parser, holding one token of lookahead,
 * emits words as it recognises terms. What is not known yet is left as a zero word and filled in
 * later: a structure's functor and end once its arguments are read, a variable once the whole
 * clause has shown how it is used. prg_assert and assert_token each drive a fresh Parser; the
 * first only reports where its words end, the second moves db_append_posit itself.
 */
#include "prolog/reader.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/machine.h"
#include "prolog/memory.h"

namespace velquor::prolog {

namespace {

enum CharClass : unsigned char { kBlank, kSolo, kSymbol, kDigit, kUpper, kLower, kOther };

struct ClassTable {
  CharClass c[128];
  ClassTable() {
    for (int i = 0; i < 128; ++i) {
      if (i == 0 || i == 127) c[i] = kSolo;
      else if (i <= 32) c[i] = kBlank;
      else if (i >= '0' && i <= '9') c[i] = kDigit;
      else if ((i >= 'A' && i <= 'Z') || i == '_') c[i] = kUpper;
      else if (i >= 'a' && i <= 'z') c[i] = kLower;
      else if (std::strchr("#$&*+-./:<=>?\\^~`@", i)) c[i] = kSymbol;
      else c[i] = kSolo;
    }
  }
};
const ClassTable kClasses;

// End of file reads as a solo character; codes above 127 have no class of their own and read
// as punctuation.
CharClass char_class(int c) {
  if (c < 0) return kSolo;
  if (c >= 128) return kOther;
  return kClasses.c[c];
}

std::uint32_t g_clause_limit = 0;

// Line and column count a character when it first leaves the stream, not when it returns from the
// pushback, so a message gives the furthest point read, which can lie just past the token at
// fault.
int getch(Reader& r) {
  if (r.npushed > 0) return r.pushed[--r.npushed];
  // The engine reads on one thread: no stream lock per character.
  int c = getc_unlocked(r.fp);
  if (c == EOF) return -1;
  if (c == '\n') {
    ++r.line;
    r.column = 0;
  } else {
    ++r.column;
  }
  return c;
}

void ungetch(Reader& r, int c) {
  if (r.npushed == 16) {
    std::fputs("prolog: crash in ungetch. unget buffer overflow.\n", stdout);
    aim_abort();
  }
  r.pushed[r.npushed++] = c;
}

// Entered after the opening mark, hence depth 1. Comments nest: a second opening and two closings
// take the depth through 2, 1 and 0. A character that does not complete a mark is pushed back,
// since it may itself begin one.
void skip_comment(Reader& r) {
  int depth = 1;
  for (;;) {
    int c = getch(r);
    if (c < 0) return;
    if (c == '/') {
      int d = getch(r);
      if (d == '*') ++depth;
      else ungetch(r, d);
    } else if (c == '*') {
      int d = getch(r);
      if (d == '/') {
        if (--depth == 0) return;
      } else {
        ungetch(r, d);
      }
    }
  }
}

int skip_blanks(Reader& r) {
  for (;;) {
    int c = getch(r);
    if (c < 0) return c;
    if (char_class(c) == kBlank) continue;
    if (c == '%') {
      do c = getch(r); while (c >= 0 && c != '\n');
      if (c < 0) return c;
      continue;
    }
    if (c == '/') {
      int d = getch(r);
      if (d == '*') {
        skip_comment(r);
        continue;
      }
      ungetch(r, d);
    }
    return c;
  }
}

// The parenthesis must touch the name and is consumed here, so compound finds the first argument
// as its next token. With a blank between, "(" arrives later as punctuation, which no term
// accepts.
void check_paren(Reader& r, Token& t) {
  int d = getch(r);
  if (d == '(') t.opens_args = true;
  else ungetch(r, d);
}

// Kinds set here: 1 atom, 2 decimal integer, 3 hexadecimal integer, 4 variable, 5 punctuation
// including the final dot, 6 end of file, also when it falls inside a quoted atom.
Token read_token(Reader& r) {
  Token t;
  int c = skip_blanks(r);
  if (c < 0) {
    t.kind = 6;
    return t;
  }
  if (c == '\'') {
    for (;;) {
      c = getch(r);
      if (c < 0) {
        t.kind = 6;
        return t;
      }
      if (c == '\'') {
        int d = getch(r);
        if (d == '\'') {
          t.text += '\'';
          continue;
        }
        ungetch(r, d);
        break;
      }
      t.text += static_cast<char>(c);
    }
    t.kind = 1;
    check_paren(r, t);
    return t;
  }
  if (c == ';' || c == '!') {
    t.kind = 1;
    t.text = static_cast<char>(c);
    check_paren(r, t);
    return t;
  }
  if (c == '[') {
    int d = getch(r);
    if (d == ']') {
      t.kind = 1;
      t.text = "[]";
      check_paren(r, t);
      return t;
    }
    ungetch(r, d);
    t.kind = 5;
    t.text = "[";
    return t;
  }
  CharClass k = char_class(c);
  if (k == kLower || k == kUpper) {
    // Gathered a run at a time: a name is read for every atom of every clause.
    char run[64];
    std::size_t n = 0;
    run[n++] = static_cast<char>(c);
    t.text.clear();
    for (;;) {
      int d = getch(r);
      CharClass dk = char_class(d);
      if (d >= 0 && (dk == kLower || dk == kUpper || dk == kDigit)) {
        if (n == sizeof run) {
          t.text.append(run, n);
          n = 0;
        }
        run[n++] = static_cast<char>(d);
      } else {
        ungetch(r, d);
        break;
      }
    }
    t.text.append(run, n);
    if (k == kUpper) {
      t.kind = 4;
    } else {
      t.kind = 1;
      check_paren(r, t);
    }
    return t;
  }
  if (k == kDigit) {
    std::uint64_t v = 0;
    if (c == '0') {
      int d = getch(r);
      if (d == 'x' || d == 'X') {
        t.kind = 3;
        for (;;) {
          int e = getch(r);
          int digit = -1;
          if (e >= '0' && e <= '9') digit = e - '0';
          else if (e >= 'a' && e <= 'f') digit = e - 'a' + 10;
          else if (e >= 'A' && e <= 'F') digit = e - 'A' + 10;
          if (digit < 0) {
            ungetch(r, e);
            break;
          }
          v = v * 16 + static_cast<std::uint64_t>(digit);
          // The flag stays set once v passes 268435455, the largest 28-bit value, so it holds even
          // if further digits make v wrap; term refuses such a number instead of using its masked
          // value.
          if (v > kValueMask) t.bad_number = true;
        }
      } else {
        ungetch(r, d);
        t.kind = 2;
      }
    } else {
      t.kind = 2;
      v = static_cast<std::uint64_t>(c - '0');
      for (;;) {
        int e = getch(r);
        if (e < '0' || e > '9') {
          ungetch(r, e);
          break;
        }
        v = v * 10 + static_cast<std::uint64_t>(e - '0');
        if (v > kValueMask) t.bad_number = true;
      }
    }
    t.value = static_cast<std::uint32_t>(v & kValueMask);
    return t;
  }
  if (k == kSymbol) {
    if (c == '.') {
      int d = getch(r);
      if (d >= 0 && char_class(d) == kBlank) {
        ungetch(r, d);
        t.kind = 5;
        t.text = ".";
        return t;
      }
      ungetch(r, d);
    }
    t.text = static_cast<char>(c);
    for (;;) {
      int d = getch(r);
      if (d == '.') {
        // A dot inside a run may need two characters of pushback: when a blank follows "=.", the
        // blank goes back first and the dot second, so the dot is read next as the clause end and
        // not as part of the atom.
        int e = getch(r);
        if (e >= 0 && char_class(e) == kBlank) {
          ungetch(r, e);
          ungetch(r, '.');
          break;
        }
        t.text += '.';
        ungetch(r, e);
        if (e >= 0 && char_class(e) == kSymbol) continue;
        break;
      }
      if (d >= 0 && char_class(d) == kSymbol) {
        t.text += static_cast<char>(d);
      } else {
        ungetch(r, d);
        break;
      }
    }
    t.kind = 1;
    check_paren(r, t);
    return t;
  }
  t.kind = 5;
  t.text = static_cast<char>(c);
  return t;
}

constexpr int kMaxNesting = 5000;
// Variable numbers and counts are 16-bit fields of the code words and the clause record.
constexpr unsigned kMaxClauseVariables = 0xFFFF;

struct Var {
  std::string name;
  std::vector<std::uint32_t> positions;
  int max_level = 0;
  int count = 0;
};

// term, compound, list and body start with tok on the first token of their construct and, on
// success, leave it on the token after. out keeps advancing past limit while put drops the words,
// so the text is still consumed to the clause end and the overflow is reported afterwards.
struct Parser {
  Parser(Reader& reader, std::uint32_t at, std::uint32_t lim) : r(reader), out(at), limit(lim) {}
  Reader& r;
  std::uint32_t out;
  std::uint32_t limit;
  bool overflow = false;
  bool directive = false;
  Token tok;
  std::vector<Var> vars;
  std::unordered_map<std::string, std::size_t> var_index;  // name -> its place in vars

  void advance() { tok = read_token(r); }
  bool is_punct(const char* s) const { return tok.kind == 5 && tok.text == s; }
  bool is_end() const { return is_punct("."); }

  void put(std::uint32_t at, std::uint32_t w) {
    if (at < limit) mem[at] = w;
    else overflow = true;
  }
  void emit(std::uint32_t w) { put(out++, w); }
  // The element's first word must already be in place, since a later put would wipe the bit; a
  // variable's word is merged in with |= and keeps it.
  void set_more(std::uint32_t at) {
    if (at < limit) mem[at] |= kMore;
  }

  void variable(int level) {
    if (tok.text == "_" && !directive) {
      emit(make_word(kTagPsu, 0));
      return;
    }
    const auto [slot, added] = var_index.try_emplace(tok.text, vars.size());
    if (added) vars.push_back(Var{tok.text, {}, level, 0});
    Var* v = &vars[slot->second];
    v->positions.push_back(out);
    if (tok.text != "_") ++v->count;
    if (level > v->max_level) v->max_level = level;
    // Clears whatever the word held before, because classify and assert_token only OR bits into
    // it.
    emit(0);
  }

  // The functor handle depends on the arity, known only at the closing parenthesis, so two words
  // are reserved. With foo(a,X) starting at word 100, 100 gets the functor foo/2, 101 the end word
  // 103, 102 the atom a with kMore, and 103 the placeholder for X.
  bool compound(int level) {
    std::string name = tok.text;
    std::uint32_t s = out;
    emit(0);
    emit(0);
    advance();
    std::uint32_t n = 0;
    for (;;) {
      std::uint32_t first;
      if (!term(level + 1, &first)) return false;
      ++n;
      if (is_punct(",")) {
        set_more(first);
        advance();
        continue;
      }
      if (is_punct(")")) {
        advance();
        break;
      }
      return false;
    }
    put(s, make_word(kTagStruct, atom_value(name.c_str(), n)));
    put(s + 1, out - 1);
    return true;
  }

  // [a,b] at word 100 has cells at 100 and 103, a at 102, b at 105 and the atom [] at 106. Each
  // tail is the last argument of its cell, so all cells share the end word 106 and are completed
  // together at the end. Elements sit at level + 1 whatever their place, so the length of a list
  // does not count towards kMaxNesting.
  bool list(int level) {
    advance();
    std::vector<std::uint32_t> cells;
    for (;;) {
      cells.push_back(out);
      emit(0);
      emit(0);
      std::uint32_t first;
      if (!term(level + 1, &first)) return false;
      set_more(first);
      if (is_punct(",")) {
        advance();
        continue;
      }
      if (tok.kind == 5 && tok.text == "|") {
        advance();
        if (!term(level + 1, &first)) return false;
        if (!is_punct("]")) return false;
        advance();
        break;
      }
      if (is_punct("]")) {
        advance();
        emit(make_word(kTagAtom, atom_value("[]", 0)));
        break;
      }
      return false;
    }
    const std::uint32_t dot = make_word(kTagStruct, atom_value(".", 2));
    for (std::uint32_t s : cells) {
      put(s, dot);
      put(s + 1, out - 1);
    }
    return true;
  }

  bool term(int level, std::uint32_t* first) {
    *first = out;
    // Nesting is read recursively: a term nested deeper than any program writes is refused
    // rather than allowed to exhaust the process stack.
    if (level > kMaxNesting) return false;
    switch (tok.kind) {
      case 1:
        if (tok.opens_args) return compound(level);
        emit(make_word(kTagAtom, atom_value(tok.text.c_str(), 0)));
        advance();
        return true;
      case 2:
      case 3:
        if (tok.bad_number) return false;
        emit(make_word(kTagInt, tok.value));
        advance();
        return true;
      case 4:
        variable(level);
        advance();
        return true;
      case 5:
        if (tok.text == "[") return list(level);
        return false;
      default:
        return false;
    }
  }

  // A goal is an atom, a structure or a variable; numbers and lists are refused. Goals are read at
  // level 0, which puts their direct arguments at level 1, the same as head arguments.
  bool body() {
    // Iterative over "," so that long bodies do not recurse deeply.
    for (;;) {
      std::uint32_t first = out;
      if (tok.kind == 1) {
        if (tok.opens_args) {
          if (!compound(0)) return false;
        } else {
          emit(make_word(kTagAtom, atom_value(tok.text.c_str(), 0)));
          advance();
        }
      } else if (tok.kind == 4) {
        variable(0);
        advance();
      } else {
        return false;
      }
      if (!is_punct(",")) return true;
      set_more(first);
      advance();
    }
  }

  void warn_psu(const Var& v) {
    std::printf("warning from assert: PSU(%s) has a name. at LINE=%d, COLUMN=%d\n", v.name.c_str(),
                r.line, r.column);
  }

  // A clause numbers its globals and its locals in 16-bit fields.
  bool too_many_variables(bool all_global) const {
    if (all_global) return vars.size() > kMaxClauseVariables;
    // The cases mirror classify and must change with it: a variable seen once and never below
    // level 1 gets no number, so it is not counted.
    std::size_t g = 0, l = 0;
    for (const Var& v : vars) {
      if (v.max_level > 1) ++g;
      else if (v.count != 1) ++l;
    }
    return g > kMaxClauseVariables || l > kMaxClauseVariables;
  }

  int variables_error() {
    ++syntax_error_count;
    std::printf("prolog: more than %u variables in one clause at LINE=%d, COLUMN=%d\n",
                kMaxClauseVariables, r.line, r.column);
    return kClauseSyntaxError;
  }

  // Completes the placeholder words; returns (globals << 16) | locals.
  std::uint32_t classify(bool all_global) {
    // A variable that occurs inside a structure argument is global; one kept to level 1 or above
    // is local, or anonymous when it occurs once. In foo(X,g(Y),Z) :- bar(X,Y), X becomes local 0,
    // Y global 0 and Z anonymous with a warning, giving 0x00010001.
    std::uint32_t g = 0, l = 0;
    for (const Var& v : vars) {
      std::uint32_t word;
      if (all_global) {
        word = make_word(kTagGVal, g++);
      } else if (v.max_level <= 1 && v.count == 1) {
        warn_psu(v);
        word = make_word(kTagPsu, 0);
      } else if (v.max_level <= 1) {
        word = make_word(kTagLVal, l++);
      } else {
        word = make_word(kTagGVal, g++);
      }
      for (std::uint32_t at : v.positions)
        if (at < limit) mem[at] |= word;
    }
    return (g << 16) | l;
  }

  // Skips to the final dot so that the next read starts on a fresh clause. End of file met while
  // skipping still gives kClauseSyntaxError; kClauseEofInside is for a failure on the end of file
  // itself.
  int syntax_error() {
    ++syntax_error_count;
    std::printf("prolog: syntax error at LINE=%d, COLUMN=%d\n", r.line, r.column);
    if (tok.kind == 6) return kClauseEofInside;
    while (!is_end() && tok.kind != 6) advance();
    return kClauseSyntaxError;
  }
};

}  // namespace

int syntax_error_count = 0;

std::uint32_t clause_area_limit() { return g_clause_limit ? g_clause_limit : MEM_SIZE; }
void set_clause_area_limit(std::uint32_t limit) { g_clause_limit = limit; }

// Builds a record at position: head word, zero word, variable counts, then arguments and body from
// position + 3. For p(X) :- q(X) at 200, X is at 203, q at 204 with its end word 206 at 205, X
// again at 206, the counts are 0x00000001 and *end is 207. db_append_posit does not move here.
int prg_assert(Reader& reader, std::uint32_t position, std::uint32_t limit, std::uint32_t* end,
               int* kind_out) {
  Parser p(reader, position + 3, limit);
  int kind;
  p.advance();
  if (p.tok.kind == 6) {
    kind = kClauseEofBefore;
  } else if (p.tok.kind == 1 && !p.tok.opens_args && (p.tok.text == ":-" || p.tok.text == "?-")) {
    kind = p.tok.text == ":-" ? kClauseDirective : kClauseQuery;
    p.directive = true;
    p.advance();
    if (!p.body() || !p.is_end()) {
      kind = p.syntax_error();
    } else if (p.too_many_variables(true)) {
      kind = p.variables_error();
    } else {
      std::uint32_t gl = p.classify(true);
      p.put(position + 2, gl & 0xFFFF0000u);
    }
  } else if (p.tok.kind == 1) {
    std::string name = p.tok.text;
    std::uint32_t arity = 0;
    bool ok = true;
    if (p.tok.opens_args) {
      p.advance();
      for (;;) {
        std::uint32_t first;
        if (!p.term(1, &first)) {
          ok = false;
          break;
        }
        ++arity;
        if (p.is_punct(",")) {
          p.set_more(first);
          p.advance();
          continue;
        }
        // The last head argument is left without kMore, which marks where the head ends and the
        // body words begin.
        if (p.is_punct(")")) {
          p.advance();
          break;
        }
        ok = false;
        break;
      }
    } else {
      p.advance();
    }
    bool rule = false;
    if (ok) {
      if (p.is_end()) {
        rule = false;
      } else if (p.tok.kind == 1 && !p.tok.opens_args && p.tok.text == ":-") {
        rule = true;
        p.advance();
        ok = p.body() && p.is_end();
      } else {
        ok = false;
      }
    }
    if (!ok) {
      kind = p.syntax_error();
    } else if (p.too_many_variables(false)) {
      kind = p.variables_error();
    } else {
      kind = rule ? kClauseRule : kClauseFact;
      std::uint32_t head = atom_value(name.c_str(), arity) | (rule ? 0x40000000u : 0u);
      std::uint32_t gl = p.classify(false);
      p.put(position, head);
      p.put(position + 1, 0);
      p.put(position + 2, gl);
    }
  } else {
    kind = p.syntax_error();
  }
  // Tested last, since writing the header words can overflow too. The comparison rests on the
  // order of the kind values: those above kClauseDirective are kept rather than replaced.
  if (p.overflow && kind <= kClauseDirective) kind = kClauseNoSpace;
  *end = p.out;
  if (kind_out) *kind_out = kind;
  return kind;
}

// Returns the position of the term read, or 0 at end of file. A refused term leaves
// db_append_posit alone, so the retry writes over the same words. Lists and variables are refused
// at the top level.
std::uint32_t assert_token(Reader& reader, std::uint32_t* globals) {
  for (;;) {
    if (reader.fp == stdin) {
      std::fputs(": ", stdout);
      std::fflush(stdout);
    }
    const std::uint32_t at = db_append_posit;
    Parser p(reader, at, clause_area_limit());
    p.advance();
    if (p.tok.kind == 6) return 0;
    std::uint32_t first;
    bool ok = (p.tok.kind == 1 || p.tok.kind == 2 || p.tok.kind == 3) && p.term(1, &first) &&
              p.is_end();
    if (!ok) {
      if (p.syntax_error() == kClauseEofInside) return 0;
      continue;
    }
    if (p.overflow) {
      std::fputs("prolog: crash in consult. no space.\n", stdout);
      report_area_full(MemoryArea::kClauses);
      aim_abort();
    }
    if (p.too_many_variables(true)) {
      p.variables_error();
      continue;
    }
    std::uint32_t g = 0;
    // All variables become global, numbered by first appearance, so nesting depth plays no part
    // and no variable is reported as used once.
    for (const Var& v : p.vars) {
      for (std::uint32_t pos : v.positions) mem[pos] |= make_word(kTagGVal, g);
      ++g;
    }
    *globals = g;
    db_append_posit = p.out;
    return at;
  }
}

}  // namespace velquor::prolog
