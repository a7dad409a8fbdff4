/*
 * Reads an EDIF text by recursive descent and hands each library to a writer when its closing
 * parenthesis is reached. The Scanner makes the tokens and decides by itself, from what it has
 * just read, whether a name, a string or ordinary text comes next. The Parser looks one token
 * ahead, gathers ports, instances and nets in list_.current and moves finished cells into the
 * list. A syntax error is thrown and becomes a result in read_edif, while a refused name ends the
 * read through return values. Files of libraries closed before such a stop remain.
 */
#include "netlist/utils/netimport/edif_reader.h"

#include <cctype>
#include <initializer_list>
#include <string>

namespace velquor::netimport {
namespace {

// The order matters at the end: view() accepts a view type by comparing with kMasklayout and
// kStranger, so the ten values from one to the other must stay together.
enum class Tok {
  kEnd, kLB, kRB, kDQS, kDQE, kIdentifier, kInteger, kString,
  // keywords
  kEdif, kEdifVersion, kEdifLevel, kKeywordMap, kKeywordLevel, kStatus, kWritten, kTimeStamp,
  kAuthor, kProgram, kVersion, kDataOrigin, kExternal, kLibrary, kLibraryRef, kTechnology,
  kNumberDefinition, kCell, kCellType, kCellRef, kView, kViewType, kViewRef, kInterface, kPort,
  kDirection, kContents, kInstance, kInstanceRef, kNet, kJoined, kPortRef, kDesign, kRename,
  kName,
  // value words
  kTie, kRipper, kGeneric, kInput, kOutput, kInout, kMasklayout, kPcblayout, kNetlist,
  kSchematic, kSymbolic, kBehavior, kLogicmodel, kDocument, kGraphic, kStranger,
};

// name_follows lets a name be spelled like a keyword: after "cell" the word "port" is read as an
// identifier.
struct Word {
  std::string_view spelling;
  Tok tok;
  bool name_follows;  // the scanner reads a name next
};

// Keywords, accepted as written and with the first letter in upper case; value words as
// written only.
constexpr Word kKeywords[] = {
    {"edif", Tok::kEdif, true}, {"edifVersion", Tok::kEdifVersion, false},
    {"edifLevel", Tok::kEdifLevel, false}, {"keywordMap", Tok::kKeywordMap, false},
    {"keywordLevel", Tok::kKeywordLevel, false}, {"status", Tok::kStatus, false},
    {"written", Tok::kWritten, false}, {"timeStamp", Tok::kTimeStamp, false},
    {"author", Tok::kAuthor, false}, {"program", Tok::kProgram, false},
    {"version", Tok::kVersion, false}, {"dataOrigin", Tok::kDataOrigin, false},
    {"external", Tok::kExternal, true}, {"library", Tok::kLibrary, true},
    {"libraryRef", Tok::kLibraryRef, true}, {"technology", Tok::kTechnology, false},
    {"numberDefinition", Tok::kNumberDefinition, false}, {"cell", Tok::kCell, true},
    {"cellType", Tok::kCellType, false}, {"cellRef", Tok::kCellRef, true},
    {"view", Tok::kView, true}, {"viewType", Tok::kViewType, false},
    {"viewRef", Tok::kViewRef, true}, {"interface", Tok::kInterface, false},
    {"port", Tok::kPort, true}, {"direction", Tok::kDirection, false},
    {"contents", Tok::kContents, false}, {"instance", Tok::kInstance, true},
    {"instanceRef", Tok::kInstanceRef, true}, {"net", Tok::kNet, true},
    {"joined", Tok::kJoined, false}, {"portRef", Tok::kPortRef, true},
    {"design", Tok::kDesign, true}, {"rename", Tok::kRename, true}, {"name", Tok::kName, true},
};

constexpr Word kValueWords[] = {
    {"TIE", Tok::kTie, false}, {"RIPPER", Tok::kRipper, false},
    {"GENERIC", Tok::kGeneric, false}, {"INPUT", Tok::kInput, false},
    {"OUTPUT", Tok::kOutput, false}, {"INOUT", Tok::kInout, false},
    {"MASKLAYOUT", Tok::kMasklayout, false}, {"PCBLAYOUT", Tok::kPcblayout, false},
    {"NETLIST", Tok::kNetlist, false}, {"SCHEMATIC", Tok::kSchematic, false},
    {"SYMBOLIC", Tok::kSymbolic, false}, {"BEHAVIOR", Tok::kBehavior, false},
    {"LOGICMODEL", Tok::kLogicmodel, false}, {"DOCUMENT", Tok::kDocument, false},
    {"GRAPHIC", Tok::kGraphic, false}, {"STRANGER", Tok::kStranger, false},
};

// The token's name in syntax error messages.
std::string token_name(Tok t) {
  switch (t) {
    case Tok::kEnd: return "$end";
    case Tok::kLB: return "LB";
    case Tok::kRB: return "RB";
    case Tok::kDQS: return "DQS";
    case Tok::kDQE: return "DQE";
    case Tok::kIdentifier: return "IDENTIFIER";
    case Tok::kInteger: return "INTEGERTOKEN";
    case Tok::kString: return "STRING";
    default: break;
  }
  // Keywords appear in upper case in messages, so edifVersion is reported as EDIFVERSION.
  for (const Word& w : kKeywords) {
    if (w.tok != t) continue;
    std::string upper;
    for (char c : w.spelling) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }
  for (const Word& w : kValueWords)
    if (w.tok == t) return std::string(w.spelling);
  return "?";
}

// Holds a view of the text, which must outlive the scanner. The state tells which rules read the
// next token; it is changed only by the scanner itself, so the parser's token of lookahead cannot
// be read under the wrong rules.
class Scanner {
 public:
  Scanner(std::string_view text, std::FILE* err) : text_(text), err_(err) {}

