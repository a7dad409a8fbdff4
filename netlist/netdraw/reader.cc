/*
 * Reads a netlist of nested parenthesised forms into a module cell with its pins, parts, nets and
 * drawing symbol. bnf_nld_pcd loads the text and hands it to a Reader, whose read_file finds the
 * DEF-MODULE form and whose read_module passes each inner form to its own reader. They all share
 * one token stream and depth_, the count of open parentheses, by which a reader knows where its
 * form ends and how to skip a bad one. Pins and parts must be defined before the nets and symbols
 * that name them, because names are looked up as they are read. Problems are reported through
 * message, and a null module means failure.
 */
#include "netlist/netdraw/reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netlist/core/tokenizer.h"
#include "netlist/netdraw/messages.h"
#include "netlist/netdraw/model.h"

namespace velquor::netdraw {
namespace {

using netlist::Tokenizer;

enum class T { kEnd, kOpen, kClose, kWord, kBad };

enum Keyword {
  kNone = 0, kDefModule, kDefPin, kDefComp, kDefNet, kDefSymbol, kDefConnection,
  kDefFunction, kDefDelay, kDefConstraint, kDefLogic, kDefTemp, kDefPos, kSymbolMap, kPitch,
  kOrigin, kBound,
};

// Indexed by Keyword, so both lists must keep the same order, and kBound must stay last because it
// ends the search in get_keyword.
constexpr const char* kKeywords[] = {
    "", "DEF-MODULE", "DEF-PIN", "DEF-COMP", "DEF-NET", "DEF-SYMBOL", "DEF-CONNECTION",
    "DEF-FUNCTION", "DEF-DELAY", "DEF-CONSTRAINT", "DEF-LOGIC", "DEF-TEMP", "DEF-POS",
    "SYMBOL-MAP", "PITCH", "ORIGIN", "BOUND",
};

std::string upper_word(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Ignores case. The search starts at 1, so an empty word does not match the empty entry and gives
// 0 like any unknown word.
int get_keyword(const std::string& word) {
  if (word.size() >= 1024) return 0;
  const std::string u = upper_word(word);
  for (int k = 1; k <= kBound; ++k)
    if (u == kKeywords[k]) return k;
  return 0;
}

// No code is 0, so 0 can stand for an unknown type.
int get_pin_code(const std::string& word) {
  struct Code {
    const char* word;
    int code;
  };
  static constexpr Code kCodes[] = {
      {"INPUT", 16}, {"INPUT-CONNECTED", 17}, {"CONNECTED", 18}, {"GLOBAL", 19},
      {"LOCAL", 20}, {"UNUSED", 21}, {"UNUSED-CONNECTED", 22}, {"UNDEFINED", 23},
      {"DUMMY", 24}, {"OUTPUT", 32}, {"OUTPUT-CONNECTED", 33}, {"BIDIRECT", 34},
      {"BIDIRECT-CONNECTED", 35}, {"TRISTATE", 36}, {"TRISTATE-CONNECTED", 37}, {"INOUT", 38},
  };
  const std::string u = upper_word(word);
  for (const Code& c : kCodes)
    if (u == c.word) return c.code;
  return 0;
}

bool isdigit_val(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  return true;
}

// Why a symbol file may not be read, or null. The file must stay inside the netlist's
// directory and hold Encapsulated PostScript: its bytes are copied into the document.
const char* symbol_file_refusal(const std::string& name, const std::string& path) {
  if (!name.empty() && name[0] == '/') return "an absolute path";
  std::size_t start = 0;
  // Compares whole path components: a/../b is refused, while a..b is an ordinary name.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2)
      return "a path through '..'";
    start = end + 1;
  }
  std::string text;
  if (!netlist::read_regular_file(path, text)) return "not a regular file";
  // Both marks must be on the first line, as in %!PS-Adobe-3.0 EPSF-3.0. Either line ending closes
  // it; without one the whole text is taken.
  const std::size_t eol = text.find_first_of("\r\n");
  const std::string first = text.substr(0, eol);
  if (first.compare(0, 10, "%!PS-Adobe") != 0 || first.find("EPSF") == std::string::npos)
    return "not Encapsulated PostScript";
  return nullptr;
}

class Reader {
 public:
  // tok_ is given line_, so line_ has to be declared before it. The caller keeps the text alive,
  // as only a view is passed in.
  Reader(State& st, const std::string& path, std::string_view text)
      : st_(st), path_(path), tok_(text, line_, netlist::kNetdrawDialect) {}

