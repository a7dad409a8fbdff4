// Every operator against a plain per-bit model of the four-state rules, on random values of
// widths 1 to 300 with unknown and pseudo bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "sim/model/selectors.h"
#include "sim/model/tests/value_testing.h"
#include "sim/model/value_ops.h"

namespace velquor::model {
namespace {

using testing::Bits;
using testing::from_value;
using testing::text;
using testing::to_value;

// The codes index the tables below, and their order matters: a test for >= U means "not known",
// which also takes in the two extra merge states 4 and 5.
constexpr int Z = 0, O = 1, U = 2, P = 3;

// ---- the model --------------------------------------------------------------------------------

int and1(int a, int b) {
  // A known 0 decides whatever the other operand is. Without one, pseudo wins over unknown, so u
  // and ? give ?.
  static const int t[4][4] = {{Z, Z, Z, Z}, {Z, O, U, P}, {Z, U, U, P}, {Z, P, P, P}};
  return t[a][b];
}
int or1(int a, int b) {
  // The mirror of and1: a known 1 decides, and otherwise pseudo again wins over unknown.
  static const int t[4][4] = {{Z, O, U, P}, {O, O, O, O}, {U, O, U, P}, {P, O, P, P}};
  return t[a][b];
}
int xor1(int a, int b) {
  // No operand value can decide an exclusive or, and here unknown wins over pseudo, the reverse of
  // and1 and or1.
  static const int t[4][4] = {{Z, O, U, P}, {O, Z, U, P}, {U, U, U, U}, {P, P, U, P}};
  return t[a][b];
}
// Unknown and pseudo bits pass through unchanged.
int com1(int a) { return a == Z ? O : a == O ? Z : a; }

// sum and carry-out for carry-in c, rows a, columns b.
struct SC {
  int s, c;
};
// Indexed as [carry][a][b]. The sum is unknown if one input is, else pseudo if one is. The carry
// stays known where two inputs settle it: carry 1, a 1 and b u give sum u but carry 1. Two unknown
// inputs with a pseudo one carry u, which and1 and or1 would not yield because they let pseudo
// win.
const SC kAdd[4][4][4] = {
    {{{Z, Z}, {O, Z}, {U, Z}, {P, Z}},
     {{O, Z}, {Z, O}, {U, U}, {P, P}},
     {{U, Z}, {U, U}, {U, U}, {U, P}},
     {{P, Z}, {P, P}, {U, P}, {P, P}}},
    {{{O, Z}, {Z, O}, {U, U}, {P, P}},
     {{Z, O}, {O, O}, {U, O}, {P, O}},
     {{U, U}, {U, O}, {U, U}, {U, P}},
     {{P, P}, {P, O}, {U, P}, {P, P}}},
    {{{U, Z}, {U, U}, {U, U}, {U, P}},
     {{U, U}, {U, O}, {U, U}, {U, P}},
     {{U, U}, {U, U}, {U, U}, {U, U}},
     {{U, P}, {U, P}, {U, U}, {U, P}}},
    {{{P, Z}, {P, P}, {U, P}, {P, P}},
     {{P, P}, {P, O}, {U, P}, {P, P}},
     {{U, P}, {U, P}, {U, U}, {U, P}},
     {{P, P}, {P, P}, {U, P}, {P, P}}},
};

// Index 0 is the lowest bit, so zeros are added at the top. A smaller w cuts the high bits off
// instead, which the tests use to give both operands one width.
Bits extend(Bits a, int w) {
  a.resize(w, Z);
  return a;
}

// The narrower operand is padded with known zeros, so the result has the larger of the two widths.
Bits map2(const Bits& a, const Bits& b, int (*f)(int, int)) {
  const int w = static_cast<int>(std::max(a.size(), b.size()));
  const Bits x = extend(a, w), y = extend(b, w);
  Bits r(w);
  for (int i = 0; i < w; ++i) r[i] = f(x[i], y[i]);
  return r;
}

// Ripples the carry from bit 0 upward, since each table lookup needs the carry of the bit below.
// The carry out of the top bit is dropped.
Bits add_ref(const Bits& a, const Bits& b, int carry) {
  const int w = static_cast<int>(std::max(a.size(), b.size()));
  const Bits x = extend(a, w), y = extend(b, w);
  Bits r(w);
  for (int i = 0; i < w; ++i) {
    const SC sc = kAdd[carry][x[i]][y[i]];
    r[i] = sc.s;
    carry = sc.c;
  }
  return r;
}

// Adds the complement of b with a carry-in of 1. b is extended before it is complemented, so its
// padding turns into ones; the other order would leave zeros there. With 4 bits, 2 - 3 is 0010 +
// 1100 + 1 = 1111.
Bits sub_ref(const Bits& a, const Bits& b, int width) {
  Bits nb = extend(b, width);
  for (int& s : nb) s = com1(s);
  return add_ref(extend(a, width), nb, O);
}

// One known difference at any position makes the result 0, even after uncertain bits were noted,
// because the two marks are consulted after the whole scan. A pseudo bit facing an unknown one
// counts as unknown alone; if both marks end up set, pseudo wins.
int eq_ref(const Bits& a, const Bits& b) {
  const int w = static_cast<int>(std::max(a.size(), b.size()));
  const Bits x = extend(a, w), y = extend(b, w);
  bool pseudo = false, unknown = false;
  for (int i = 0; i < w; ++i) {
    if ((x[i] == O && y[i] == Z) || (x[i] == Z && y[i] == O)) return Z;
    if ((x[i] == P && y[i] != U) || (y[i] == P && x[i] != U)) pseudo = true;
    if (x[i] == U || y[i] == U) unknown = true;
  }
  return pseudo ? P : unknown ? U : O;
}

// The first-generation simulator's equality: known ones that lie apart decide at once.
int cmp_ref(const Bits& a, const Bits& b) {
  // A 1 facing u or ? already counts as a difference here, whereas eq_ref would leave that pair
  // uncertain. This needs a full pass of its own before the uncertain bits are weighed.
  const int w = static_cast<int>(std::max(a.size(), b.size()));
  const Bits x = extend(a, w), y = extend(b, w);
  for (int i = 0; i < w; ++i)
    if ((x[i] == O) != (y[i] == O)) return Z;
  bool pseudo = false, unknown = false;
  for (int i = 0; i < w; ++i) {
    if ((x[i] == P && y[i] != U) || (y[i] == P && x[i] != U)) pseudo = true;
    if (x[i] == U || y[i] == U) unknown = true;
  }
  return pseudo ? P : unknown ? U : O;
}

// The extra top bit receives the borrow, so it is 1 exactly when known operands satisfy a < b. For
// 2 < 3 in two bits: 010 + 100 + 1 = 111, top bit 1. For 3 < 2: 011 + 101 + 1 leaves 001, top bit
// 0.
int lt_ref(const Bits& a, const Bits& b) {
  const int w = static_cast<int>(std::max(a.size(), b.size()));
  return sub_ref(extend(a, w + 1), b, w + 1)[w];
}

// Combines equality with less-than. A known inequality leaves the answer to lt_ref. With unknown
// equality a "not less" cannot stand as 0, since the values may still be equal, so it becomes u.
// With pseudo equality just a known "less" survives, and the rest turns pseudo.
int le_ref(const Bits& a, const Bits& b) {
  const int e = eq_ref(a, b);
  if (e == O) return O;
  const int l = lt_ref(a, b);
  if (e == Z) return l;
  if (e == U) return l != Z ? l : U;
  return l == O ? O : P;
}

// For kinds 0 and 1 the deciding state is looked for first, then pseudo before unknown, matching
// and1 and or1. Parity has no deciding state and ranks unknown above pseudo, as xor1 does; with
// all bits known it is the count of ones modulo 2.
int reduce_ref(const Bits& a, int kind) {
  auto has = [&](int s) { return std::find(a.begin(), a.end(), s) != a.end(); };
  if (kind == 0) return has(Z) ? Z : has(P) ? P : has(U) ? U : O;
  if (kind == 1) return has(O) ? O : has(P) ? P : has(U) ? U : Z;
  if (has(U)) return U;
  if (has(P)) return P;
  return static_cast<int>(std::count(a.begin(), a.end(), O) & 1);
}

// The order of the two positions sets the direction. With first 5 and last 2, r[0] is v[2] and
// r[3] is v[5]; with first 2 and last 5 the field comes out reversed, r[0] being v[5]. Positions
// beyond the value read as 0.
Bits pickup_ref(const Bits& v, int first, int last) {
  const int w = std::abs(first - last) + 1;
  Bits r(w, Z);
  if (std::min(first, last) >= static_cast<int>(v.size())) return r;
  for (int j = 0; j < w; ++j) {
    const int i = first >= last ? last + j : last - j;
    r[j] = i < static_cast<int>(v.size()) ? v[i] : Z;
  }
  return r;
}

// The low operand keeps its positions from index 0 and the high one follows it.
Bits cat_ref(const Bits& high, const Bits& low) {
  Bits r = low;
  r.insert(r.end(), high.begin(), high.end());
  return r;
}

// Widening repeats the top bit in whatever state it is, uncertain ones included, unlike extend,
// which pads with zeros. The value must have at least one bit.
Bits exp_ref(const Bits& v, int width) {
  if (width <= static_cast<int>(v.size())) return Bits(v.begin(), v.begin() + width);
  Bits r = v;
  r.resize(width, v.back());
  return r;
}

// Shift cores with a known count (mode 0 logical, 1 arithmetic, 2 rotate).
Bits shl_ref(const Bits& v, std::uint64_t n, int mode) {
  const int w = static_cast<int>(v.size());
  Bits r(w, Z);
  for (int i = 0; i < w; ++i) {
    if (mode == 2) {
      // The count is reduced modulo w first, and w is added because a C++ remainder can be
      // negative. With w 8, n 3 and i 1: (1 - 3) % 8 is -2, which becomes 6, so bit 1 comes from
      // v[6].
      r[i] = v[((i - static_cast<std::int64_t>(n % w)) % w + w) % w];
    } else if (n < static_cast<std::uint64_t>(w) && i >= static_cast<int>(n)) {
      r[i] = v[i - n];
    }
  }
  return r;
}
// The count is 64 bits wide so that i + n cannot wrap for counts near 2^32; such a count must land
// in the fill branches. Mode 1 fills with the top bit's state, known or not.
Bits shr_ref(const Bits& v, std::uint64_t n, int mode) {
  const int w = static_cast<int>(v.size());
  Bits r(w, Z);
  for (int i = 0; i < w; ++i) {
    if (mode == 2) {
      r[i] = v[(i + n % w) % w];
    } else if (i + n < static_cast<std::uint64_t>(w)) {
      r[i] = v[i + n];
    } else if (mode == 1) {
      r[i] = v[w - 1];
    }
  }
  return r;
}

// Unknown merge with the remembered value: states 0 1 u ? plus 4 = "? met 0", 5 = "? met 1".
int umerge(int acc, int in) {
  // Rows are the accumulated state, columns the incoming one. Unknown absorbs everything. States 4
  // and 5 remember a known bit beside a pseudo one, so 0 ? 1 goes 4, then u. A further ? erases
  // that memory: 0 ? ? 1 goes 4, ?, 5, which reads as pseudo. The number and order of merges
  // therefore matter, and a model that visits repeated words differently can get another result.
  static const int t[6][4] = {{Z, U, U, 4}, {U, O, U, 5}, {U, U, U, U},
                              {4, 5, U, P}, {4, U, U, P}, {U, 5, U, P}};
  return t[acc][in];
}
// Keeps a state on which both sides agree; every disagreement is pseudo, even 0 against u.
int pmerge(int acc, int in) { return acc == in ? acc : P; }
// Drops the remembered value once merging is over, so states 4 and 5 leave as pseudo.
int plain(int s) { return s >= 4 ? P : s; }

// Candidates of a selector in counting order over the listed positions, lowest first.
std::vector<std::uint32_t> candidates(std::uint32_t start, const std::vector<int>& positions) {
  // Each k picks one subset of the positions. Start 1 with positions 1 and 3 gives 1, 3, 9, 11.
  // The values ascend because the positions do and start holds 0 at each of them; enumerate_ref
  // relies on this to skip runs. The 64-bit shift keeps the bound valid even for 32 positions, and
  // an empty list gives start alone.
  std::vector<std::uint32_t> r;
  for (std::uint64_t k = 0; k < (std::uint64_t{1} << positions.size()); ++k) {
    std::uint32_t c = start;
    for (std::size_t j = 0; j < positions.size(); ++j) {
      if (k & (std::uint64_t{1} << j)) c |= 1u << positions[j];
    }
    r.push_back(c);
  }
  return r;
}

// A read that lands in a run of addresses holding one shared word goes on with the first
// candidate above the run (`run_end` gives the run's last address).
Bits enumerate_ref(const Bits& sel, const std::function<Bits(std::uint32_t)>& f,
                   const std::function<std::uint32_t(std::uint32_t)>& run_end = nullptr) {
  // Works in two levels. For each assignment of the pseudo bits, all assignments of the unknown
  // bits are merged with umerge; those results are then merged with pmerge. Selector bits from 32
  // upward are ignored.
  std::uint32_t data = 0;
  std::vector<int> un, ps;
  for (int i = 0; i < std::min<int>(32, static_cast<int>(sel.size())); ++i) {
    if (sel[i] == O) data |= 1u << i;
    if (sel[i] == U) un.push_back(i);
    if (sel[i] == P) ps.push_back(i);
  }
  Bits out;
  bool first_outer = true;
  for (std::uint32_t base : candidates(data, ps)) {
    Bits acc;
    bool first = true;
    // Starts again at 0 for every base, so a run entered under one pseudo assignment is read
    // afresh under the next. It is 64 bits wide because a run may end at 0xFFFFFFFF, and one more
    // would wrap to 0 and skip nothing.
    std::uint64_t next = 0;  // candidates below this one were skipped as part of a run
    for (std::uint32_t c : candidates(base, un)) {
      if (c < next) continue;
      next = run_end ? std::uint64_t{run_end(c)} + 1 : 0;
      const Bits r = f(c);
      if (first) {
        acc = r;
        first = false;
      } else {
        for (std::size_t i = 0; i < r.size(); ++i) acc[i] = umerge(acc[i], r[i]);
      }
    }
    for (int& s : acc) s = plain(s);
    if (first_outer) {
      out = acc;
      first_outer = false;
    } else {
      for (std::size_t i = 0; i < acc.size(); ++i) out[i] = pmerge(out[i], acc[i]);
    }
  }
  return out;
}

// Apart from fully pseudo or fully unknown inputs, just the outputs that can be reached become
// uncertain. With bit 1 set and bit 0 unknown, outputs 2 and 3 are u while 0 and 1 stay known 0. A
// single pseudo bit makes all the reachable outputs pseudo.
Bits dec_ref(const Bits& v) {
  const int n = static_cast<int>(v.size());
  const int w = 1 << n;
  if (std::all_of(v.begin(), v.end(), [](int s) { return s == P; })) return Bits(w, P);
  if (std::all_of(v.begin(), v.end(), [](int s) { return s == U; })) return Bits(w, U);
  Bits r(w, Z);
  const bool pseudo = std::find(v.begin(), v.end(), P) != v.end();
  std::uint32_t data = 0;
  std::vector<int> xs;
  for (int i = 0; i < n; ++i) {
    if (v[i] == O) data |= 1u << i;
    if (v[i] >= U) xs.push_back(i);
  }
  if (xs.empty()) {
    r[data] = O;
    return r;
  }
  for (std::uint32_t c : candidates(data, xs)) r[c] = pseudo ? P : U;
  return r;
}

// Priority encoder: scan from the top; unknown and pseudo bits above the first known 1 are
// candidates whose set bits turn the position field's bits unknown (pseudo once a pseudo bit was
// met); a full field of unknown or pseudo bits stops merging and lets known ones pass.
Bits enc_ref(const Bits& v) {
  const int n = static_cast<int>(v.size());
  // The position field needs enough bits for n - 1: five input bits take b = 3, one input bit
  // takes none. The flag goes above the field, which makes the result b + 1 bits wide.
  int b = 0;
  while ((1 << b) <= n - 1) ++b;
  std::vector<int> field(b, Z);
  bool met = false, pseudo_met = false;
  // The b > 0 test matters for a one-bit input: all_of is true on an empty field, and a known 1
  // there would be passed over instead of ending the scan.
  auto full = [&] {
    return b > 0 && std::all_of(field.begin(), field.end(), [](int s) { return s >= U; });
  };
  // Zero bits of p merge as known 0 and set bits as uncertain. Position 5 merged into an empty
  // three-bit field turns bits 0 and 2 to u and leaves bit 1 at 0.
  auto merge = [&](int p) {
    for (int j = 0; j < b; ++j) {
      field[j] = umerge(field[j], ((p >> j) & 1) ? (pseudo_met ? P : U) : Z);
    }
    met = true;
  };
  int ended = -1;
  for (int i = n - 1; i >= 0; --i) {
    if (v[i] == Z) continue;
    if (v[i] == O) {
      if (full()) continue;
      ended = i;
      break;
    }
    // Set before the merge so that this bit's own position already enters as pseudo. It stays set
    // for the lower positions, and it is recorded even when the field is full because the flag
    // depends on it.
    if (v[i] == P) pseudo_met = true;
    if (!full()) merge(i);
  }
  int flag;
  // A known 1 gives an exact position when nothing uncertain lay above it; otherwise its position
  // is merged like the others. The flag is 0 in both cases. Without such an end the flag is 1 if
  // every bit was 0, and uncertain otherwise, which includes known ones passed over after the
  // field filled up.
  if (ended >= 0) {
    if (met) {
      merge(ended);
    } else {
      for (int j = 0; j < b; ++j) field[j] = (ended >> j) & 1;
    }
    flag = Z;
  } else {
    flag = !met ? O : pseudo_met ? P : U;
  }
  Bits r(b + 1);
  for (int j = 0; j < b; ++j) r[j] = plain(field[j]);
  r[b] = flag;
  return r;
}

// value_event_check(new, old): a position differs where new is not pseudo and the states differ
// or old is pseudo there.
int event_ref(const Bits& now, const Bits& old) {
  // Both values must have the same width. The result depends on whether the old value held a
  // pseudo bit: a difference gives -1 if so and -2 if not. Without a difference, new pseudo bits
  // give 1 or 2 in the same way, and 0 means no event.
  bool differ = false;
  const bool now_pseudo = std::find(now.begin(), now.end(), P) != now.end();
  const bool old_pseudo = std::find(old.begin(), old.end(), P) != old.end();
  bool pseudo_where_old_none = false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != P && (now[i] != old[i] || old[i] == P)) differ = true;
    if (now[i] == P && old[i] != P) pseudo_where_old_none = true;
  }
  if (!old_pseudo) return differ ? -2 : now_pseudo ? 2 : 0;
  if (differ) return -1;
  return pseudo_where_old_none ? 1 : 0;
}

