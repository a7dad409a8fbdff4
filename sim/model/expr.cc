/*
 * Reads expressions in prefix form from a token list, checks and evaluates them, and prints trees
 * and results. Parser turns tokens into a tree of EXPR_NODE, and finish_form gives each form its
 * result kind and width, folding some forms into constants. Evaluator then works from the operands
 * up and stores each result in its node, either borrowed from the design or owned by the node.
 * Parsing must succeed before evaluation, because the evaluator relies on the operand counts,
 * kinds and widths checked there. Parsing itself evaluates the operands that fix a width. The
 * commands at the end join these steps.
 */
#include "sim/model/expr.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <unordered_map>

#include "runtime/strings.h"
#include "sim/model/literals.h"
#include "sim/model/names.h"
#include "sim/model/value_ops.h"
#include "sim/model/value_print.h"

namespace velquor::model {

// Kept in upper case by expr_base; it is both the letter printed before a value and the base
// passed to print_bits and print_z.
char Expr_base = 'B';

// ---------------------------------------------------------------------------------------------
// Functors

namespace {

// Functor codes: bits 11-9 operand count (facility included), 8 borrowed result, 7 facility
// first, 6-4 result class (1 integer, 2 string, 3 value of operand width, 4 bit, 0 per functor).
enum Code : std::uint16_t {
  // Example: F_SUBSTR is 0x638. Shifted right by 9 it gives 3 operands, bit 7 is clear, so no
  // facility comes first, and bits 6-4 give class 3.
  F_CONST = 0x031,
  F_NOW = 0x011,
  F_STATUS = 0x012,
  F_NULL = 0x041,
  F_STRING = 0x020,
  F_PARITY = 0x241,
  F_ISNULL = 0x242,
  F_HAS0 = 0x243,
  F_HAS1 = 0x244,
  F_HASU = 0x245,
  F_HASDC = 0x246,
  F_ISINT = 0x247,
  F_ISSTR = 0x249,
  F_ISSTATE = 0x24a,
  F_SIZE = 0x211,
  F_COMP = 0x231,
  F_TASKS = 0x291,
  F_NTASKS = 0x292,
  F_WIDTH = 0x293,
  F_LENGTH = 0x294,
  F_WRITING = 0x3c1,
  F_STAYING = 0x3c2,
  F_NSTAYING = 0x3c3,
  F_STARTING = 0x3c4,
  F_ENDING = 0x3c5,
  F_REF = 0x381,
  F_NEXT = 0x282,
  F_MUL = 0x411,
  F_DIV = 0x412,
  F_MOD = 0x413,
  F_INDEX = 0x414,
  F_RINDEX = 0x415,
  F_ADD = 0x431,
  F_SUB = 0x432,
  F_CONCAT = 0x433,
  F_AND = 0x434,
  F_OR = 0x435,
  F_XOR = 0x436,
  F_EXP = 0x437,
  F_MERGE = 0x439,
  F_EQ = 0x441,
  F_NE = 0x442,
  F_GT = 0x443,
  F_GE = 0x444,
  F_LT = 0x445,
  F_LE = 0x446,
  F_MREF = 0x4b1,
  F_MNEXT = 0x4b2,
  F_MATCH = 0x547,
  F_MWRITING = 0x5c1,
  F_COND = 0x608,
  F_SUBSTR = 0x638,
};

struct Functor {
  const char* name;
  std::uint16_t code;
};

constexpr Functor kFunctors[] = {
    {"const", F_CONST},
    {"now", F_NOW},
    {"status", F_STATUS},
    {"null", F_NULL},
    {"string", F_STRING},
    {"parity", F_PARITY},
    {"isnull", F_ISNULL},
    {"has0", F_HAS0},
    {"has1", F_HAS1},
    {"hasu", F_HASU},
    {"hasdc", F_HASDC},
    {"isint", F_ISINT},
    {"isstr", F_ISSTR},
    {"isstate", F_ISSTATE},
    {"size", F_SIZE},
    {"comp", F_COMP},
    {"tasks", F_TASKS},
    {"ntasks", F_NTASKS},
    {"width", F_WIDTH},
    {"length", F_LENGTH},
    {"writing", F_WRITING},
    {"staying", F_STAYING},
    {"nstaying", F_NSTAYING},
    {"starting", F_STARTING},
    {"ending", F_ENDING},
    {"ref", F_REF},
    {"next", F_NEXT},
    {"mul", F_MUL},
    {"div", F_DIV},
    {"mod", F_MOD},
    {"index", F_INDEX},
    {"rindex", F_RINDEX},
    {"add", F_ADD},
    {"sub", F_SUB},
    {"concat", F_CONCAT},
    {"and", F_AND},
    {"or", F_OR},
    {"xor", F_XOR},
    {"exp", F_EXP},
    {"merge", F_MERGE},
    {"eq", F_EQ},
    {"ne", F_NE},
    {"gt", F_GT},
    {"ge", F_GE},
    {"lt", F_LT},
    {"le", F_LE},
    {"mref", F_MREF},
    {"mnext", F_MNEXT},
    {"match", F_MATCH},
    {"mwriting", F_MWRITING},
    {"cond", F_COND},
    {"substr", F_SUBSTR},
};

// Built from kFunctors at the first call and kept for the rest of the run; the parser finds a
// form's code here.
const std::unordered_map<std::string, std::uint16_t>& functors_by_name() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string, std::uint16_t>;
    for (const Functor& f : kFunctors) (*t)[f.name] = f.code;
    return t;
  }();
  return *table;
}

// The reverse table, for messages and printing. It is keyed by code, so two functors must not
// share one: the later entry would replace the name of the earlier.
const char* functor_name(std::uint16_t code) {
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::uint16_t, const char*>;
    for (const Functor& f : kFunctors) (*t)[f.code] = f.name;
    return t;
  }();
  auto it = table->find(code);
  return it == table->end() ? "?" : it->second;
}