  Tok next();
  // Set by identifiers and strings only, and overwritten by the next one; other tokens leave the
  // old text in place.
  const std::string& text() const { return text_of_token_; }
  int line() const { return line_; }

 private:
  enum class State { kNormal, kName, kString };
  void unknown(char c) { std::fprintf(err_, "unknown[%c]\n", c); }
  Tok normal();
  Tok name();
  Tok string();

  std::string_view text_;
  std::FILE* err_;
  std::size_t pos_ = 0;
  int line_ = 1;
  State state_ = State::kNormal;
  std::string text_of_token_;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Tok Scanner::next() {
  switch (state_) {
    case State::kName: return name();
    case State::kString: return string();
    default: return normal();
  }
}

// A character that starts no token is reported and skipped, so it does not end the parse by
// itself.
Tok Scanner::normal() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (blank(c)) {
      if (c == '\n') ++line_;
      ++pos_;
      continue;
    }
    if (c == '(') return ++pos_, Tok::kLB;
    if (c == ')') return ++pos_, Tok::kRB;
    if (c == '"') {
      ++pos_;
      state_ = State::kString;
      return Tok::kDQS;
    }
    // The value is dropped, because the grammar only counts integers. The run ends at the first
    // character that is not a digit.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      return Tok::kInteger;
    }
    // The longest keyword spelled here.
    std::string_view rest = text_.substr(pos_);
    // Taking the longest match keeps "cellRef" from being read as "cell" with the name "Ref". No
    // word boundary is asked for behind the match.
    const Word* best = nullptr;
    std::size_t best_length = 0;
    for (const Word& w : kKeywords) {
      std::size_t n = w.spelling.size();
      // Equal lengths do not replace an earlier match. The size test also makes the access to
      // rest[0] below valid.
      if (rest.size() < n || n <= best_length) continue;
      bool as_written = rest.substr(0, n) == w.spelling;
      // Only the first letter may change case: "CellRef" matches, "CELLREF" does not.
      bool capital = rest[0] == std::toupper(static_cast<unsigned char>(w.spelling[0])) &&
                     rest.substr(1, n - 1) == w.spelling.substr(1);
      if (as_written || capital) best = &w, best_length = n;
    }
    for (const Word& w : kValueWords) {
      std::size_t n = w.spelling.size();
      if (rest.size() >= n && n > best_length && rest.substr(0, n) == w.spelling)
        best = &w, best_length = n;
    }
    if (best) {
      pos_ += best_length;
      if (best->name_follows) state_ = State::kName;
      return best->tok;
    }
    unknown(c);
    ++pos_;
  }
  return Tok::kEnd;
}

// Reads what follows a keyword that takes a name. In (cell (rename A "x") the parenthesis after
// "cell" returns to the normal state, "rename" is then found as a keyword and asks for a name
// again, and A becomes the identifier.
Tok Scanner::name() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (blank(c)) {
      if (c == '\n') ++line_;
      ++pos_;
      continue;
    }
    // The name state lasts for one token, whichever it turns out to be.
    state_ = State::kNormal;
    if (c == '(') return ++pos_, Tok::kLB;
    if (c == ')') return ++pos_, Tok::kRB;
    if (c == '"') {  // no rule takes it
      unknown(c);
      ++pos_;
      // The quote is dropped without entering the string state, so the text behind it is read as
      // ordinary words.
      return normal();
    }
    // Everything up to a blank, a parenthesis or a quote belongs to the name, digits and
    // punctuation included. It holds at least one character, so an identifier is not empty.
    std::size_t start = pos_;
    while (pos_ < text_.size() && !blank(text_[pos_]) && text_[pos_] != '(' &&
           text_[pos_] != ')' && text_[pos_] != '"')
      ++pos_;
    text_of_token_.assign(text_.substr(start, pos_ - start));
    return Tok::kIdentifier;
  }
  return Tok::kEnd;
}

