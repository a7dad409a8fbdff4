/*
 * Reads HSL text into a tree of cons cells by recursive descent with one token of lookahead.
 * parse_hsl builds a Parser, whose constructor loads the first token; file() then calls cell(),
 * which picks a rule for each declaration, and a rule returns with token_ on the first token after
 * its part. Nodes under construction are owned by Held values, so a thrown Failure releases them
 * while the stack unwinds. The finished list is stored in the thread's context by hsl_end, where
 * hsl_result looks it up under the same marker.
 */
#include "netlist/utils/cellxlate/hsl_parser.h"

#include <string>

#include "netlist/utils/cellxlate/hsl_scanner.h"

namespace velquor::cellxlate {
namespace {

namespace ol = velquor::objlib;

// Ends the parse: thrown inside this file only, caught by parse_hsl.
struct Failure {
  const char* message;
  int line;
};

// One index or range of a name: "<m>" or "<m:n>".
struct Index {
  long first = 0;
  long last = 0;
};

// An object the parser holds by one temporary count, released unless taken; a parse that
// fails half way so gives back what it built.
class Held {
 public:
  Held() = default;
  explicit Held(ol::Object* o) : o_(o) {}
  Held(Held&& h) noexcept : o_(h.take()) {}
  Held& operator=(Held&& h) noexcept {
    // On a self-move the release would drop the very count that take() then hands back, so the
    // object is left alone.
    if (this != &h) {
      ol::obj_release(o_);
      o_ = h.take();
    }
    return *this;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { ol::obj_release(o_); }

  ol::Object* get() const { return o_; }
  // Hands the count to the caller; o_ is cleared so that the destructor does not give the same
  // count back again.
  ol::Object* take() {
    ol::Object* o = o_;
    o_ = nullptr;
    return o;
  }

 private:
  ol::Object* o_ = nullptr;
};

// (a . b): the new cell holds both halves, the parser's counts on them are dropped.
Held pair(Held a, Held b) { return Held(ol::cons_make(a.get(), b.get())); }

// A list built in order by appending at its tail.
class ListBuilder {
 public:
  void add(Held item) {
    ol::Cons* cell = ol::cons_make(item.get(), nullptr);
    // The first cell keeps its temporary count in head_. A later cell is owned by the cdr of the
    // cell before it, so its temporary count is exchanged for a lasting one; the ref comes before
    // the release so that the count does not reach zero in between.
    if (!tail_) {
      head_ = Held(cell);
    } else {
      tail_->cdr = cell;
      ol::obj_ref(cell);
      ol::obj_release(cell);
    }
    // tail_ owns nothing; it stays valid because head_ holds the whole chain.
    tail_ = cell;
  }
  // Appends the elements of a list (the list itself is dropped).
  void splice(Held list) {
    for_each(list.get(), [&](ol::Object* o) {
      // The element still belongs to the list being dropped, so it needs a count of its own for
      // add() to consume.
      ol::obj_hold(o);
      add(Held(o));
    });
  }
  // Leaves the builder empty and ready for reuse. With nothing added the result is null, which is
  // the tree's empty list.
  Held take() {
    tail_ = nullptr;
    return std::move(head_);
  }

 private:
  Held head_;
  ol::Cons* tail_ = nullptr;
};

Held string(std::string_view text) { return Held(ol::string_make(text)); }

Held marker(ol::Object* m) { return Held(m); }  // immortal: its counts never change

class Parser {
 public:
  Parser(std::string_view text) : scanner_(text) { advance(); }

  Held file();

 private:
  void advance() { token_ = scanner_.next(); }
  bool at_char(char c) const {
    return token_ == Token::kChar && scanner_.text().size() == 1 && scanner_.text()[0] == c;
  }
  [[noreturn]] void fail(const char* message = "parse error") {
    // The line is the scanner's, which stands behind the lookahead token; when expand() refuses a
    // range, that token is already the one after the range.
    throw Failure{message, scanner_.line()};
  }
  void expect(Token t) {
    if (token_ != t) fail();
    advance();
  }
  void expect_char(char c) {
    if (!at_char(c)) fail();
    advance();
  }
  std::string identifier() {
    if (token_ != Token::kIdentifier) fail();
    // Copied, because advance() overwrites the scanner's text.
    std::string s = scanner_.text();
    advance();
    return s;
  }
  long number() {
    if (token_ != Token::kNumber) fail();
    const std::string& digits = scanner_.text();
    // Leading zeros do not count: "0000000012" has two significant digits and passes. At most nine
    // of them keep the value at 999999999 or less, which fits even a 32-bit long, so std::stol
    // cannot fail on range and span() cannot overflow.
    std::size_t nonzero = digits.find_first_not_of('0');
    if (nonzero != std::string::npos && digits.size() - nonzero > 9)
      fail("name range too large");
    long n = std::stol(digits);
    advance();
    return n;
  }
  Index index() {
    Index i;
    // A single number is a range of one: "5" gives first = last = 5, while "7:4" gives 7 and 4 in
    // the written order.
    i.first = i.last = number();
    if (at_char(':')) {
      advance();
      i.last = number();
    }
    return i;
  }