// The status the operators are expected to leave: 2 as soon as one result bit is pseudo. Unknown
// bits alone still give 1.
int status_of(const Bits& b) { return std::find(b.begin(), b.end(), P) != b.end() ? 2 : 1; }

// ---- the checks -------------------------------------------------------------------------------

class CrossCheck : public ::testing::Test {
 protected:
  // The fixture is constructed anew for each test, so every test starts from this seed and its
  // inputs do not depend on which tests ran before.
  std::mt19937 rng{20261217};
  int width() { return std::uniform_int_distribution<int>(1, 300)(rng); }
  int small_width() { return std::uniform_int_distribution<int>(1, 40)(rng); }
  Bits random(int w) { return testing::random_bits(rng, w); }
};

// One result object r serves all operators in turn although their widths differ, so state left
// over from a wider result would show up in the next comparison.
TEST_F(CrossCheck, LogicAndArithmetic) {
  for (int round = 0; round < 600; ++round) {
    const int wa = round % 3 == 0 ? small_width() : width();
    const int wb = round % 4 == 0 ? wa : width();
    const Bits a = random(wa), b = random(wb);
    VALUE va, vb, r;
    to_value(a, &va);
    to_value(b, &vb);
    struct Case {
      const char* name;
      AssocOp op;
      Bits want;
    } cases[] = {
        {"and", vorn_and, map2(a, b, and1)},
        {"or", vorn_or, map2(a, b, or1)},
        {"xor", vorn_xor, map2(a, b, xor1)},
        {"add", func_add, add_ref(a, b, Z)},
        {"sub", func_sub, sub_ref(a, b, std::max(wa, wb))},
        {"cat", vorn_cat, cat_ref(a, b)},
    };
    for (const Case& c : cases) {
      VALUE* got = c.op(&va, &vb, &r);
      ASSERT_EQ(text(got), text(c.want)) << c.name << " " << text(a) << " " << text(b);
      // The status is a global that the operators overwrite, so it is read before the second call
      // below.
      ASSERT_EQ(VORN_func_status, status_of(c.want)) << c.name;
      // A one-word-at-a-time operator gives the same into a fresh result and into an operand.
      VALUE* fresh = c.op(&va, &vb, nullptr);
      ASSERT_EQ(text(fresh), text(c.want)) << c.name;
      value_free(fresh);
    }
    const Bits com = [&] {
      Bits r = a;
      for (int& s : r) s = com1(s);
      return r;
    }();
    ASSERT_EQ(text(vorn_com(&va, &r)), text(com));
    ASSERT_EQ(VORN_func_status, status_of(com));
  }
}