  ModCell* read_file();

 private:
  T next() {
    if (pending_) {
      pending_ = false;
      return pending_kind_;
    }
    switch (tok_.next()) {
      case netlist::kTokEnd: return T::kEnd;
      case netlist::kTokParen: return tok_.text()[0] == '(' ? T::kOpen : T::kClose;
      case netlist::kTokWord: return T::kWord;
      default: return T::kBad;
    }
  }
  // Holds one token, and only its kind: the word itself is still in tok_.text(), as the tokenizer
  // has not moved. A second push before next would overwrite the first.
  void push_back(T t) {
    pending_ = true;
    pending_kind_ = t;
  }
  // True when t ends the list of a form: the end of the file (left to be read again) or the
  // form's closing parenthesis.
  bool list_end(T t) {
    if (t == T::kEnd) {
      push_back(t);
      return true;
    }
    if (t == T::kClose) {
      --depth_;
      return true;
    }
    return false;
  }
  // A name; a token that cannot start one gives an empty name and is dropped.
  std::string read_name() {
    const T t = next();
    return t == T::kWord ? tok_.text() : std::string();
  }
  // Reads until the depth falls one below its value on entry; the end of the file stays.
  void skip_form() {
    // To be called with the form's own opening parenthesis already counted. From depth 3, a nested
    // form goes to 4 and back to 3, and the next closing parenthesis gives 2 and ends the skip.
    const int entry = depth_;
    for (;;) {
      const T t = next();
      if (t == T::kEnd) {
        push_back(t);
        return;
      }
      if (t == T::kOpen) ++depth_;
      if (t == T::kClose && --depth_ < entry) return;
    }
  }
  // The rest of the line, parentheses not counted.
  void skip_statement() {
    pending_ = false;
    while (!tok_.at_end())
      if (tok_.take() == '\n') return;
  }
  const char* file() const { return path_.c_str(); }

  ModCell* read_module();
  bool read_def_pin(ModCell* m);
  bool read_def_comp(ModCell* m);
  bool read_def_net(ModCell* m);
  bool read_def_symbol(ModCell* m);
  bool read_symbol_map(ModCell* m);

