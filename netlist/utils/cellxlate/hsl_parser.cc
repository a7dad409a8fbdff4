#include "netlist/utils/cellxlate/hsl_parser.h"

#include <string>

#include "netlist/utils/cellxlate/hsl_scanner.h"

namespace velquor::cellxlate {
namespace {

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

class Parser {
 public:
  Parser(std::string_view text) : scanner_(text) { advance(); }

  void file(std::vector<Cell>& cells);

 private:
  void advance() { token_ = scanner_.next(); }
  bool at_char(char c) const {
    return token_ == Token::kChar && scanner_.text().size() == 1 && scanner_.text()[0] == c;
  }
  [[noreturn]] void fail(const char* message = "parse error") {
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
    std::string s = scanner_.text();
    advance();
    return s;
  }
  long number() {
    if (token_ != Token::kNumber) fail();
    const std::string& digits = scanner_.text();
    std::size_t nonzero = digits.find_first_not_of('0');
    if (nonzero != std::string::npos && digits.size() - nonzero > 9)
      fail("name range too large");
    long n = std::stol(digits);
    advance();
    return n;
  }
  Index index() {
    Index i;
    i.first = i.last = number();
    if (at_char(':')) {
      advance();
      i.last = number();
    }
    return i;
  }

  Name expand(const std::string& base, const Index* a, const Index* b);
  Name name();
  Name inst_name();
  std::vector<Name> names();
  Cell cell();
  Decl port_decl(DeclKind kind);
  Decl types_section();
  Decl net_section();
  std::vector<PinRef> pins();
  PinRef pin();