TEST_F(CrossCheck, ComparisonsAndReductions) {
  for (int round = 0; round < 800; ++round) {
    const int wa = round % 2 ? small_width() : width();
    const int wb = round % 3 ? wa : width();
    Bits a = random(wa), b = random(wb);
    // Random operands are rarely equal, so some rounds copy a. When wb is smaller the copy is a
    // cut to wb bits, and the known ones lost may then make the two differ.
    if (round % 5 == 0) b = extend(a, wb);  // equal values are the interesting case for eq
    VALUE va, vb, r;
    to_value(a, &va);
    to_value(b, &vb);
    // The greater-than forms have no model of their own; they are the less-than forms with the
    // operands exchanged.
    struct Case {
      const char* name;
      AssocOp op;
      int want;
    } cases[] = {
        {"eq", func_eq, eq_ref(a, b)}, {"ne", func_ne, com1(eq_ref(a, b))},
        {"cmp", func_cmp, cmp_ref(a, b)},
        {"lt", func_lt, lt_ref(a, b)}, {"gt", func_gt, lt_ref(b, a)},
        {"le", func_le, le_ref(a, b)}, {"ge", func_ge, le_ref(b, a)},
    };
    for (const Case& c : cases) {
      ASSERT_EQ(text(c.op(&va, &vb, &r)), text(Bits{c.want}))
          << c.name << " " << text(a) << " " << text(b);
      ASSERT_EQ(VORN_func_status, status_of(Bits{c.want})) << c.name;
      ASSERT_EQ(text(c.op(&va, &vb, nullptr)), text(Bits{c.want})) << c.name;
    }
    for (int kind = 0; kind < 3; ++kind) {
      const MonaryOp op = kind == 0 ? func_rand : kind == 1 ? func_ror : func_rxor;
      const Bits want{reduce_ref(a, kind)};
      ASSERT_EQ(text(op(&va, &r)), text(want)) << kind << " " << text(a);
      ASSERT_EQ(VORN_func_status, status_of(want)) << kind;
    }
  }
}