// Reads the inside of a string, where blanks count as text. An empty string gives kDQE at once,
// with no kString before it.
Tok Scanner::string() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      state_ = State::kNormal;
      return Tok::kDQE;
    }
    // A parenthesis ends the string and comes out as its own token, so "a(b" gives kDQS, kString,
    // kLB and the parser stops where it expects DQE.
    if (c == '(' || c == ')') {
      ++pos_;
      state_ = State::kNormal;
      return c == '(' ? Tok::kLB : Tok::kRB;
    }
    if (c == '\n' || c == '\r') {  // no rule takes a line end inside a string
      if (c == '\n') ++line_;
      std::fprintf(err_, "unknown[%s]\n", c == '\n' ? "\\n" : "\\r");
      ++pos_;
      // Text behind the line end comes as another kString, and the parser takes at most one per
      // string.
      continue;
    }
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '(' &&
           text_[pos_] != ')' && text_[pos_] != '\n' && text_[pos_] != '\r')
      ++pos_;
    text_of_token_.assign(text_.substr(start, pos_ - start));
    return Tok::kString;
  }
  return Tok::kEnd;
}

// Ends the parse: thrown and caught inside this file only.
struct SyntaxError {
  std::string message;
  int line;
};

// tok_ is the next token not yet consumed. The methods for a form are called after open() has
// taken its "(" and keyword, and they consume everything up to and including its closing
// parenthesis; name_def and name_ref take their own parentheses.
class Parser {
 public:
  // Loads the first token, since each rule begins by looking at tok_.
  Parser(std::string_view text, Output& out) : scanner_(text, out.err), out_(out) { advance(); }

  ReadResult edif();

 private:
  void advance() { tok_ = scanner_.next(); }
  [[noreturn]] void fail(std::initializer_list<Tok> expected);
  void expect(Tok t) {
    if (tok_ != t) fail({t});
    advance();
  }
  std::string identifier() {
    if (tok_ != Tok::kIdentifier) fail({Tok::kIdentifier});
    // Copied before advance(), as the next token may overwrite the scanner's text.
    std::string s = scanner_.text();
    advance();
    return s;
  }
  void integers(int n) {
    for (int i = 0; i < n; ++i) expect(Tok::kInteger);
  }
  // "(" keyword: the keyword, one of `choices`.
  Tok open(std::initializer_list<Tok> choices) {
    expect(Tok::kLB);
    for (Tok t : choices)
      if (tok_ == t) {
        advance();
        return t;
      }
    fail(choices);
  }
  void string();
  std::string name_def();
  std::string name_ref();
  void status();
  void written();
  bool library(bool external);
  void cell();
  void view();
  void port();
  void contents();
  void instance();
  std::string view_ref();
  std::string cell_ref();
  void net();
  std::string port_ref(int depth);

  Scanner scanner_;
  Output& out_;
  Tok tok_ = Tok::kEnd;
  CellList list_;
};

void Parser::fail(std::initializer_list<Tok> expected) {
  std::string m = "parse error";
  // Up to four choices are spelled out, as in "parse error, expecting `LB' or `RB'"; the ten view
  // types give just "parse error".
  if (expected.size() < 5) {
    const char* joint = ", expecting `";
    for (Tok t : expected) {
      m += joint + token_name(t) + "'";
      joint = " or `";
    }
  }
  // The scanner stands right behind the token that did not fit, so this is the line of that token.
  throw SyntaxError{m, scanner_.line()};
}

void Parser::string() {
  expect(Tok::kDQS);
  if (tok_ == Tok::kString) advance();
  expect(Tok::kDQE);
}

std::string Parser::name_def() {
  if (tok_ == Tok::kIdentifier) return identifier();
  // For (rename A "a<0>") the result is A; the string is checked for its form and dropped.
  Tok t = open({Tok::kName, Tok::kRename});
  std::string s = identifier();
  if (t == Tok::kRename) string();  // the object is known by its identifier
  expect(Tok::kRB);
  return s;
}

// A reference may be written plain or as (name A), but unlike a definition it cannot rename.
std::string Parser::name_ref() {
  if (tok_ == Tok::kIdentifier) return identifier();
  open({Tok::kName});
  std::string s = identifier();
  expect(Tok::kRB);
  return s;
}

