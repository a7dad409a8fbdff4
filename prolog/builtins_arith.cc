/*
 * Implements integer arithmetic, comparisons, type tests and the joining of atom names. Builtins
 * with several arguments copy each one into an Arg, in order, check the kinds, and only then bind
 * results through the saved cells. Single-argument tests look at the registers directly. Integers
 * are 28-bit and unsigned throughout. Wrong kinds stop the engine in most of the arithmetic and
 * comparisons, while add1, sub1 and the type tests just fail.
 */
#include <cstdio>
#include <string>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/machine.h"
#include "prolog/memory.h"

namespace velquor::prolog {

namespace {

// One decoded argument, kept while the next is read.
struct Arg {
  // cell may be bound only when work is kArgUnbound; for a constant in the code it is left over
  // from an earlier argument.
  std::uint32_t work, value, cell;
};

Arg take_first() {
  goal_arg_link();
  return Arg{goal_work, goal_arg, goal_var_adrs};
}

Arg take_next() {
  goal_arg_next();
  return Arg{goal_work, goal_arg, goal_var_adrs};
}

bool is_int(const Arg& a) { return (a.work & 0x70000000u) == 0x40000000u; }
bool is_atom(const Arg& a) { return (a.work & 0x70000000u) == 0x50000000u; }
bool is_unbound(const Arg& a) { return a.work == kArgUnbound; }

void bind_int_at(std::uint32_t cell, std::uint32_t value) {
  // After all arguments are read, goal_var_adrs belongs to the last one, so the saved cell is put
  // back first.
  goal_var_adrs = cell;
  bind_int(value);
}

// Integers are unsigned and wrap modulo 2^28.
std::uint32_t wrap(std::uint64_t v) { return static_cast<std::uint32_t>(v) & kValueMask; }

// The mask also clears 2^28 to 2^31: 27 gives 0x8000000, but 28 already gives 0.
std::uint32_t power_of_two(std::uint32_t x) {
  std::uint32_t p = 1;
  for (std::uint32_t i = 0; i < x && p != 0; ++i) p <<= 1;  // 32-bit doubling: 2^32 and up is 0
  return p & kValueMask;
}

// plus, minus, multiply, divide, mod: A and B integers, C unbound.
template <typename Op>
int three_int(const char* name, Op op) {
  // Separate statements fix the order of decoding, since each take moves goal_posit.
  const Arg a = take_first();
  const Arg b = take_next();
  const Arg c = take_next();
  if (!is_int(a) || !is_int(b) || !is_unbound(c)) arg_mismatch(name);
  std::uint32_t result;
  if (!op(a.value, b.value, &result)) arg_mismatch(name);
  bind_int_at(c.cell, result);
  return 0;
}

// Works in both directions: add1(5, Y) gives 6 and add1(X, 5) gives 4. A delta of -1 becomes
// 0xFFFFFFFF, and the mask in wrap() makes the sum right again; sub1 of 0 gives 0x0FFFFFFF. Two
// integers fail, even when they differ by delta.
int step(int delta) {
  const Arg x = take_first();
  const Arg y = take_next();
  if (is_int(x) && is_unbound(y)) {
    bind_int_at(y.cell, wrap(std::uint64_t{x.value} + static_cast<std::uint32_t>(delta)));
    return 0;
  }
  if (is_unbound(x) && is_int(y)) {
    bind_int_at(x.cell, wrap(std::uint64_t{y.value} - static_cast<std::uint32_t>(delta)));
    return 0;
  }
  return 1;
}

[[noreturn]] void exp_mismatch(const char* name, const char* detail) {
  std::printf("prolog: crash in %s(). argument are miss match\n", name);
  if (detail != nullptr) std::fputs(detail, stdout);
  aim_abort();
}

int exp_family(const char* name, bool round_up) {
  const Arg x = take_first();
  const Arg y = take_next();
  if (is_int(x)) {
    if (!is_unbound(y)) exp_mismatch(name, "first argument is INT, but second argument is not UNDEF\n");
    bind_int_at(y.cell, power_of_two(x.value));
    return 0;
  }
  if (is_unbound(x)) {
    if (!is_int(y)) exp_mismatch(name, "first argument is UNDEF, but second argument is not INT\n");
    // For 10, rounding down gives 3 and rounding up gives 4; for 8 both give 3. Rounding up starts
    // at 1, so 0, 1 and 2 all give 1. Values stay below 2^28, so p cannot overflow.
    std::uint32_t n, p = 2;
    if (round_up) {
      for (n = 1; p < y.value; ++n) p <<= 1;
    } else {
      for (n = 0; p <= y.value; ++n) p <<= 1;
    }
    bind_int_at(x.cell, n);
    return 0;
  }
  exp_mismatch(name, nullptr);
}

// Both integers or both atoms.
bool same_kind(const Arg& a, const Arg& b) {
  return (is_int(a) && is_int(b)) || (is_atom(a) && is_atom(b));
}

}  // namespace

int blt_add1() { return step(1); }
int blt_sub1() { return step(-1); }

int blt_plus() {
  return three_int("plus", [](std::uint32_t a, std::uint32_t b, std::uint32_t* r) {
    *r = wrap(std::uint64_t{a} + b);
    return true;
  });
}

int blt_minus() {
  // A negative difference wraps: 3 - 5 gives 0x0FFFFFFE.
  return three_int("minus", [](std::uint32_t a, std::uint32_t b, std::uint32_t* r) {
    *r = (a - b) & kValueMask;
    return true;
  });
}

int blt_multiply() {
  return three_int("multiply", [](std::uint32_t a, std::uint32_t b, std::uint32_t* r) {
    *r = wrap(std::uint64_t{a} * b);
    return true;
  });
}

// A zero divisor is the caller's mistake, like an argument of the wrong kind.
int blt_divide() {
  return three_int("divide", [](std::uint32_t a, std::uint32_t b, std::uint32_t* r) {
    if (b == 0) return false;
    *r = a / b;
    return true;
  });
}

int blt_mod() {
  return three_int("mod", [](std::uint32_t a, std::uint32_t b, std::uint32_t* r) {
    if (b == 0) return false;
    *r = a % b;
    return true;
  });
}

int blt_divide_rem() {
  const Arg a = take_first();
  const Arg b = take_next();
  const Arg q = take_next();
  const Arg r = take_next();
  // One variable passed for both results is refused, because the remainder would overwrite the
  // quotient. All checks come before the first binding.
  if (!is_int(a) || !is_int(b) || !is_unbound(q) || !is_unbound(r) || b.value == 0 ||
      q.cell == r.cell)
    arg_mismatch("divide_rem");
  bind_int_at(q.cell, a.value / b.value);
  bind_int_at(r.cell, a.value % b.value);
  return 0;
}

int blt_exp2() { return exp_family("exp2", false); }
int blt_exp2u() { return exp_family("exp2u", true); }

// Atoms are compared by handle, not by spelling, so their order is not alphabetical.
int blt_bigger() {
  const Arg a = take_first();
  const Arg b = take_next();
  if (!same_kind(a, b)) arg_mismatch("bigger");
  return a.value > b.value ? 0 : 1;
}

int blt_equal() {
  const Arg a = take_first();
  const Arg b = take_next();
  if (!same_kind(a, b)) arg_mismatch("equal");
  return a.value == b.value ? 0 : 1;
}

int blt_notequal() {
  const Arg a = take_first();
  const Arg b = take_next();
  if (!same_kind(a, b)) {
    std::fputs("prolog: notequal: args are type error\n", stdout);
    aim_abort();
  }
  return a.value != b.value ? 0 : 1;
}

int blt_nonvar() {
  goal_arg_link();
  // A kArgPsu argument counts as unbound here and in blt_var, which keeps the two tests exact
  // opposites.
  return (goal_work == kArgUnbound || goal_work == kArgPsu) ? 1 : 0;
}

int blt_var() {
  goal_arg_link();
  return (goal_work == kArgUnbound || goal_work == kArgPsu) ? 0 : 1;
}

int blt_atom() {
  goal_arg_link();
  return arg_is_atom() ? 0 : 1;
}

int blt_integer() {
  goal_arg_link();
  return arg_is_int() ? 0 : 1;
}

int blt_alpha_name() {
  goal_arg_link();
  if (!arg_is_atom()) return 1;
  // The key begins with the name, so an empty name shows the arity mark here and fails.
  const char c = atom_key(goal_arg)[0];
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? 0 : 1;
}

// Succeeds once for each time the flag is set, as reading it clears it.
int blt_cmp() {
  if (!fail_cnd_flg) return 1;
  fail_cnd_flg = 0;
  return 0;
}

int blt_string_cat() {
  const Arg a = take_first();
  const Arg b = take_next();
  const Arg c = take_next();
  if (!is_atom(a) || !is_atom(b) || !is_unbound(c)) arg_mismatch("string_cat");
  std::string name = atom_name(a.value);
  // Only the first name is cut, at its first dot: "top.v" and "_out" give "top_out".
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  name += atom_name(b.value);
  const std::uint32_t handle = atom_value(name.c_str(), 0);
  goal_var_adrs = c.cell;
  bind_atom(handle);
  return 0;
}

}  // namespace velquor::prolog