TEST_F(CrossCheck, FieldsExtensionAndShiftCores) {
  for (int round = 0; round < 500; ++round) {
    const int w = width();
    const Bits a = random(w);
    VALUE va, r;
    to_value(a, &va);
    // Both ends may lie up to 20 positions past the value and come in either order, which covers
    // reversed fields and fields partly or wholly outside.
    const int first = std::uniform_int_distribution<int>(0, w + 20)(rng);
    const int last = std::uniform_int_distribution<int>(0, w + 20)(rng);
    ASSERT_EQ(text(vorn_pickup(&va, first, last, &r)), text(pickup_ref(a, first, last)))
        << text(a) << " " << first << " " << last;
    ASSERT_EQ(VORN_func_status, status_of(pickup_ref(a, first, last)));
    const int ew = std::uniform_int_distribution<int>(1, 320)(rng);
    ASSERT_EQ(text(vorn_exp(&va, ew, &r)), text(exp_ref(a, ew)));
    ASSERT_EQ(VORN_func_status, status_of(exp_ref(a, ew)));
    // Every seventh round takes a count from 0xFFFFFFF0 to 0xFFFFFFFF, where adding a bit index in
    // 32 bits would wrap. The other rounds stay within five of the width.
    const std::uint32_t n = round % 7 == 0
                                ? 0xFFFFFFF0u + round % 16
                                : std::uniform_int_distribution<std::uint32_t>(0, w + 5)(rng);
    for (int mode = 0; mode < 3; ++mode) {
      if (mode != 1) {
        ASSERT_EQ(text(shift_left(&va, n, &r, mode)), text(shl_ref(a, n, mode)))
            << mode << " " << n;
      }
      ASSERT_EQ(text(shift_right(&va, n, &r, mode)), text(shr_ref(a, n, mode))) << mode << " " << n;
    }
  }
}