  Held expand(const std::string& base, const Index* a, const Index* b);
  Held name();
  Held inst_name();
  Held names();
  Held cell();
  Held port_decl(ol::Object* marker);
  Held types_section();
  Held net_section();
  Held pins();
  Held pin();

  HslScanner scanner_;
  Token token_ = Token::kEnd;
};

// Length of the range in either direction, both ends included: 7:4 gives 7 - 4 + 1 = 4.
long span(const Index& i) { return (i.first <= i.last ? i.last - i.first : i.first - i.last) + 1; }

// The number at step k in the written direction, for k from 0 to span(i) - 1: for 7:4 and k = 1 it
// is 6.
long at(const Index& i, long k) { return i.first <= i.last ? i.first + k : i.first - k; }

// Gives one string or a list of strings; b is looked at only when a is given. Two indexes make a
// product in which the second runs fastest: X with 1:0 and 0:1 gives X[1][0], X[1][1], X[0][0],
// X[0][1].
Held Parser::expand(const std::string& base, const Index* a, const Index* b) {
  if (!a) return string(base);
  // The size is checked before anything is built. With numbers of nine digits the product is at
  // most 10^18, which a 64-bit size_t holds.
  std::size_t total = static_cast<std::size_t>(span(*a)) * (b ? span(*b) : 1);
  if (total > kMaxNameStrings) fail("name range too large");
  // A range of one, such as 3:3, becomes a plain string and not a list of one, so is_range() is
  // false for it.
  if (total == 1) {
    std::string one = base + "[" + std::to_string(a->first) + "]";
    if (b) one += "[" + std::to_string(b->first) + "]";
    return string(one);
  }
  ListBuilder list;
  std::string text;
  for (long i = 0; i < span(*a); ++i) {
    text = base + "[" + std::to_string(at(*a, i)) + "]";
    if (!b) {
      list.add(string(text));
      continue;
    }
    const std::size_t first = text.size();
    for (long j = 0; j < span(*b); ++j) {
      // Cuts the text back to the base and first index before the next second index is added.
      text.resize(first);
      text += "[" + std::to_string(at(*b, j)) + "]";
      list.add(string(text));
    }
  }
  return list.take();
}

// name: IDENTIFIER | IDENTIFIER "<" index ">" | NUMBER | NUMBER ":" NUMBER
Held Parser::name() {
  if (token_ == Token::kNumber) {
    // A bare number has an empty base: 1:0 gives "[1]" and "[0]".
    Index i = index();
    return expand("", &i, nullptr);
  }
  std::string base = identifier();
  if (!at_char('<')) return expand(base, nullptr, nullptr);
  advance();
  Index i = index();
  expect_char('>');
  return expand(base, &i, nullptr);
}

// inst_name: IDENTIFIER, optionally with "<" index ["," index] ">"
Held Parser::inst_name() {
  std::string base = identifier();
  if (!at_char('<')) return expand(base, nullptr, nullptr);
  advance();
  Index a = index();
  if (at_char(',')) {
    advance();
    Index b = index();
    expect_char('>');
    return expand(base, &a, &b);
  }
  expect_char('>');
  return expand(base, &a, nullptr);
}

// Reads one name or more. A range stays a single element, itself a list, so the result has one
// entry per written name and not per string.
Held Parser::names() {
  ListBuilder list;
  list.add(name());
  while (at_char(',')) {
    advance();
    list.add(name());
  }
  return list.take();
}

// Without the ident: header the cells stand bare, and an empty text then gives a null list. The
// library's name must be there but is not kept.
Held Parser::file() {
  bool library = false;
  if (token_ == Token::kIdent) {
    advance();
    identifier();
    expect_char(';');
    library = true;
  }
  ListBuilder cells;
  while (token_ == Token::kName) cells.add(cell());
  // The scanner skips the semicolon after cend by itself, so the parser does not ask for it.
  if (library) expect(Token::kCend);
  if (token_ != Token::kEnd) fail();
  return cells.take();
}

// Name and ext are required first, in this order. The declarations after them may come in any
// order and may repeat, each adding its own entry.
Held Parser::cell() {
  const HslMarkers& m = hsl_markers();
  expect(Token::kName);
  Held cell_name = string(identifier());
  expect_char(';');
  expect(Token::kExt);
  Held ext = names();
  expect_char(';');
  ListBuilder decls;
  for (;;) {
    switch (token_) {
      case Token::kInputs: decls.add(port_decl(m.Dcl_Input)); break;
      case Token::kOutputs: decls.add(port_decl(m.Dcl_Output)); break;
      case Token::kBus: decls.add(port_decl(m.Dcl_Bus)); break;
      case Token::kPowers: decls.add(port_decl(m.Dcl_Power)); break;
      case Token::kClock: decls.add(port_decl(m.Dcl_Clock)); break;
      case Token::kReset: decls.add(port_decl(m.Dcl_Reset)); break;
      case Token::kTypes: decls.add(types_section()); break;
      case Token::kNetSection: decls.add(net_section()); break;
      case Token::kEndKeyword:
        advance();
        return pair(std::move(cell_name), pair(std::move(ext), decls.take()));
      default: fail();
    }
  }
}

// ports: "." name ["=" name] {"," ...} ";"
Held Parser::port_decl(ol::Object* kind) {
  advance();
  ListBuilder ports;
  for (;;) {
    expect_char('.');
    Held port = name();
    Held alias;
    if (at_char('=')) {
      advance();
      alias = name();
    }
    ports.add(pair(std::move(port), std::move(alias)));
    if (!at_char(',')) break;
    advance();
  }
  expect_char(';');
  return pair(marker(kind), ports.take());
}

bool direction_word(Token t) {
  return t == Token::kDirInputs || t == Token::kDirOutputs || t == Token::kDirBus ||
         t == Token::kDirPowers || t == Token::kDirClock || t == Token::kDirReset;
}

// TYPES: type_def {"," type_def} ";" instance_decl ";" {instance_decl ";"} END-TYPES;
Held Parser::types_section() {
  advance();
  ListBuilder types;
  for (;;) {
    Held type = string(identifier());
    Held pins;
    if (at_char('(')) {
      advance();
      // A direction word must close each group of pins, but it is not stored: T(A, B #inputs, Y
      // #outputs) keeps T with the one list A, B, Y.
      ListBuilder all;
      for (;;) {
        all.splice(names());
        if (!direction_word(token_)) fail();
        advance();
        if (!at_char(',')) break;
        advance();
      }
      expect_char(')');
      pins = all.take();
    }
    types.add(pair(std::move(type), std::move(pins)));
    if (!at_char(',')) break;
    advance();
  }
  expect_char(';');
  ListBuilder decls;
  do {
    Held type = string(identifier());
    expect_char(':');
    ListBuilder instances;
    for (;;) {
      Held instance = inst_name();
      Held connections;
      if (at_char('(')) {
        advance();
        connections = names();
        expect_char(')');
      }
      instances.add(pair(std::move(instance), std::move(connections)));
      if (!at_char(',')) break;
      advance();
    }
    expect_char(';');
    decls.add(pair(std::move(type), instances.take()));
  } while (token_ != Token::kEndTypes);
  advance();
  return pair(marker(hsl_markers().Dcl_Types), pair(types.take(), decls.take()));
}

Held Parser::pin() {
  // A leading dot means a pin without an instance: .A gives (none . A), while U1.A gives (U1 . A).
  if (at_char('.')) {
    advance();
    return pair(Held(), name());
  }
  Held instance = inst_name();
  expect_char('.');
  return pair(std::move(instance), name());
}

Held Parser::pins() {
  ListBuilder list;
  list.add(pin());
  while (at_char(',')) {
    advance();
    list.add(pin());
  }
  return list.take();
}

// NET-SECTION; statement ";" {statement ";"} END-SECTION;
Held Parser::net_section() {
  advance();
  ListBuilder statements;
  do {
    Held left;
    if (!at_char('=')) left = names();
    expect_char('=');
    bool bracketed = false;
    Held first;
    Held second;
    // The opening parenthesis of from( and to( is part of the keyword, so one advance() leads to
    // the first pin in either form.
    if (at_char('(') || token_ == Token::kFrom) {
      advance();
      first = pins();
      expect_char(')');
      bracketed = true;
    } else if (token_ == Token::kTo) {
      advance();
      first = pins();
      expect_char(')');
    } else {
      first = pins();
    }
    // A second list may follow only after "(" or from(. So = from(U1.A) to(U2.B); fills both,
    // while = to(U2.B); fills first alone and leaves second null.
    if (bracketed && (at_char('(') || token_ == Token::kTo)) {
      advance();
      second = pins();
      expect_char(')');
    }
    expect_char(';');
    statements.add(pair(std::move(left), pair(std::move(first), std::move(second))));
  } while (token_ != Token::kEndSection);
  advance();
  return pair(marker(hsl_markers().Dcl_Net), statements.take());
}

}  // namespace

void hsl_init() { hsl_markers(); }

const HslMarkers& hsl_markers() {
  // A function static is built once, even when threads race for the first call. The values follow
  // the field order of HslMarkers.
  static const HslMarkers markers = {ol::marker_make(), ol::marker_make(), ol::marker_make(),
                                     ol::marker_make(), ol::marker_make(), ol::marker_make(),
                                     ol::marker_make(), ol::marker_make(), ol::marker_make()};
  return markers;
}

void hsl_end(ol::Object* result) {
  ol::obj_release(ol::thread_setenv(hsl_markers().Hsl_List, result));
}

ol::Object* hsl_result() { return ol::thread_getenv(hsl_markers().Hsl_List); }

ParseResult parse_hsl(std::string_view text, std::FILE* err) {
  try {
    Parser parser(text);
    Held cells = parser.file();
    // Reached only when the whole text was accepted, so a failed parse leaves an earlier stored
    // result in place.
    hsl_end(cells.get());
    return kParsed;
  } catch (const Failure& f) {
    std::fprintf(err, "line(%d) : %s\n", f.line, f.message);
    return kParseError;
  }
}

}  // namespace velquor::cellxlate
