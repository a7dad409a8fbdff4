#include "sim/kernel/condition.h"

#include <string>

#include "sim/kernel/literals.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

ConditionReader Condition_reader = builtin_condition;

namespace {

// A small value: a string, or bits most significant first ('0', '1', 'u', '?').
struct Operand {
  bool is_string = false;
  std::string text;
};

std::string int_bits(uint32_t v) {
  std::string s(32, '0');
  for (int i = 0; i < 32; ++i)
    if (v & (uint32_t{1} << i)) s[static_cast<size_t>(31 - i)] = '1';
  return s;
}

// "%B" binary digits (with u and ?) only; other bit-string forms belong to the full reader.
bool bit_literal(const std::string& w, std::string& bits) {
  if (w.size() < 3 || w.compare(0, 2, "%B") != 0) return false;
  bits = w.substr(2);
  for (char c : bits)
    if (c != '0' && c != '1' && c != 'u' && c != '?') return false;
  return true;
}

class Parser {
 public:
  Parser(const Tokens& t, size_t& pos, bool run) : t_(t), pos_(pos), run_(run) {}

  bool operand(Operand& out) {
    if (pos_ >= t_.size()) return fail_end();
    const std::string& w = t_[pos_++];
    if (w != "(") return literal(w, out);
    if (pos_ >= t_.size()) return fail_end();
    const std::string f = t_[pos_++];
    if (f == "string") {
      if (pos_ >= t_.size()) return fail_end();
      out.is_string = true;
      out.text = t_[pos_++];
    } else if (f == "status" || f == "now") {
      out.is_string = false;
      out.text = int_bits(f == "status" ? static_cast<uint32_t>(Last_stat) : Environment.time);
    } else if (f == "eq" || f == "ne") {
      Operand a, b;
      if (!operand(a) || !operand(b)) return false;
      if (a.is_string != b.is_string) {
        if (run_) error_print("U14", 200, "Illegal or Incompatibe operands for %s.\n", f.c_str());
        return false;
      }
      out.is_string = false;
      out.text = compare(a, b, f == "ne");
    } else {
      if (run_) error_print("U12", 200, "'%s' is unknown functor.\n", f.c_str());
      return false;
    }
    if (pos_ >= t_.size()) return fail_end();
    if (t_[pos_] != ")") {
      if (run_) error_print("U13", 200, "Too many arguments for %s.\n", f.c_str());
      return false;
    }
    ++pos_;
    return true;
  }

 private:
  bool fail_end() {
    if (run_) error_print("U11", 200, "Unexpected end of expression.\n");
    return false;
  }

  bool literal(const std::string& w, Operand& out) {
    out.is_string = false;
    if (!w.empty() && w[0] == '0') {
      const uint32_t* v = get_int(w.size() == 1 ? w.c_str() : w.c_str() + 1);
      if (v != nullptr) {
        out.text = int_bits(*v);
        return true;
      }
    }
    if (bit_literal(w, out.text)) {
      for (char c : out.text)
        if (c == '?') {
          // Pseudo bits only in pattern positions.
          if (run_) error_print("U04", 200, "'%s' is illegal bit-string spec.\n", w.c_str());
          return false;
        }
      return true;
    }
    if (run_) error_print("U04", 200, "'%s' is illegal bit-string spec.\n", w.c_str());
    return false;
  }

  // Four-state equality, the narrower operand widened with zeros.
  static std::string compare(const Operand& a, const Operand& b, bool negate) {
    if (a.is_string) return (a.text == b.text) != negate ? "1" : "0";
    std::string x = a.text, y = b.text;
    if (x.size() < y.size()) x.insert(0, y.size() - x.size(), '0');
    if (y.size() < x.size()) y.insert(0, x.size() - y.size(), '0');
    bool unknown = false;
    for (size_t i = 0; i < x.size(); ++i) {
      const bool xu = x[i] == 'u' || x[i] == '?';
      const bool yu = y[i] == 'u' || y[i] == '?';
      if (xu || yu) {
        unknown = true;
      } else if (x[i] != y[i]) {
        return negate ? "1" : "0";
      }
    }
    if (unknown) return "u";
    return negate ? "0" : "1";
  }

  const Tokens& t_;
  size_t& pos_;
  bool run_;
};

}  // namespace

CondKind builtin_condition(const Tokens& t, size_t& pos, bool run) {
  Operand v;
  if (!Parser(t, pos, run).operand(v)) return CondKind::Unreadable;
  if (v.is_string || v.text.size() != 1) return CondKind::NotPredicate;
  switch (v.text[0]) {
    case '1': return CondKind::True;
    case '0': return CondKind::False;
    case '?': return CondKind::Pseudo;
    default: return CondKind::Unknown;
  }
}

}  // namespace velquor::kernel