  State& st_;
  std::string path_;
  int line_ = 1;
  Tokenizer tok_;
  bool pending_ = false;
  T pending_kind_ = T::kEnd;
  int depth_ = 0;
};

// A form other than DEF-MODULE is entered, not skipped, so a module may sit inside a wrapper: the
// wrapper makes depth_ 1, the module 2, and both closings bring it back to 0. Any other final
// depth gives message 79. If there are several modules the last is returned, and one read
// successfully is still returned when the text after it is bad.
ModCell* Reader::read_file() {
  bool error = false;
  ModCell* result = nullptr;
  for (;;) {
    const T t = next();
    if (t == T::kEnd) break;
    if (t == T::kClose) {
      --depth_;
      break;
    }
    if (t == T::kOpen) {
      ++depth_;
      if (get_keyword(read_name()) == kDefModule) {
        result = read_module();
        if (!result) {
          skip_form();
          error = true;
          break;
        }
      }
      continue;
    }
    message(st_, 49, file(), line_);
    error = true;
    break;
  }
  if (depth_ != 0 || error) {
    const std::string ext = path_.size() >= 3 ? path_.substr(path_.size() - 3) : path_;
    message(st_, 79, ext.c_str(), file());
  }
  return result;
}

// Carries on after a bad pin, part or net form, so that one run reports as many problems as it
// can, and returns null only at the end. A bad DEF-SYMBOL or SYMBOL-MAP does not fail the module;
// their results are ignored, and they skip their own remains.
ModCell* Reader::read_module() {
  const std::string name = read_name();
  if (name.empty()) {
    message(st_, 50, file(), line_);
    return nullptr;
  }
  if (search_class(st_, name)) {
    message(st_, 57, file(), line_, name.c_str());
    return nullptr;
  }
  ModCell* m = make_mod_cell(st_, nullptr, name, "_ROOT_", 1);
  const int entry = depth_ - 1;
  bool error = false;
  while (depth_ > entry) {
    const T t = next();
    if (list_end(t)) break;
    if (t != T::kOpen) continue;
    // The depth inside the form. With form 3, a reader that stopped midway leaves depth_ at 3 and
    // the rest is skipped; one that took the closing parenthesis leaves 2, and skipping again
    // would swallow the forms that follow.
    const int form = ++depth_;
    // A failed form is passed over to its closing parenthesis, unless it already read it.
    auto failed = [&] {
      if (depth_ >= form) skip_form();
      error = true;
    };
    switch (get_keyword(read_name())) {
      case kDefPin:
        if (!read_def_pin(m)) failed();
        break;
      case kDefComp:
        if (!read_def_comp(m)) failed();
        break;
      case kDefNet:
        if (!read_def_net(m)) failed();
        break;
      case kDefSymbol: read_def_symbol(m); break;
      case kSymbolMap: read_symbol_map(m); break;
      default: skip_form(); break;
    }
  }
  return error ? nullptr : m;
}

bool Reader::read_def_pin(ModCell* m) {
  const std::string name = read_name();
  if (name.empty()) {
    message(st_, 51, file(), line_);
    return false;
  }
  if (search_pin_cell(m, name)) {
    message(st_, 61, file(), line_, name.c_str());
    return false;
  }
  const int entry = depth_;
  // Stays -1 while no type has been read, which is reported differently from a type word that is
  // unknown.
  int code = -1;
  while (depth_ >= entry) {
    const T t = next();
    if (list_end(t)) break;
    if (t == T::kOpen) {
      message(st_, 48, file(), line_);
      skip_statement();
      break;
    }
    if (t != T::kWord) continue;
    const std::string word = tok_.text();
    if (word == "type") {
      const std::string type = read_name();
      code = get_pin_code(type);
      if (code == 0) {
        message(st_, 56, file(), line_, type.c_str());
        skip_statement();
        return false;
      }
    } else if (word == "load") {
      // The load values are not kept; this reads through to the closing parenthesis of the pin
      // form.
      skip_form();
      break;
    }
  }
  if (code < 0) {
    message(st_, 73, file(), name.c_str());
    return false;
  }
  make_pin_list(st_, m, name, code);
  return true;
}

// One class name followed by its instances: nand2 U1 U2 makes two parts of class nand2. At least
// one instance is required, and a name may be used once per module, since nets find their parts by
// it.
bool Reader::read_def_comp(ModCell* m) {
  const std::string cls = read_name();
  if (cls.empty()) {
    message(st_, 52, file(), line_);
    return false;
  }
  bool any = false;
  for (;;) {
    const T t = next();
    if (list_end(t)) break;
    if (t == T::kOpen || t == T::kBad) {
      message(st_, t == T::kOpen ? 48 : 53, file(), line_);
      skip_statement();
      if (!any) message(st_, 59, file(), line_, "(none)");
      return false;
    }
    const std::string inst = tok_.text();
    if (search_instance(m, inst)) {
      message(st_, 58, file(), line_, inst.c_str());
      skip_statement();
      return false;
    }
    insert_instance(m, make_mod_cell(st_, m, cls, inst, 0));
    any = true;
  }
  if (!any) {
    message(st_, 59, file(), line_, "(none)");
    return false;
  }
  return true;
}

// Splits each word at its first dot: U1.A is pin A of part U1, and CLK is a pin of the module
// itself. Unknown names are reported and reading goes on, but the net joins the module only if
// every word was good.
bool Reader::read_def_net(ModCell* m) {
  NetCell* net = st_.design.make<NetCell>();
  bool failed = false;
  for (;;) {
    const T t = next();
    if (list_end(t)) break;
    if (t == T::kOpen) {
      message(st_, 48, file(), line_);
      skip_statement();
      return false;
    }
    if (t != T::kWord) continue;
    const std::string word = tok_.text();
    const std::size_t dot = word.find('.');
    const std::string inst_name = dot == std::string::npos ? "" : word.substr(0, dot);
    const std::string pin_name = dot == std::string::npos ? word : word.substr(dot + 1);
    DotCell* d = nullptr;
    if (!inst_name.empty()) {
      ModCell* inst = search_instance(m, inst_name);
      if (!inst) {
        message(st_, 59, file(), line_, inst_name.c_str());
        failed = true;
        continue;
      }
      // A part's pin is created when a net first names it, so finding it already there means it is
      // connected twice, in this net or an earlier one. The empty pin name, from a word like U1.
      // with nothing after the dot, is compared directly.
      if (search_pin_list(inst, pin_name) || (pin_name.empty() && [&] {
            for (PinCell* p = inst->conn_pins; p; p = p->next)
              if (p->name.empty()) return true;
            return false;
          }())) {
        message(st_, 62, file(), line_, inst_name.c_str(), pin_name.c_str());
        failed = true;
        continue;
      }
      PinCell* p = make_pin_cell(st_.design, inst, pin_name, 0);
      p->next = inst->conn_pins;
      inst->conn_pins = p;
      d = make_pin_dot(st_.design, p, 1);
    } else {
      PinCell* p = search_pin_cell(m, pin_name);
      if (!p) {
        message(st_, 60, file(), line_, pin_name.c_str());
        failed = true;
        continue;
      }
      d = make_pin_dot(st_.design, p, 2);
    }
    d->net = net;
    d->next = net->dots;
    net->dots = d;
  }
  if (failed) return false;
  net->next = m->nets;
  m->nets = net;
  return true;
}

bool Reader::read_def_symbol(ModCell* m) {
  T t = next();
  if (t != T::kWord) {
    // Put back so that skip_form counts it: a closing parenthesis here already ends this form.
    push_back(t);
    message(st_, 54, file(), line_);
    skip_form();
    return false;
  }
  const std::string word = tok_.text();
  const int kind = get_symbol_num(upper_word(word));
  if (kind < 0) {
    message(st_, 55, file(), line_, word.c_str());
    skip_form();
    return false;
  }
  struct Entry {
    std::string name;
    int number;
  };
  std::vector<Entry> order;
  bool failed = false;
  for (;;) {
    t = next();
    if (list_end(t)) break;
    if (t != T::kWord) {
      message(st_, 78, file(), line_);
      skip_form();
      return false;
    }
    const std::string name = tok_.text();
    if (!search_pin_cell(m, name)) {
      message(st_, 63, file(), line_, name.c_str());
      failed = true;
      continue;
    }
    order.push_back({name, static_cast<int>(order.size()) + 1});
  }
  auto listed = [&](const std::string& name) {
    for (const Entry& e : order)
      if (e.name == name) return true;
    return false;
  };
  for (PinCell* list : {m->in_pins, m->out_pins})
    for (PinCell* p = list; p; p = p->next)
      if (!listed(p->name)) {
        message(st_, 74, file(), p->name.c_str());
        failed = true;
      }
  if (failed) return false;
  m->symbol = kind;
  // The leading input pins give the input order, the rest the output order.
  std::size_t cut = 0;
  // For A B Y with inputs A and B, cut is 2 and the numbers are A 1, B 2 and, counting afresh from
  // cut, Y 2 - 2 + 1 = 1. For A Y B, cut is 1, B is not found among the inputs, and the symbol is
  // refused.
  while (cut < order.size()) {
    PinCell* p = search_pin_cell(m, order[cut].name);
    if (!p || !is_input_type(p->type)) break;
    ++cut;
  }
  bool ok = true;
  auto number_in = [&](const std::string& name, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (order[i].name == name) return static_cast<int>(from ? i - from + 1 : order[i].number);
    return 0;
  };
  for (PinCell* p = m->in_pins; p; p = p->next)
    if (!number_in(p->name, 0, cut)) {
      message(st_, 75, file(), p->name.c_str());
      ok = false;
    }
  for (PinCell* p = m->out_pins; p; p = p->next)
    if (!number_in(p->name, cut, order.size())) {
      message(st_, 75, file(), p->name.c_str());
      ok = false;
    }
  if (!ok) {
    m->symbol = 0;
    return false;
  }
  // Numbers are given only after every pin has passed, so a refused symbol leaves the old pin
  // order alone. The sort has to follow the numbering.
  for (PinCell* p = m->in_pins; p; p = p->next) p->order = number_in(p->name, 0, cut);
  for (PinCell* p = m->out_pins; p; p = p->next) p->order = number_in(p->name, cut, order.size());
  m->in_pins = sort_pin_cell(m->in_pins, 0);
  m->out_pins = sort_pin_cell(m->out_pins, 0);
  st_.part_form[kind] = st_.design.make<SymCell>();
  return true;
}

bool Reader::read_symbol_map(ModCell* m) {
  T t = next();
  if (t != T::kWord) {
    push_back(t);
    message(st_, 65, file(), line_);
    skip_form();
    return false;
  }
  const std::string name = tok_.text();
  std::string path = name;
  // A relative name is taken from the netlist's own directory: lib/a.nld with x.eps gives
  // lib/x.eps.
  if (name.empty() || name[0] != '/') {
    const std::size_t slash = path_.rfind('/');
    path = (slash == std::string::npos ? "" : path_.substr(0, slash + 1)) + name;
  }
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    std::fclose(f);
  } else {
    message(st_, 64, file(), line_, name.c_str());
    skip_form();
    return false;
  }
  if (const char* why = symbol_file_refusal(name, path)) {
    message(st_, 69, file(), line_, name.c_str(), why);
    skip_form();
    return false;
  }
  // The cases below read their values and leave the closing parenthesis to this loop. With entry
  // 3, a PITCH form goes to 4 and back to 3, and the parenthesis that closes the map gives 2 and
  // ends the loop.
  const int entry = depth_;
  bool failed = false, has_pitch = false, has_origin = false, has_bound = false;
  int height = 0;
  double ox = 0, oy = 0, bx = 0, by = 0;
  while (depth_ >= entry) {
    t = next();
    if (t == T::kEnd) {
      push_back(t);
      break;
    }
    if (t == T::kClose) {
      --depth_;
      continue;
    }
    if (t != T::kOpen) continue;
    ++depth_;
    switch (get_keyword(read_name())) {
      case kPitch: {
        const std::string a = read_name();
        const std::string b = read_name();
        if (!isdigit_val(a) || !isdigit_val(b)) {
          message(st_, 66, file(), line_);
          failed = true;
        } else {
          // Only the second PITCH value is used; the width is fixed at 10 columns below.
          height = std::atoi(b.c_str());
          has_pitch = true;
        }
        break;
      }
      case kDefPos: {
        const std::string pin = read_name();
        PinCell* p = search_pin_cell(m, pin);
        if (!p) {
          message(st_, 60, file(), line_, pin.c_str());
          failed = true;
          break;
        }
        const std::string x = read_name();
        const std::string y = read_name();
        if (!isdigit_val(x) || !isdigit_val(y)) {
          message(st_, 74, file(), pin.c_str());
          failed = true;
          break;
        }
        p->locate->pin_x = std::atoi(x.c_str());
        // Rows are stored two higher than written: y 0 becomes row 2. The checks below take this
        // off again.
        p->locate->row = std::atoi(y.c_str()) + 2;
        break;
      }
      case kOrigin:
      case kBound: {
        // Must be settled before the next read_name, which replaces the keyword in tok_.
        const bool origin = get_keyword(tok_.text()) == kOrigin;
        const std::string x = read_name();
        const std::string y = read_name();
        if (!isdigit_val(x) || !isdigit_val(y)) {
          message(st_, origin ? 67 : 68, file(), line_);
          skip_form();
          failed = true;
          break;
        }
        (origin ? ox : bx) = std::atof(x.c_str());
        (origin ? oy : by) = std::atof(y.c_str());
        (origin ? has_origin : has_bound) = true;
        break;
      }
      default: skip_form(); break;
    }
  }
  int max_row = -1;
  for (PinCell* list : {m->in_pins, m->out_pins})
    for (PinCell* p = list; p; p = p->next)
      if (p->locate->row - 1 > max_row) max_row = p->locate->row - 1;
  // Missing parts get defaults with a message instead of failing. If the lowest pin is at y 6, its
  // row is 8, max_row is 7, and the symbol becomes 7 high with a bound of 10 by 7 from origin 0.
  if (!has_pitch) {
    message(st_, 70, file());
    height = max_row;
  }
  if (!has_origin) {
    message(st_, 71, file());
    ox = oy = 0.0;
  }
  if (!has_bound) {
    message(st_, 72, file());
    bx = 10.0;
    by = max_row;
  }
  for (PinCell* list : {m->in_pins, m->out_pins})
    for (PinCell* p = list; p; p = p->next) {
      // y may equal the height but not pass it: with height 8, y 8 is row 10 and is accepted, y 9
      // is refused.
      if (p->locate->row < 0) {
        message(st_, 74, file(), p->name.c_str());
        failed = true;
      } else if (p->locate->row - 2 > height) {
        message(st_, 76, file(), p->name.c_str());
        failed = true;
      }
    }
  // The symbol is scaled by its bound over its size: both must be there.
  if (!failed && (bx == ox || by == oy || height <= 0)) {
    message(st_, 77, file());
    failed = true;
  }
  if (failed) return false;
  SymCell* sym = st_.design.make<SymCell>();
  sym->path = path;
  sym->rows = height;
  sym->columns = 10;
  sym->origin_x = ox;
  sym->origin_y = oy;
  sym->bound_x = bx;
  sym->bound_y = by;
  // Looks past the built-in kinds for a slot with the same file. Modules that map one file share
  // its slot, where the first cell stays, while each keeps its own origin and bound in m->sym.
  std::size_t slot = kBuiltinKinds;
  while (slot < st_.part_form.size() && st_.part_form[slot] &&
         st_.part_form[slot]->path != path)
    ++slot;
  if (slot == st_.part_form.size()) st_.part_form.push_back(sym);
  sym->slot = static_cast<int32_t>(slot);
  m->sym = sym;
  return true;
}

}  // namespace

// The .nld ending only chooses the progress message; the text is parsed the same way. Returns null
// if the file cannot be read or yields no module.
ModCell* bnf_nld_pcd(State& st, const std::string& path) {
  const bool nld = path.size() >= 4 && path.compare(path.size() - 4, 4, ".nld") == 0;
  std::string text;
  const netlist::FileProblem problem = netlist::read_source_file(path, text);
  const std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  if (problem != netlist::FileProblem::kNone) {
    message(st, 112, ext.c_str(), path.c_str());
    return nullptr;
  }
  message(st, nld ? 4 : 3, path.c_str());
  Reader reader(st, path, text);
  return reader.read_file();
}

}  // namespace velquor::netdraw