int operand_count(std::uint16_t code) { return (code >> 9) & 7; }
// The count from operand_count includes this facility. F_MREF, 0x4b1, counts 2: the memory, read
// by name, and one address operand.
bool has_facility(std::uint16_t code) { return (code & 0x080) != 0; }
int result_class(std::uint16_t code) { return (code >> 4) & 7; }

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Texts are cut to 511 characters, so a very long token shortens the message rather than
// overrunning the buffer.
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// ---------------------------------------------------------------------------------------------
// Strings: the runtime's helpers, on texts held in std::string

std::string take(char* s) {
  std::string r = s != nullptr ? s : "";
  runtime::str_free(s);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Parsing

// Deepest nesting of forms.
constexpr int kMaxDepth = 1000;

// Recursive descent over the tokens: operand() calls form() for a parenthesis, and form() calls
// operand() for each of its operands. The position is the caller's own variable, so it shows how
// far reading went, also after a failure. A null tree means that a message has been given.
class Parser {
 public:
  Parser(ExprHost& host, const ExprTokens& tokens, std::size_t& pos)
      : host_(host), d_(host.design()), tokens_(tokens), pos_(pos) {}

  ExprTree operand(int mode);

 private:
  ExprTree fail(const char* id, const std::string& text) {
    host_.message(id, 200, text);
    return nullptr;
  }
  const std::string* next_token() {
    if (pos_ >= tokens_.size()) return nullptr;
    return &tokens_[pos_++];
  }
  // The node takes ownership of `v` and frees it, so callers must pass a value of their own and
  // not a shared one.
  ExprTree constant(VALUE* v) {
    auto n = std::make_unique<EXPR_NODE>();
    n->code = F_CONST;
    n->kind = kExprValue;
    n->value = n->owned = v;
    n->width = static_cast<std::uint16_t>(v->width);
    return n;
  }
  ExprTree integer_constant(std::uint32_t v) { return constant(value_make(v, nullptr)); }
  ExprTree bit_string(const std::string& token, const char* text, int mode);
  ExprTree number(const std::string& token, int mode);
  ExprTree facility_ref(const FACILITY* f, const std::string& token);
  ExprTree form();
  // Without a design every name is unknown, which lets expressions made of constants alone still
  // be read.
  const FACILITY* lookup(const std::string& path) const {
    return d_ != nullptr ? d_->lookup(path) : nullptr;
  }
  // Linked terminals are read through their common link record, so references to different
  // terminals of one link end at the same record.
  const FACILITY* stand_in(const FACILITY* f) const {
    if ((d_->flags(f) & kFlagLinked) && d_->link_record(f) != nullptr) return d_->link_record(f);
    return f;
  }
  bool finish_form(EXPR_NODE* n, const char* name);

  ExprHost& host_;
  DesignView* d_;
  const ExprTokens& tokens_;
  std::size_t& pos_;
  int depth_ = 0;
};

// `text` is the part that is read and `token` the whole word for the message; they differ after a
// leading '%'. Mode 1 marks a pattern place, where pseudo bits are allowed; mode 0 refuses them.
ExprTree Parser::bit_string(const std::string& token, const char* text, int mode) {
  VALUE* v = get_bits_real(text);
  if (v == nullptr || v->width < 1 || (mode == 0 && value_has_pseudo(v))) {
    value_free(v);
    return fail("U04", format("'%s' is illegal bit-string spec.\n", token.c_str()));
  }
  return constant(v);
}

// An integer with an optional leading "0", else a bit string from the whole token.
ExprTree Parser::number(const std::string& token, int mode) {
  const char* digits = token.c_str();
  // "012" is tried as the integer 12, while a lone "0" keeps its digit. If that fails, the bit
  // string is read from the whole token with its zero.
  if (token.size() > 1 && token[0] == '0') ++digits;
  if (const std::uint32_t* n = get_int_real(digits)) return integer_constant(*n);
  return bit_string(token, token.c_str(), mode);
}

ExprTree Parser::facility_ref(const FACILITY* f, const std::string& token) {
  const std::uint16_t code = d_->type_code(f);
  auto n = std::make_unique<EXPR_NODE>();
  n->code = F_REF;
  n->facility = f;
  if (code_is_facility(code) && code_is_state_kind(code)) {
    n->kind = kExprRecord;
    n->width = 0;
  } else if (code_is_facility(code) && code_is_value_bearing(code) && !code_is_memory(code)) {
    n->kind = kExprValue;
    n->width = static_cast<std::uint16_t>(d_->width(f));
  } else {
    return fail("I02", format("'%s' is illegal facility here.\n", token.c_str()));
  }
  return n;
}

// The order of the tests decides what a token means. Parenthesis, '%' and a leading '0' come
// first, so such tokens are never looked up as names; then come a memory word with '@', a facility
// name and last a number.
ExprTree Parser::operand(int mode) {
  const std::string* t = next_token();
  if (t == nullptr) return fail("U11", "Unexpected end of expression.\n");
  if (*t == "(") return form();
  if ((*t)[0] == '%') return bit_string(*t, t->c_str() + 1, mode);
  if ((*t)[0] == '0') return number(*t, mode);
  // "m@5" becomes an mref node on m with the constant 5 as its operand. Only a plain integer may
  // follow the '@'; a computed address needs the full mref form.
  const std::size_t at = t->find('@');
  if (at != std::string::npos) {
    const std::string name = t->substr(0, at);
    const std::string address = t->substr(at + 1);
    const FACILITY* f = lookup(name);
    if (f == nullptr || !code_is_memory(d_->type_code(f))) {
      return fail("I02", format("'%s' is illegal facility here.\n", name.c_str()));
    }
    const std::uint32_t* a = get_int_real(address.c_str());
    if (a == nullptr)
      return fail("U03", format("'%s' is illegal integer spec.\n", address.c_str()));
    auto n = std::make_unique<EXPR_NODE>();
    n->code = F_MREF;
    n->facility = f;
    n->width = static_cast<std::uint16_t>(d_->width(f));
    n->operands.push_back(integer_constant(*a));
    return n;
  }
  // A name wins over a number: a token such as "12" is read as a number only when the lookup finds
  // nothing.
  if (const FACILITY* f = lookup(*t)) {
    if (code_is_memory(d_->type_code(f))) {
      return fail("I02", format("'%s' is illegal facility here.\n", t->c_str()));
    }
    return facility_ref(stand_in(f), *t);
  }
  return number(*t, mode);
}

// `place` counts the parsed operands from 0, without the facility. Place 0 of cond is the
// predicate and must be a value; the two results may be states.
bool accepts_state(std::uint16_t code, int place) {
  switch (code) {
    case F_EQ:
    case F_NE:
    case F_MATCH:
    case F_SIZE:
    case F_ISSTR:
    case F_ISSTATE:
    case F_ISNULL:
      return true;
    case F_COND:
      return place > 0;
    default:
      return false;
  }
}

bool accepts_string(std::uint16_t code, int place) {
  switch (code) {
    case F_CONCAT:
    case F_INDEX:
    case F_RINDEX:
    case F_ISSTR:
    case F_ISSTATE:
    case F_SIZE:
    case F_MATCH:
    case F_EQ:
    case F_NE:
    case F_ISNULL:
      return true;
    // Only the text may be a string; places 1 and 2 are the bounds and must be values.
    case F_SUBSTR:
      return place == 0;
    case F_COND:
      return place > 0;
    default:
      return false;
  }
}

// The facility operand suits the functor.
bool suits(const DesignView& d, std::uint16_t functor, const FACILITY* f) {
  const std::uint16_t c = d.type_code(f);
  const bool fac = code_is_facility(c);
  const bool state_kind = fac && code_is_state_kind(c);
  const bool memory = fac && code_is_memory(c);
  const bool valued = fac && code_is_value_bearing(c);
  switch (functor) {
    case F_NEXT:
      // A terminal can be read with ref but not with next, and a memory needs mnext with an
      // address.
      return state_kind || (valued && !memory && !code_is_terminal_family(c));
    case F_REF:
      return state_kind || (valued && !memory);
    case F_TASKS:
    case F_NTASKS:
      return c == kCodeStage;
    case F_STAYING:
    case F_NSTAYING:
      return c == kCodeStage || c == kCodeSegment;
    case F_STARTING:
    case F_ENDING:
      return c == kCodeStage || (fac && code_is_task(c));
    case F_WRITING:
      return state_kind || valued;
    case F_MREF:
    case F_MNEXT:
    case F_MWRITING:
      return memory;
    default:
      return true;  // width, length
  }
}

// Here `place` counts the facility as place 0, unlike in accepts_state and accepts_string. Place 1
// is thus the second operand of merge, but the first operand after the memory of mwriting.
int pattern_mode(std::uint16_t code, int place) {
  if (code == F_MATCH || code == F_HASDC) return 1;
  if ((code == F_MERGE || code == F_MWRITING) && place == 1) return 1;
  return 0;
}

ExprTree Parser::form() {
  // Parsing, evaluating and freeing all recurse once per level of parentheses.
  struct Level {
    // Refers to the parser's own counter, so the destructor lowers it on each return path of
    // form(), failures included.
    int& depth;
    explicit Level(int& d) : depth(++d) {}
    ~Level() { --depth; }
  } level(depth_);
  // The level is counted before the test, so 1000 nested forms are accepted and the next one is
  // refused.
  if (depth_ > kMaxDepth) return fail("U05", "Illegal expression.\n");
  const std::string* t = next_token();
  if (t == nullptr) return fail("U11", "Unexpected end of expression.\n");
  const auto& table = functors_by_name();
  auto it = table.find(*t);
  if (it == table.end()) return fail("U12", format("'%s' is unknown functor.\n", t->c_str()));
  const std::uint16_t code = it->second;
  const char* name = functor_name(code);
  auto n = std::make_unique<EXPR_NODE>();
  n->code = code;
  int operands = operand_count(code);
  if (code == F_STRING) {
    const std::string* s = next_token();
    if (s == nullptr) return fail("U11", "Unexpected end of expression.\n");
    n->kind = kExprString;
    // The token after "string" is taken as it stands, without lookup, so a facility name or a
    // number can be used as text.
    n->text = *s;
    n->has_text = true;
    // The width stops at 65535, the most its 16 bits hold; the text itself is kept whole and size
    // counts it in full.
    n->width = static_cast<std::uint16_t>(std::min<std::size_t>(s->size(), 0xFFFF));
    operands = 0;
  } else if (has_facility(code)) {
    const std::string* s = next_token();
    if (s == nullptr) return fail("U11", "Unexpected end of expression.\n");
    const FACILITY* f = lookup(*s);
    // A missing design also ends here, because lookup then gives null; `*d_` below is therefore
    // used only when there is a design.
    if (f == nullptr) return fail("I01", format("'%s' is unknwon facility.\n", s->c_str()));
    f = stand_in(f);
    if (!suits(*d_, code, f)) {
      return fail("I02", format("'%s' is illegal facility here.\n", s->c_str()));
    }
    n->facility = f;
    --operands;
  }
  for (int k = 0; k < operands; ++k) {
    // Two counts run side by side: `place` includes the facility for pattern_mode, `k` leaves it
    // out for the accepts functions. The pattern of mwriting has k = 0 and place = 1.
    const int place = k + (has_facility(code) ? 1 : 0);
    ExprTree op = operand(pattern_mode(code, place));
    if (op == nullptr) return nullptr;
    const bool ok = op->kind == kExprValue || (op->kind == kExprRecord && accepts_state(code, k)) ||
                    (op->kind == kExprString && accepts_string(code, k));
    if (!ok) return fail("U14", format("Illegal or Incompatibe operands for %s.\n", name));
    n->operands.push_back(std::move(op));
  }
  // The check in the loop lets values through everywhere, so the two functors that work on texts
  // alone need this second test.
  if ((code == F_INDEX || code == F_RINDEX) &&
      (n->operands[0]->kind != kExprString || n->operands[1]->kind != kExprString)) {
    return fail("U14", format("Illegal or Incompatibe operands for %s.\n", name));
  }
  // Exactly the functor's number of operands has been read by now, so another token here is one
  // too many. With too few, the ")" was already taken by operand() as if it were an operand.
  const std::string* close = next_token();
  if (close == nullptr) return fail("U11", "Unexpected end of expression.\n");
  if (*close != ")") return fail("U13", format("Too many arguments for %s.\n", name));
  if (!finish_form(n.get(), name)) return nullptr;
  return n;
}

// Result kind and width; folds what is known while parsing.
bool Parser::finish_form(EXPR_NODE* n, const char* name) {
  // Settles a form whose operands are already read. isstr, isstate and the size of a value depend
  // only on what parsing knows, so they become constants; other forms get a kind, a width or a
  // refusal.
  auto& ops = n->operands;
  auto same_kind = [&](std::size_t a, std::size_t b) { return ops[a]->kind == ops[b]->kind; };
  // Clearing the operands destroys their values, so `v` must be independent of them; the callers
  // pass a fresh value or a copy.
  auto to_const = [&](VALUE* v) {
    ops.clear();
    n->code = F_CONST;
    n->kind = kExprValue;
    n->value = n->owned = v;
    n->width = static_cast<std::uint16_t>(v->width);
  };
  // Evaluates the operand while parsing, because a width depends on its number. A facility used
  // there is read at this moment, and anything but a known integer gives false.
  auto parse_int = [&](EXPR_NODE* op, std::uint32_t* out) {
    expr_eval(host_, op);
    const std::uint32_t* v = op->kind == kExprValue ? value_to_int(op->value) : nullptr;
    if (v == nullptr) return false;
    *out = *v;
    return true;
  };
  switch (n->code) {
    case F_ISSTR:
      to_const(value_cpy(ops[0]->kind == kExprString ? VALUE_one : VALUE_zero, nullptr));
      return true;
    case F_ISSTATE:
      to_const(value_cpy(ops[0]->kind == kExprRecord ? VALUE_one : VALUE_zero, nullptr));
      return true;
    case F_SIZE:
      if (ops[0]->kind == kExprValue) {
        to_const(value_make(ops[0]->width, nullptr));
      } else {
        n->width = 32;
      }
      return true;
    case F_SUBSTR: {
      std::uint32_t first, last;
      if (!parse_int(ops[1].get(), &first) || !parse_int(ops[2].get(), &last)) {
        host_.message("E11", 200, format("%s requires integer oprerand.\n", "substr"));
        return false;
      }
      // Bounds may come in either order: 7 and 4 give 3 + 1 = 4, as do 4 and 7. The sum is made in
      // 64 bits, since bounds 0 and 0xFFFFFFFF would wrap to 0 in 32.
      const std::uint64_t w = (first > last ? first - last : last - first) + std::uint64_t{1};
      if (ops[0]->kind == kExprValue && w > static_cast<std::uint64_t>(kValueMaxWidth)) {
        host_.message("E11", 200, format("%s requires integer oprerand.\n", "substr"));
        return false;
      }
      n->kind = ops[0]->kind;
      n->width = static_cast<std::uint16_t>(std::min<std::uint64_t>(w, 0xFFFF));
      return true;
    }
    case F_EXP: {
      std::uint32_t w;
      // The second operand becomes the width of the node, and evaluation uses only that width, so
      // it has to be in range here.
      if (!parse_int(ops[1].get(), &w) || w < 1 || w > static_cast<std::uint32_t>(kValueMaxWidth)) {
        host_.message("E11", 200, format("%s requires integer oprerand.\n", "expand"));
        return false;
      }
      n->width = static_cast<std::uint16_t>(w);
      return true;
    }
    case F_CONCAT:
      if (!same_kind(0, 1)) {
        host_.message("U14", 200, format("Illegal or Incompatibe operands for %s.\n", name));
        return false;
      }
      n->kind = ops[0]->kind;
      // A value wider than the limit would lose its high bits: refused, never cut.
      if (n->kind == kExprValue && ops[0]->width + ops[1]->width > kValueMaxWidth) {
        host_.message("U14", 200,
                      format("Result of %s is wider than %d bits.\n", name, kValueMaxWidth));
        return false;
      }
      n->width = static_cast<std::uint16_t>(
          std::min(ops[0]->width + ops[1]->width, n->kind == kExprValue ? kValueMaxWidth : 0xFFFF));
      return true;
    case F_MERGE:
      n->width = ops[0]->width;
      return true;
    case F_COND:
      // The predicate must be exactly one bit wide, as the results of comparisons and tests are.
      if (ops[0]->kind != kExprValue || ops[0]->width != 1) {
        host_.message("U06", 200, "Not a predicate.\n");
        return false;
      }
      if (!same_kind(1, 2)) {
        host_.message("U14", 200, format("Illegal or Incompatibe operands for %s.\n", name));
        return false;
      }
      n->kind = ops[1]->kind;
      // Both results share the wider width: with 4 and 8 bits the node has 8, and the evaluator
      // resizes the chosen value to it. States have no width.
      n->width = n->kind == kExprRecord ? 0 : std::max(ops[1]->width, ops[2]->width);
      return true;
    case F_EQ:
    case F_NE:
    case F_GT:
    case F_GE:
    case F_LT:
    case F_LE:
    case F_MATCH:
      if (!same_kind(0, 1)) {
        host_.message("U14", 200, format("Illegal or Incompatibe operands for %s.\n", name));
        return false;
      }
      n->width = 1;
      return true;
    case F_REF:
    case F_NEXT:
      if (code_is_state_kind(d_->type_code(n->facility))) {
        n->kind = kExprRecord;
        n->width = 0;
      } else {
        n->width = static_cast<std::uint16_t>(d_->width(n->facility));
      }
      return true;
    case F_MREF:
    case F_MNEXT:
      n->width = static_cast<std::uint16_t>(d_->width(n->facility));
      return true;
    case F_PARITY:
      n->width = 1;
      return true;
    case F_STRING:
      return true;
    default:
      break;
  }
  // Handles the functors without a case above by the class bits of their code: integers have 32
  // bits, tests 1, and the rest take the wider operand, so adding 8 and 12 bits gives 12.
  switch (result_class(n->code)) {
    case 1:
      n->width = 32;
      break;
    case 4:
      n->width = 1;
      break;
    default:
      n->width = ops.empty()       ? 0
                 : ops.size() == 1 ? ops[0]->width
                                   : std::max(ops[0]->width, ops[1]->width);
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Evaluation

class Evaluator {
 public:
  explicit Evaluator(ExprHost& host) : host_(host), d_(host.design()) {}
  void eval(EXPR_NODE* n);
  // The highest status that a message returned during this evaluation; 0 when there was none.
  int status = 0;

 private:
  // Reports and lets the evaluation go on; callers store an unknown result, so one run can report
  // several errors.
  void error(const char* id, const std::string& text) {
    status = std::max(status, host_.message(id, 200, text));
  }
  // The shared VALUE_one, VALUE_zero and VALUE_unknown also arrive here uncopied and later reach
  // value_free, so this relies on value_free leaving them alone.
  void set_owned(EXPR_NODE* n, VALUE* v) {
    n->value = n->owned = v;
  }
  void set_int(EXPR_NODE* n, std::uint32_t v) { set_owned(n, value_make(v, nullptr)); }
  void set_bit(EXPR_NODE* n, bool b) { set_owned(n, b ? VALUE_one : VALUE_zero); }
  VALUE* unknown_of(int width) {
    VALUE* v = value_alloc(width < 1 ? 1 : width);
    return value_set_unknown(v);
  }
  // An operand's value; no value counts as all unknown of its width (held in `scratch`).
  const VALUE* operand_value(EXPR_NODE* op, VALUE& scratch) {
    // The result may point into the design, the operand or `scratch`, so a node must never keep it
    // as its own. It is good only while the caller's scratch value lives.
    if (op->value != nullptr) return op->value;
    scratch.reshape(op->width < 1 ? 1 : op->width);
    return value_set_unknown(&scratch);
  }
  const std::uint32_t* int_of(EXPR_NODE* op) {
    return op->value != nullptr ? value_to_int(op->value) : nullptr;
  }
  // A memory address: none when a bit above the low 32 is set or unknown (past every memory).
  const std::uint32_t* address_of(EXPR_NODE* op) {
    if (op->value == nullptr) return nullptr;
    const std::uint32_t* w = op->value->words();
    // Starts at word 2, because words 0 and 1 belong to the low 32 bits, which value_to_int judges
    // below.
    for (int i = 2; i < op->value->nwords(); ++i)
      if (w[i] != 0) return nullptr;
    return value_to_int(op->value);
  }
  void integer_op(EXPR_NODE* n, const char* name);
  void ref(EXPR_NODE* n);

  ExprHost& host_;
  DesignView* d_;
};

// A zero can settle the result although the other operand is unknown. The number behind each
// pointer is copied out before int_of is called again, so the first pointer need not outlive the
// second call.
void Evaluator::integer_op(EXPR_NODE* n, const char* name) {
  EXPR_NODE* a = n->operands[0].get();
  EXPR_NODE* b = n->operands[1].get();
  const std::uint32_t* pa = int_of(a);
  const std::uint32_t va = pa ? *pa : 0;
  const bool ka = pa != nullptr;
  const std::uint32_t* pb = int_of(b);
  const std::uint32_t vb = pb ? *pb : 0;
  const bool kb = pb != nullptr;
  if (n->code == F_MUL) {
    if ((ka && va == 0) || (kb && vb == 0)) return set_int(n, 0);
    if (!ka || !kb) {
      error("E11", format("%s requires integer oprerand.\n", name));
      return set_owned(n, unknown_of(32));
    }
    // The product wraps at 32 bits: 65536 * 65536 gives 0.
    return set_int(n, va * vb);
  }
  // Tested before the zero dividend, so 0 / 0 is an error and not 0. With an unknown divisor, a
  // zero dividend still gives 0.
  if (kb && vb == 0) {
    error("E13", "divider is zero.\n");
    return set_owned(n, unknown_of(32));
  }
  if (ka && va == 0) return set_int(n, 0);
  if (!ka || !kb) {
    error("E11", format("%s requires integer oprerand.\n", name));
    return set_owned(n, unknown_of(32));
  }
  set_int(n, n->code == F_DIV ? va / vb : va % vb);
}

// Stores a borrowed record or value and leaves `owned` null, except for the zero made for an
// instruction terminal.
void Evaluator::ref(EXPR_NODE* n) {
  const FACILITY* f = n->facility;
  const std::uint16_t code = d_->type_code(f);
  if (code_is_state_kind(code)) {
    const FACILITY* st = d_->current_state(f);
    // A state without a current state reports its parent; a stage or segment then has no record.
    n->record = st != nullptr ? st : (code == kCodeState ? d_->parent(f) : nullptr);
    return;
  }
  // Terminals and link records, which have no name, depend on the present step and need the
  // refresh before their flags are read. Other facilities go straight to the value slot.
  if (code_is_terminal_family(code) || d_->name(f) == nullptr) {
    d_->refresh();
    const std::uint16_t fl = d_->flags(f);
    const bool settled = fl & kFlagSettled;
    // An unsettled instruction terminal reads as zero, whatever its default.
    if (code_is_instr_terminal(code) && !settled) {
      VALUE* v = value_alloc(n->width < 1 ? 1 : n->width);
      return set_owned(n, value_set_zero(v));
    }
    // The value slot counts only when the terminal is both settled and written. Otherwise the
    // default is used if a default flag is set, and without one the node has no value.
    if (!(settled && (fl & kFlagWritten))) {
      const VALUE* def = (fl & kFlagDefaults) ? d_->default_value(f) : nullptr;
      n->value = def;
      return;
    }
  }
  n->value = d_->value(f);
}

void Evaluator::eval(EXPR_NODE* n) {
  // These nodes hold their result from parsing on; clearing a constant would free the value it
  // stands for.
  if (n->code == F_CONST || n->code == F_STRING || n->code == F_NULL) return;
  // Frees the result of an earlier run, so a tree can be evaluated again, as happens to operands
  // already evaluated during parsing.
  n->clear_result();
  auto& ops = n->operands;
  // Must come before the loop that evaluates all operands: only the chosen branch runs, so a zero
  // divider in the other one is not reported.
  if (n->code == F_COND) {
    eval(ops[0].get());
    const VALUE* c = ops[0]->value;
    // A predicate without a value selects the last operand, like a false one.
    const bool take = c != nullptr && c->width == 1 && c->words()[0] == 1u;
    EXPR_NODE* chosen = ops[take ? 1 : 2].get();
    eval(chosen);
    if (chosen->kind == kExprString) {
      n->text = chosen->text;
      n->has_text = chosen->has_text;
    } else if (chosen->kind == kExprRecord) {
      n->record = chosen->record;
    } else if (chosen->value != nullptr) {
      // A copy at the common width, which the node can own; the chosen operand keeps its value. A
      // branch without a value leaves the node without one.
      set_owned(n, value_resized_copy(chosen->value, n->width));
    }
    return;
  }
  for (auto& op : ops) eval(op.get());
  VALUE s0, s1;
  // Gives an operand's value with a scratch for each of the first two operands, so that two
  // missing values do not overwrite each other in a binary operation.
  auto v = [&](int i) { return operand_value(ops[i].get(), i == 0 ? s0 : s1); };
  const char* name = functor_name(n->code);
  switch (n->code) {
    case F_NOW:
      return set_int(n, host_.now());
    case F_STATUS:
      return set_int(n, static_cast<std::uint32_t>(host_.command_status()));
    case F_TASKS:
      return set_int(n, d_->flags(n->facility) & 0xF);
    case F_NTASKS:
      return set_int(n, d_->ntasks(n->facility));
    case F_LENGTH: {
      const FACILITY* f = n->facility;
      // A facility that is not a memory counts as one word.
      return set_int(n, code_is_memory(d_->type_code(f)) ? d_->length(f) : 1);
    }
    case F_WIDTH: {
      const std::uint16_t c = d_->type_code(n->facility);
      const bool valued = code_is_facility(c) && code_is_value_bearing(c) && !code_is_state_kind(c);
      return set_int(n, valued ? static_cast<std::uint32_t>(d_->width(n->facility)) : 0);
    }
    case F_SIZE:
      // Parsing has already folded the size of a value, so only strings and states arrive here. A
      // state's text is empty and gives 0.
      return set_int(n, static_cast<std::uint32_t>(ops[0]->text.size()));
    case F_INDEX:
    case F_RINDEX:
      return set_int(n, static_cast<std::uint32_t>(
                            (n->code == F_RINDEX ? runtime::str_rindex : runtime::str_index)(
                                ops[0]->text.c_str(), ops[1]->text.c_str())));
    case F_MUL:
    case F_DIV:
    case F_MOD:
      return integer_op(n, name);
    case F_PARITY:
      return set_owned(n, func_rxor(v(0), nullptr));
    case F_HAS0: {
      VALUE* r = func_rand(v(0), nullptr);
      // Some bit is 0 exactly when the AND of all bits is not 1, so 0 and 1 change places: 1010
      // has the AND 0 and gives 1. Other results pass unchanged.
      return set_owned(n, r == VALUE_zero ? VALUE_one : r == VALUE_one ? VALUE_zero : r);
    }
    case F_HAS1:
      return set_owned(n, func_ror(v(0), nullptr));
    case F_HASU: {
      const VALUE* a = v(0);
      // An unknown bit decides before a pseudo bit when the value has both.
      return set_owned(n, value_unknown(a).found  ? VALUE_one
                          : value_pseudo(a).found ? VALUE_pseudo
                                                  : VALUE_zero);
    }
    case F_HASDC:
      return set_bit(n, value_pseudo(v(0)).found);
    case F_ISINT: {
      // Reads the operand's value directly and not through v(), since a missing value has to give
      // 0 here.
      const VALUE* a = ops[0]->value;
      return set_bit(n, a != nullptr && a->width < 34 && value_to_int(a) != nullptr);
    }
    case F_ISNULL: {
      const EXPR_NODE* o = ops[0].get();
      const bool none = o->kind == kExprValue    ? o->value == nullptr
                        : o->kind == kExprString ? !o->has_text
                                                 : o->record == nullptr;
      return set_bit(n, none);
    }
    case F_COMP:
      return set_owned(n, vorn_com(v(0), nullptr));
    case F_ADD:
      return set_owned(n, func_add(v(0), v(1), nullptr));
    case F_SUB:
      return set_owned(n, func_sub(v(0), v(1), nullptr));
    case F_AND:
      return set_owned(n, vorn_and(v(0), v(1), nullptr));
    case F_OR:
      return set_owned(n, vorn_or(v(0), v(1), nullptr));
    case F_XOR:
      return set_owned(n, vorn_xor(v(0), v(1), nullptr));
    case F_CONCAT:
      if (n->kind == kExprString) {
        n->text = ops[0]->text + ops[1]->text;
        n->has_text = true;
        return;
      }
      return set_owned(n, vorn_cat(v(0), v(1), nullptr));
    case F_EXP:
      // No value stays no value, where v() would have turned it into unknown bits.
      if (ops[0]->value == nullptr) return;
      return set_owned(n, vorn_exp(ops[0]->value, n->width, nullptr));
    case F_MERGE: {
      // Works on a copy, since v(1) may point at a value of the design. The copy is brought to the
      // first operand's width, and the unresized one is freed.
      VALUE* r = value_cpy(v(1), nullptr);
      if (r->width != n->width) {
        VALUE* resized = value_resize(r, n->width);
        value_free(r);
        r = resized;
      }
      return set_owned(n, value_merge(r, v(0)));
    }
    case F_EQ:
    case F_NE:
    case F_MATCH: {
      const EXPR_NODE* a = ops[0].get();
      const EXPR_NODE* b = ops[1].get();
      bool same;
      if (a->kind == kExprString) {
        same = n->code == F_MATCH ? runtime::str_match(a->text.c_str(), b->text.c_str()) != 0
                                  : a->text == b->text;
      } else if (a->kind == kExprRecord) {
        same = a->record == b->record;
      } else if (n->code == F_MATCH) {
        same = value_match(v(1), v(0)) != 0;
      } else {
        // The comparison gives a VALUE of its own, so it is stored as it is rather than turned
        // into a bool for set_bit.
        return set_owned(n, (n->code == F_EQ ? func_eq : func_ne)(v(0), v(1), nullptr));
      }
      return set_bit(n, n->code == F_NE ? !same : same);
    }
    case F_GT:
      return set_owned(n, func_gt(v(0), v(1), nullptr));
    case F_GE:
      return set_owned(n, func_ge(v(0), v(1), nullptr));
    case F_LT:
      return set_owned(n, func_lt(v(0), v(1), nullptr));
    case F_LE:
      return set_owned(n, func_le(v(0), v(1), nullptr));
    case F_SUBSTR: {
      const std::uint32_t* p1 = int_of(ops[1].get());
      // A bound that is no integer by now counts as 0.
      const std::uint32_t first = p1 ? *p1 : 0;
      const std::uint32_t* p2 = int_of(ops[2].get());
      const std::uint32_t last = p2 ? *p2 : 0;
      if (n->kind == kExprString) {
        if (!ops[0]->has_text) return;
        n->text = take(runtime::str_substr(ops[0]->text.c_str(), first, last));
        n->has_text = true;
        return;
      }
      if (ops[0]->value == nullptr) return;
      // Bounds can reach 0xFFFFFFFF, which an int cannot hold. The cap fits and still lies above
      // the highest bit of the widest value.
      const std::uint32_t cap = 2 * static_cast<std::uint32_t>(kValueMaxWidth);
      return set_owned(n, vorn_pickup(ops[0]->value, static_cast<int>(std::min(first, cap)),
                                      static_cast<int>(std::min(last, cap)), nullptr));
    }
    case F_REF:
      return ref(n);
    case F_NEXT: {
      const ExprValue r = d_->next(n->facility);
      if (n->kind == kExprRecord) {
        n->record = r.record;
      } else {
        n->value = r.value;
        // Null when the design lends the value; otherwise the node now has to free it.
        n->owned = r.owned;
      }
      return;
    }
    case F_WRITING:
      return set_bit(n, d_->writing(n->facility));
    case F_STAYING:
    case F_NSTAYING:
      return set_bit(n, d_->staying(n->facility, n->code == F_NSTAYING));
    case F_STARTING:
      return set_bit(n, d_->starting(n->facility));
    case F_ENDING:
      return set_bit(n, d_->ending(n->facility));
    case F_MREF:
    case F_MNEXT: {
      const std::uint32_t* a = address_of(ops[0].get());
      // The view accepts addresses below the length only, so this test must come before the reads:
      // with length 256, 255 is the last good address.
      if (a == nullptr || *a >= d_->length(n->facility)) {
        error("E12", format("%s is Illegal address.\n", name));
        return set_owned(n, unknown_of(n->width));
      }
      if (n->code == F_MNEXT) return set_owned(n, d_->mem_next(n->facility, *a));
      const VALUE* w = d_->mem_read(n->facility, *a);
      if (w == nullptr) return set_owned(n, unknown_of(n->width));
      // The memory word is shared and must not be freed, so the node owns a copy. mem_next above
      // already returns a value for the caller to own.
      return set_owned(n, value_cpy(w, nullptr));
    }
    case F_MWRITING: {
      const VALUE* pattern = v(0);
      // Pseudo bits are allowed, as they make the pattern cover several addresses; an unknown bit
      // leaves the address undecided, so the result is unknown.
      if (value_unknown(pattern).found) {
        error("E12", format("%s is Illegal address.\n", name));
        return set_owned(n, VALUE_unknown);
      }
      return set_bit(n, d_->mwriting(n->facility, pattern));
    }
    default:
      return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Nodes, the public entry points and the commands

EXPR_NODE::~EXPR_NODE() { clear_result(); }

// Frees only `owned`, as `value` may be borrowed, and nulls both so that the destructor can follow
// safely after a clear. The text of a string node is its content from parsing and not a result, so
// it stays.
void EXPR_NODE::clear_result() {
  value_free(owned);
  value = owned = nullptr;
  if (code != F_STRING) {
    text.clear();
    has_text = false;
  }
  record = nullptr;
}

// Reads a single operand and leaves `pos` at the token after it; whether more tokens may follow is
// the caller's decision.
ExprTree expr_read(ExprHost& host, const ExprTokens& tokens, std::size_t& pos) {
  Parser p(host, tokens, pos);
  return p.operand(0);
}

int expr_eval(ExprHost& host, EXPR_NODE* node) {
  Evaluator e(host);
  e.eval(node);
  return e.status;
}

void expr_put_string(std::FILE* stream, const std::string& text) {
  std::fputc('\'', stream);
  for (char c : text) {
    // A quote or backslash inside the text gets a backslash before it, so the closing quote stays
    // recognizable.
    if (c == '\'' || c == '\\') std::fputc('\\', stream);
    std::fputc(c, stream);
  }
  std::fputc('\'', stream);
}

void expr_print_bval(const VALUE* value, std::FILE* stream) {
  // The format is '%', base letter, width, '%' and the digits, so a 4-bit value in base B starts
  // with %B4%.
  std::fprintf(stream, "%%%c%d%%%s", Expr_base, value->width, print_bits(value, Expr_base).c_str());
}

// Writes the tree as it was built, in prefix form, with a blank before each part. Folded forms
// therefore appear as constants, and "m@5" appears as an mref form.
void expr_print(ExprHost& host, const EXPR_NODE* node, std::FILE* stream) {
  if (node->code == F_CONST) {
    std::fputc(' ', stream);
    if (node->value != nullptr) {
      expr_print_bval(node->value, stream);
    } else {
      std::fprintf(stream, "%%%c%d%%%s", Expr_base, node->width,
                   print_z(node->width, Expr_base).c_str());
    }
    return;
  }
  std::fprintf(stream, " ( %s", functor_name(node->code));
  if (node->code == F_STRING) {
    std::fputc(' ', stream);
    expr_put_string(stream, node->text);
  }
  if (node->facility != nullptr && host.design() != nullptr) {
    std::fprintf(stream, " %s", print_vorn(*host.design(), node->facility).c_str());
  }
  for (const auto& op : node->operands) expr_print(host, op.get(), stream);
  std::fputs(" )", stream);
}

const std::uint32_t* get_int_expr(ExprHost& host, const ExprTokens& tokens, std::size_t& pos) {
  // Shared by all calls, so the caller must use or copy the number before the next call.
  static std::uint32_t result;
  if (pos < tokens.size()) {
    // A plain integer is taken without a lookup, so "12" is a number here even when operand()
    // would find a facility of that name.
    if (const std::uint32_t* n = get_int_real(tokens[pos].c_str())) {
      ++pos;
      result = *n;
      return &result;
    }
  }
  ExprTree t = expr_read(host, tokens, pos);
  if (t == nullptr || t->kind != kExprValue) return nullptr;
  expr_eval(host, t.get());
  const std::uint32_t* n = value_to_int(t->value);
  if (n == nullptr) return nullptr;
  result = *n;
  return &result;
}

VALUE* get_bits_expr(ExprHost& host, const ExprTokens& tokens, std::size_t& pos) {
  ExprTree t = expr_read(host, tokens, pos);
  if (t == nullptr || t->kind != kExprValue) return nullptr;
  expr_eval(host, t.get());
  // The tree frees its own value on return, so the caller gets a copy to free.
  return value_cpy(t->value, nullptr);
}

int cmd_expr(ExprHost& host, const ExprTokens& tokens) {
  const char* command = tokens.empty() ? "expr" : tokens[0].c_str();
  if (tokens.size() < 2) {
    return host.message("U00", 200, format("Usage: %s <expression>\n", command));
  }
  // The host's status is set to 0 so that, after a failed parse, it holds the status of that
  // failure alone, which is returned. After a good parse the earlier status is put back.
  const int saved = host.last_status();
  host.set_last_status(0);
  std::size_t pos = 1;
  ExprTree t = expr_read(host, tokens, pos);
  if (t == nullptr) return host.last_status();
  host.set_last_status(saved);
  const int status = expr_eval(host, t.get());
  std::FILE* out = host.speak();
  if (t->kind == kExprRecord) {
    std::fputs(host.design() != nullptr ? print_vorn(*host.design(), t->record).c_str() : "", out);
  } else if (t->kind == kExprString) {
    expr_put_string(out, t->text);
  } else if (t->value != nullptr) {
    expr_print_bval(t->value, out);
  } else {
    std::fprintf(out, "%%%c%d%%%s", Expr_base, t->width, print_z(t->width, Expr_base).c_str());
  }
  // The command name "exprn" leaves out the line end, so further output can follow on the same
  // line.
  if (std::strcmp(command, "exprn") != 0) std::fputc('\n', out);
  return status;
}

int expr_base(ExprHost& host, const ExprTokens& tokens) {
  const char* command = tokens.empty() ? "setbase" : tokens[0].c_str();
  // Without an argument the current base is printed in the shape of a command that would set it
  // again.
  if (tokens.size() < 2) {
    std::fprintf(host.speak(), "%s %c ;\n", command, Expr_base);
    return 0;
  }
  const char c = tokens[1].empty() ? '\0' : tokens[1][0];
  switch (c) {
    case 'B':
    case 'b':
    case 'O':
    case 'o':
    case 'D':
    case 'd':
    case 'X':
    case 'x':
      // Clearing bit 0x20 makes the letter upper case: 'x' is 0x78 and becomes 0x58, 'X'. Only the
      // first character of the argument is looked at.
      Expr_base = static_cast<char>(c & ~0x20);
      return 0;
    default:
      return host.message("U00", 200, format("Usage: %s { B | O | D | X }\n", command));
  }
}

}  // namespace velquor::model