// The header forms must come in this fixed order, while the forms in the loop may come in any
// order and number.
ReadResult Parser::edif() {
  list_.initData();
  open({Tok::kEdif});
  name_def();
  open({Tok::kEdifVersion});
  integers(3);
  expect(Tok::kRB);
  open({Tok::kEdifLevel});
  integers(1);
  expect(Tok::kRB);
  open({Tok::kKeywordMap});
  open({Tok::kKeywordLevel});
  integers(1);
  expect(Tok::kRB);
  expect(Tok::kRB);
  while (tok_ != Tok::kRB) {
    // This also catches a text that ends before the closing parenthesis of edif.
    if (tok_ != Tok::kLB) fail({Tok::kLB, Tok::kRB});
    switch (open({Tok::kStatus, Tok::kExternal, Tok::kLibrary, Tok::kDesign})) {
      case Tok::kStatus:
        status();
        std::fputs("### status parsed.\n", out_.err);
        break;
      case Tok::kExternal:
        // The list is not cleared on this path, but the read ends here and the parser goes with
        // it.
        if (!library(true)) return ReadResult::kNameRefused;
        std::fputs("### external parsed.\n", out_.err);
        break;
      case Tok::kLibrary:
        if (!library(false)) return ReadResult::kNameRefused;
        std::fputs("### library parsed.\n", out_.err);
        break;
      // What is left is design; its name and the cell it refers to are checked for form and not
      // kept.
      default:
        name_def();
        open({Tok::kCellRef});
        cell_ref();
        expect(Tok::kRB);
        std::fputs("### design parsed.\n", out_.err);
        break;
    }
  }
  // Takes the parenthesis that closes edif, after which only blanks and skipped characters may
  // follow.
  advance();
  if (tok_ != Tok::kEnd) fail({Tok::kEnd});
  return ReadResult::kParsed;
}

void Parser::status() {
  while (tok_ == Tok::kLB) {
    open({Tok::kWritten});
    written();
  }
  expect(Tok::kRB);
}

void Parser::written() {
  open({Tok::kTimeStamp});
  integers(6);
  expect(Tok::kRB);
  while (tok_ == Tok::kLB) {
    Tok t = open({Tok::kAuthor, Tok::kProgram, Tok::kDataOrigin});
    string();
    // A version may follow a program or a data origin but not an author.
    if (t != Tok::kAuthor && tok_ == Tok::kLB) {
      open({Tok::kVersion});
      string();
      expect(Tok::kRB);
    }
    expect(Tok::kRB);
  }
  expect(Tok::kRB);
}

bool Parser::library(bool external) {
  std::string name = name_def();
  open({Tok::kEdifLevel});
  integers(1);
  expect(Tok::kRB);
  open({Tok::kTechnology});
  open({Tok::kNumberDefinition});
  expect(Tok::kRB);
  expect(Tok::kRB);
  // The list starts empty here because the writer of the previous library cleared it, so it
  // gathers the cells of this library alone.
  while (tok_ == Tok::kLB) {
    open({Tok::kCell});
    cell();
  }
  expect(Tok::kRB);
  // Called after the closing parenthesis has been seen, so a library that breaks off with a syntax
  // error writes nothing.
  return external ? writeExternalCell(name, list_, out_) : writeLibrary(list_, out_);
}

void Parser::cell() {
  std::string name = name_def();
  open({Tok::kCellType});
  if (tok_ != Tok::kTie && tok_ != Tok::kRipper && tok_ != Tok::kGeneric)
    fail({Tok::kTie, Tok::kRipper, Tok::kGeneric});
  advance();
  expect(Tok::kRB);
  while (tok_ == Tok::kLB) {
    open({Tok::kView});
    view();
  }
  expect(Tok::kRB);
  // Until now the ports, instances and nets have gathered in list_.current without a name; addCell
  // names it, moves it into the list and starts a new one. Several views of a cell therefore add
  // to the same record.
  list_.addCell(name);
}

void Parser::view() {
  name_def();
  open({Tok::kViewType});
  // Relies on the order of Tok; the list below serves only the call to fail.
  if (tok_ < Tok::kMasklayout || tok_ > Tok::kStranger) {
    fail({Tok::kMasklayout, Tok::kPcblayout, Tok::kNetlist, Tok::kSchematic, Tok::kSymbolic,
          Tok::kBehavior, Tok::kLogicmodel, Tok::kDocument, Tok::kGraphic, Tok::kStranger});
  }
  advance();
  expect(Tok::kRB);
  open({Tok::kInterface});
  while (tok_ == Tok::kLB) {
    open({Tok::kPort});
    port();
  }
  expect(Tok::kRB);
  while (tok_ == Tok::kLB) {
    open({Tok::kContents});
    contents();
  }
  expect(Tok::kRB);
}