// Shift amounts with uncertain bits, including bits far above the width.
TEST_F(CrossCheck, UncertainShiftAmounts) {
  struct Entry {
    AssocOp op;
    bool left;
    int mode;
  } entries[] = {{vorn_sft_ll, true, 0},
                 {vorn_sft_lr, true, 2},
                 {vorn_sft_rl, false, 0},
                 {vorn_sft_ra, false, 1},
                 {vorn_sft_rr, false, 2}};
  for (int round = 0; round < 160; ++round) {
    const int w = round % 4 == 0 ? width() : small_width();
    const Bits v = random(w);
    // At most 11 uncertain amount bits, anywhere among the low 32.
    std::uint32_t x = 0, d = std::uniform_int_distribution<std::uint32_t>()(rng);
    // Two rounds in three keep the known part of the amount below 64, so many candidates land
    // inside the value and not just past its end.
    if (round % 3 != 0) d &= 0x3F;
    // Positions may repeat, so this is an upper limit. It holds the reference, which visits each
    // candidate, to at most 2^11 = 2048 evaluations per operator.
    const int uncertain = std::uniform_int_distribution<int>(1, 11)(rng);
    const int span = round % 2 ? 32 : 9;
    for (int k = 0; k < uncertain; ++k)
      x |= 1u << std::uniform_int_distribution<int>(0, span - 1)(rng);
    // A position with its x bit set is unknown where d is 0 and pseudo where d is 1. These two
    // lines make pure cases; the remaining rounds mix both kinds.
    if (round % 5 == 0) d &= ~x;  // unknown only
    if (round % 5 == 1) d |= x;   // pseudo only
    const int aw = round % 3 == 0 ? 32 : std::uniform_int_distribution<int>(span, 40)(rng);
    const Bits amount = testing::word_bits(x, d, aw);
    VALUE vv, va, r;
    to_value(v, &vv);
    to_value(amount, &va);
    for (const Entry& e : entries) {
      const Bits want = enumerate_ref(amount, [&](std::uint32_t n) {
        return e.left ? shl_ref(v, n, e.mode) : shr_ref(v, n, e.mode);
      });
      ASSERT_EQ(text(e.op(&va, &vv, &r)), text(want))
          << "mode " << e.mode << " left " << e.left << " value " << text(v) << " amount "
          << text(amount);
      ASSERT_EQ(VORN_func_status, status_of(want));
    }
  }
}