  HslScanner scanner_;
  Token token_ = Token::kEnd;
};

long span(const Index& i) { return (i.first <= i.last ? i.last - i.first : i.first - i.last) + 1; }

long at(const Index& i, long k) { return i.first <= i.last ? i.first + k : i.first - k; }

Name Parser::expand(const std::string& base, const Index* a, const Index* b) {
  Name n;
  if (!a) {
    n.strings.push_back(base);
    return n;
  }
  std::size_t total = static_cast<std::size_t>(span(*a)) * (b ? span(*b) : 1);
  if (total > kMaxNameStrings) fail("name range too large");
  n.strings.reserve(total);
  for (long i = 0; i < span(*a); ++i) {
    std::string first = base + "[" + std::to_string(at(*a, i)) + "]";
    if (!b) {
      n.strings.push_back(std::move(first));
      continue;
    }
    for (long j = 0; j < span(*b); ++j)
      n.strings.push_back(first + "[" + std::to_string(at(*b, j)) + "]");
  }
  return n;
}

// name: IDENTIFIER | IDENTIFIER "<" index ">" | NUMBER | NUMBER ":" NUMBER
Name Parser::name() {
  if (token_ == Token::kNumber) {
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
Name Parser::inst_name() {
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

std::vector<Name> Parser::names() {
  std::vector<Name> list;
  list.push_back(name());
  while (at_char(',')) {
    advance();
    list.push_back(name());
  }
  return list;
}

void Parser::file(std::vector<Cell>& cells) {
  bool library = false;
  if (token_ == Token::kIdent) {
    advance();
    identifier();
    expect_char(';');
    library = true;
  }
  while (token_ == Token::kName) cells.push_back(cell());
  if (library) expect(Token::kCend);
  if (token_ != Token::kEnd) fail();
}

Cell Parser::cell() {
  Cell c;
  c.line = scanner_.line();
  expect(Token::kName);
  c.name = identifier();
  expect_char(';');
  expect(Token::kExt);
  c.ext = names();
  expect_char(';');
  for (;;) {
    switch (token_) {
      case Token::kInputs: c.decls.push_back(port_decl(DeclKind::kInput)); break;
      case Token::kOutputs: c.decls.push_back(port_decl(DeclKind::kOutput)); break;
      case Token::kBus: c.decls.push_back(port_decl(DeclKind::kBus)); break;
      case Token::kPowers: c.decls.push_back(port_decl(DeclKind::kPower)); break;
      case Token::kClock: c.decls.push_back(port_decl(DeclKind::kClock)); break;
      case Token::kReset: c.decls.push_back(port_decl(DeclKind::kReset)); break;
      case Token::kTypes: c.decls.push_back(types_section()); break;
      case Token::kNetSection: c.decls.push_back(net_section()); break;
      case Token::kEndKeyword: advance(); return c;
      default: fail();
    }
  }
}

// ports: "." name ["=" name] {"," ...} ";"
Decl Parser::port_decl(DeclKind kind) {
  Decl d;
  d.kind = kind;
  advance();
  for (;;) {
    expect_char('.');
    PortItem item;
    item.name = name();
    if (at_char('=')) {
      advance();
      item.has_alias = true;
      item.alias = name();
    }
    d.ports.push_back(std::move(item));
    if (!at_char(',')) break;
    advance();
  }
  expect_char(';');
  return d;
}

bool direction_word(Token t) {
  return t == Token::kDirInputs || t == Token::kDirOutputs || t == Token::kDirBus ||
         t == Token::kDirPowers || t == Token::kDirClock || t == Token::kDirReset;
}

// TYPES: type_def {"," type_def} ";" instance_decl ";" {instance_decl ";"} END-TYPES;
Decl Parser::types_section() {
  Decl d;
  d.kind = DeclKind::kTypes;
  advance();
  for (;;) {
    TypeDef t;
    t.type = identifier();
    if (at_char('(')) {
      advance();
      for (;;) {
        for (Name& n : names()) t.pins.push_back(std::move(n));
        if (!direction_word(token_)) fail();
        advance();
        if (!at_char(',')) break;
        advance();
      }
      expect_char(')');
    }
    d.types.push_back(std::move(t));
    if (!at_char(',')) break;
    advance();
  }
  expect_char(';');
  do {
    InstanceDecl decl;
    decl.type = identifier();
    expect_char(':');
    for (;;) {
      InstanceItem item;
      item.name = inst_name();
      if (at_char('(')) {
        advance();
        item.has_connections = true;
        item.connections = names();
        expect_char(')');
      }
      decl.instances.push_back(std::move(item));
      if (!at_char(',')) break;
      advance();
    }
    expect_char(';');
    d.instance_decls.push_back(std::move(decl));
  } while (token_ != Token::kEndTypes);
  advance();
  return d;
}

PinRef Parser::pin() {
  PinRef p;
  if (at_char('.')) {
    advance();
    p.name = name();
    return p;
  }
  p.of_cell = false;
  p.instance = inst_name();
  expect_char('.');
  p.name = name();
  return p;
}

std::vector<PinRef> Parser::pins() {
  std::vector<PinRef> list;
  list.push_back(pin());
  while (at_char(',')) {
    advance();
    list.push_back(pin());
  }
  return list;
}

// NET-SECTION; statement ";" {statement ";"} END-SECTION;
Decl Parser::net_section() {
  Decl d;
  d.kind = DeclKind::kNet;
  advance();
  do {
    Statement s;
    if (!at_char('=')) s.left = names();
    expect_char('=');
    bool bracketed = false;
    if (at_char('(') || token_ == Token::kFrom) {
      advance();
      s.first = pins();
      expect_char(')');
      bracketed = true;
    } else if (token_ == Token::kTo) {
      advance();
      s.first = pins();
      expect_char(')');
    } else {
      s.first = pins();
    }
    if (bracketed && (at_char('(') || token_ == Token::kTo)) {
      advance();
      s.second = pins();
      expect_char(')');
    }
    expect_char(';');
    d.statements.push_back(std::move(s));
  } while (token_ != Token::kEndSection);
  advance();
  return d;
}

}  // namespace

ParseResult parse_hsl(std::string_view text, std::vector<Cell>& cells, std::FILE* err) {
  try {
    Parser parser(text);
    parser.file(cells);
    return kParsed;
  } catch (const Failure& f) {
    std::fprintf(err, "line(%d) : %s\n", f.line, f.message);
    return kParseError;
  }
}

}  // namespace velquor::cellxlate