void Parser::port() {
  std::string name = name_def();
  open({Tok::kDirection});
  Direction d;
  switch (tok_) {
    case Tok::kInput: d = Direction::kInput; break;
    case Tok::kOutput: d = Direction::kOutput; break;
    case Tok::kInout: d = Direction::kBidirect; break;
    // fail does not return, so d has a value on every path that leaves the switch.
    default: fail({Tok::kInput, Tok::kOutput, Tok::kInout});
  }
  advance();
  expect(Tok::kRB);
  expect(Tok::kRB);
  list_.current.ports.push_back({name, d});
}

void Parser::contents() {
  // Set even for an empty contents form, so such a cell still gets its NLD file.
  list_.current.complex = true;
  while (tok_ == Tok::kLB) {
    if (open({Tok::kInstance, Tok::kNet}) == Tok::kInstance)
      instance();
    else
      net();
  }
  expect(Tok::kRB);
}

void Parser::instance() {
  std::string name = name_def();
  open({Tok::kViewRef});
  std::string cell = view_ref();
  expect(Tok::kRB);
  // Empty means that the view reference held no cellRef. The instance is reported and left out,
  // and the parse goes on; out_.failed carries the news to the caller.
  if (cell.empty()) {
    std::fprintf(out_.err, "ERROR[netimport]: instance %s refers to no cell.\n", name.c_str());
    out_.failed = true;
    return;
  }
  list_.current.instances.push_back({name, cell});
}

std::string Parser::view_ref() {
  // The view's name is dropped: instances are tied to cells, whichever view was meant.
  name_ref();
  std::string cell;
  if (tok_ == Tok::kLB) {
    open({Tok::kCellRef});
    cell = cell_ref();
  }
  expect(Tok::kRB);
  return cell;
}

std::string Parser::cell_ref() {
  std::string name = name_ref();
  if (tok_ == Tok::kLB) {
    open({Tok::kLibraryRef});
    // The library is not kept either, so only the cell name reaches the output.
    name_ref();
    expect(Tok::kRB);
  }
  expect(Tok::kRB);
  return name;
}

void Parser::net() {
  // The net's name is dropped, as a net is stored as nothing more than its references.
  name_def();
  open({Tok::kJoined});
  list_.refs.clear();
  while (tok_ == Tok::kLB) {
    open({Tok::kPortRef});
    port_ref(1);
  }
  // The first parenthesis closes joined, the second the net.
  expect(Tok::kRB);
  expect(Tok::kRB);
  list_.current.nets.push_back(std::move(list_.refs));
  // A moved-from vector holds an unspecified value, so it is cleared before it is used again.
  list_.refs.clear();
}

std::string Parser::port_ref(int depth) {
  // Each nested portRef is one more call, so the limit bounds the stack whatever the input. The
  // top reference counts as depth 1.
  if (depth > kMaxNesting) throw SyntaxError{"parser stack overflow", scanner_.line()};
  std::string port = name_ref();
  std::string ref = port;
  if (tok_ == Tok::kLB) {
    switch (open({Tok::kPortRef, Tok::kInstanceRef, Tok::kViewRef})) {
      // The inner call adds its own reference first: (portRef A (portRef B)) leaves both "B" and
      // "B.A" in refs.
      case Tok::kPortRef: ref = port_ref(depth + 1) + "." + port; break;
      case Tok::kInstanceRef:
        // (portRef A (instanceRef u1)) gives "u1.A".
        ref = name_ref() + "." + port;
        expect(Tok::kRB);
        break;
      default: {
        std::string cell = view_ref();
        // Without a cellRef in the view reference the port's bare name stands.
        if (!cell.empty()) ref = cell + "." + port;
        break;
      }
    }
  }
  expect(Tok::kRB);
  list_.refs.push_back(ref);
  return ref;
}

}  // namespace

// The parser is built outside the try because its constructor only scans a token, and the scanner
// throws no SyntaxError. A parse that ends normally may still have set out.failed, so a caller has
// to look at both.
ReadResult read_edif(std::string_view text, Output& out) {
  Parser parser(text, out);
  try {
    return parser.edif();
  } catch (const SyntaxError& e) {
    std::fprintf(out.err, "YYError: %s\n### stopped at line %d.\n", e.message.c_str(), e.line);
    return ReadResult::kSyntaxError;
  }
}

}  // namespace velquor::netimport