// A memory of runs of addresses that share one word (a read skips the rest of its run);
// addresses past the end read unknown.
class RunWordMemory : public MemoryReader {
 public:
  // lasts must be non-empty and ascending with one entry per run, since length() takes its last
  // element and run_of searches it by bisection.
  RunWordMemory(int width, std::vector<Bits> runs, std::vector<std::uint32_t> lasts)
      : width_(width), runs_(std::move(runs)), lasts_(std::move(lasts)) {}
  int width() const override { return width_; }
  std::uint32_t length() const override { return lasts_.back() + 1; }
  void restart() override {}
  std::uint32_t read(std::uint32_t address, std::uint32_t* out) override {
    const std::size_t k = run_of(address);  // read_mem never asks past the end
    VALUE v;
    to_value(runs_.at(k), &v);
    for (int i = 0; i < v.nwords(); ++i) out[i] = v.words()[i];
    return lasts_.at(k);
  }
  // Unlike read, word and last also answer past the end, for the reference model: an unknown word,
  // and one run that reaches up to the highest address.
  Bits word(std::uint32_t c) const { return c < length() ? runs_[run_of(c)] : Bits(width_, U); }
  std::uint32_t last(std::uint32_t c) const { return c < length() ? lasts_[run_of(c)] : ~0u; }

 private:
  std::size_t run_of(std::uint32_t c) const {
    // Finds the first run whose last address is not below c. With lasts 3 and 9, address 3 falls
    // in run 0 and address 4 in run 1.
    return static_cast<std::size_t>(std::lower_bound(lasts_.begin(), lasts_.end(), c) -
                                    lasts_.begin());
  }
  int width_;
  std::vector<Bits> runs_;
  std::vector<std::uint32_t> lasts_;
};

// Every address a word of its own.
RunWordMemory per_address(int width, std::vector<Bits> words) {
  std::vector<std::uint32_t> lasts(words.size());
  for (std::size_t a = 0; a < words.size(); ++a) lasts[a] = static_cast<std::uint32_t>(a);
  return RunWordMemory(width, std::move(words), std::move(lasts));
}

TEST_F(CrossCheck, MemoryReadsWithUncertainAddresses) {
  for (int round = 0; round < 300; ++round) {
    const int w = small_width();
    const int length = std::uniform_int_distribution<int>(1, 100)(rng);
    std::vector<Bits> words;
    for (int a = 0; a < length; ++a) words.push_back(random(w));
    RunWordMemory memory = per_address(w, words);
    std::uint32_t x = 0, d = std::uniform_int_distribution<std::uint32_t>(0, 127)(rng);
    const int uncertain = std::uniform_int_distribution<int>(0, 10)(rng);
    const int span = round % 4 == 0 ? 32 : 8;
    for (int k = 0; k < uncertain; ++k) {
      x |= 1u << std::uniform_int_distribution<int>(0, span - 1)(rng);
    }
    if (round % 3 == 0) d &= ~x;
    const Bits address = testing::word_bits(x, d, round % 2 ? 32 : 40);
    VALUE va, r;
    to_value(address, &va);
    // No run end is passed, so each address past the end is merged separately. The result is
    // unaffected, because umerge turns every state into u on an unknown input and keeps it there.
    const Bits want = enumerate_ref(address, [&](std::uint32_t c) { return memory.word(c); });
    ASSERT_EQ(text(read_mem(memory, &va, &r)), text(want)) << text(address) << " length " << length;
    if (x != 0) {
      ASSERT_EQ(VORN_func_status, status_of(want));
    }
  }
}

TEST_F(CrossCheck, MemoryReadsOverRunsOfOneWord) {
  for (int round = 0; round < 400; ++round) {
    const int w = std::uniform_int_distribution<int>(1, 20)(rng);
    std::vector<Bits> runs;
    std::vector<std::uint32_t> lasts;
    std::uint32_t end = 0;
    const int nruns = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int k = 0; k < nruns; ++k) {
      end += std::uniform_int_distribution<std::uint32_t>(1, 9)(rng);
      lasts.push_back(end - 1);
      // Few distinct words with some pseudo bits: where skipping a repeat could change the merge.
      Bits word = random(w);
      // Odd rounds may repeat an earlier word in a separate run. Such a word is merged once per
      // run entered, which can matter for pseudo bits, so equal words must not be treated as one
      // run.
      if (k > 0 && round % 2) word = runs[std::uniform_int_distribution<int>(0, k - 1)(rng)];
      runs.push_back(word);
    }
    RunWordMemory memory(w, runs, lasts);
    std::uint32_t x = 0, d = std::uniform_int_distribution<std::uint32_t>(0, 127)(rng);
    const int uncertain = std::uniform_int_distribution<int>(1, 8)(rng);
    for (int k = 0; k < uncertain; ++k) {
      x |= 1u << std::uniform_int_distribution<int>(0, round % 4 == 0 ? 31 : 6)(rng);
    }
    if (round % 3 == 0) d &= ~x;
    const Bits address = testing::word_bits(x, d, 32);
    VALUE va, r;
    to_value(address, &va);
    // Passing the run ends makes the reference skip the same candidates as the memory's read
    // reports, so both sides merge the same sequence of words.
    const Bits want = enumerate_ref(
        address, [&](std::uint32_t c) { return memory.word(c); },
        [&](std::uint32_t c) { return memory.last(c); });
    ASSERT_EQ(text(read_mem(memory, &va, &r)), text(want))
        << text(address) << " length " << memory.length();
    ASSERT_EQ(VORN_func_status, status_of(want));
  }
}

TEST_F(CrossCheck, DecoderOnEveryFourBitInput) {
  for (int n = 1; n <= 4; ++n) {
    int total = 1;
    for (int i = 0; i < n; ++i) total *= 4;
    for (int k = 0; k < total; ++k) {
      Bits v(n);
      // Reads k as base-4 digits, one state per bit: for n = 2, k = 6 gives bit 0 = u and bit 1 =
      // 1. The loops cover all 4 + 16 + 64 + 256 = 340 inputs.
      for (int i = 0, t = k; i < n; ++i, t /= 4) v[i] = t % 4;
      VALUE vv, r;
      to_value(v, &vv);
      const Bits want = dec_ref(v);
      ASSERT_EQ(text(func_dec(&vv, &r)), text(want)) << text(v);
      ASSERT_EQ(VORN_func_status, status_of(want)) << text(v);
    }
  }
}

TEST_F(CrossCheck, CompareMatchAndMerge) {
  for (int round = 0; round < 600; ++round) {
    const int wa = small_width();
    const int wb = round % 2 ? wa : small_width();
    Bits a = random(wa), b = random(wb);
    if (round % 3 == 0) b = extend(a, wb);
    VALUE va, vb;
    to_value(a, &va);
    to_value(b, &vb);
    // value_cmp: known ones decide, then unknown, then pseudo.
    const int w = std::max(wa, wb);
    const Bits x = extend(a, w), y = extend(b, w);
    int cmp = O;
    bool unknown = false, pseudo = false;
    for (int i = 0; i < w; ++i) {
      if ((x[i] == O) != (y[i] == O)) cmp = Z;
      unknown |= x[i] == U || y[i] == U;
      pseudo |= x[i] == P || y[i] == P;
    }
    // Unknown ranks above pseudo here, the reverse of cmp_ref, and a pseudo bit facing an unknown
    // one counts for both marks.
    if (cmp != Z) cmp = unknown ? U : pseudo ? P : O;
    ASSERT_EQ(text(value_cmp(&va, &vb)), text(Bits{cmp})) << text(a) << " " << text(b);
    int match = 1;
    for (int i = 0; i < w; ++i) {
      // A pseudo bit on either side matches everything, while an unknown bit matches just another
      // unknown or a pseudo one.
      if (x[i] != P && y[i] != P && x[i] != y[i]) match = 0;
    }
    ASSERT_EQ(value_match(&va, &vb), match) << text(a) << " " << text(b);
    Bits merged = a;
    for (int i = 0; i < wa; ++i) {
      // Takes pseudo bits of a from b, or 0 beyond b's width. All other bits and the width stay
      // those of a.
      if (merged[i] == P) merged[i] = i < wb ? b[i] : Z;
    }
    ASSERT_EQ(text(value_merge(&va, &vb)), text(merged));
  }
}

TEST_F(CrossCheck, Encoder) {
  for (int round = 0; round < 3000; ++round) {
    const int w = round % 5 == 0 ? width() : std::uniform_int_distribution<int>(1, 20)(rng);
    Bits v = random(w);
    // Mostly zeros above a few uncertain bits: the interesting shapes for a priority encoder.
    if (round % 2) {
      for (int& s : v) {
        // Clears about three of four known ones, since the first known 1 would otherwise often end
        // the scan before several uncertain bits are merged.
        if (s == O && std::uniform_int_distribution<int>(0, 3)(rng) != 0) s = Z;
      }
    }
    VALUE vv, r;
    to_value(v, &vv);
    const Bits want = enc_ref(v);
    ASSERT_EQ(text(func_enc(&vv, &r)), text(want)) << text(v);
    ASSERT_EQ(VORN_func_status, status_of(want)) << text(v);
  }
}

TEST_F(CrossCheck, EventCheck) {
  for (int round = 0; round < 2000; ++round) {
    const int w = round % 3 ? std::uniform_int_distribution<int>(1, 6)(rng) : width();
    Bits now = random(w), old = random(w);
    if (round % 4 == 0) old = now;
    if (round % 4 == 1) {
      for (std::size_t i = 0; i < now.size(); ++i) {
        // Unrelated random values nearly always differ, which would hide the results 0, 1 and 2.
        // About three in four non-pseudo bits are copied from old, while the pseudo bits of now
        // stay as they are.
        if (now[i] != P && std::uniform_int_distribution<int>(0, 3)(rng)) now[i] = old[i];
      }
    }
    VALUE vn, vo;
    to_value(now, &vn);
    to_value(old, &vo);
    ASSERT_EQ(value_event_check(&vn, &vo), event_ref(now, old)) << text(now) << " " << text(old);
  }
}

}  // namespace
}  // namespace velquor::model
