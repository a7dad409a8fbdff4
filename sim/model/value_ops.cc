/*
 * Implements the operators on four-state values packed 16 positions to a word, with an x plane in
 * the high half and a d plane in the low half: 0 is x0 d0, 1 is x0 d1, unknown is x1 d0, pseudo is
 * x1 d1. Wider results are built in a destination value, or aside when that would disturb an
 * operand; one-bit results end in bit_result. Subtraction and less-than both become an addition of
 * a complement. The code relies on positions above a value's width being zero. Shared state is
 * VORN_func_status and the equality rule.
 */
#include "sim/model/value_ops.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>

namespace velquor::model {

namespace bits {

// Joins the tail of word i to the head of word i + 1, one plane at a time so that neither spills
// into the other. For pos = 20, positions 0..11 come from bits 4..15 of w[1] and 12..15 from bits
// 0..3 of w[2]. For pos = -4 the first four positions read zero and w[0] starts at position 4.
std::uint32_t chunk(const std::uint32_t* w, int n, int pos) {
  const int i = pos >> 4;  // floor, also for negative positions
  const int o = pos & 15;
  const std::uint32_t lo = (i >= 0 && i < n) ? w[i] : 0;
  if (o == 0) return lo;
  const std::uint32_t hi = (i + 1 >= 0 && i + 1 < n) ? w[i + 1] : 0;
  const std::uint32_t x = ((plane_x(lo) >> o) | (plane_x(hi) << (16 - o))) & 0xFFFFu;
  const std::uint32_t d = ((plane_d(lo) >> o) | (plane_d(hi) << (16 - o))) & 0xFFFFu;
  return make_word(x, d);
}

namespace {
// Both planes' mask of the positions of word j that lie in [from, end).
std::uint32_t span_mask(int j, int from, int end) {
  // For the range 20..39, word 1 gives lo = 4, hi = 16 and mask 0xFFF0; word 2 gives lo = 0, hi =
  // 8 and mask 0x00FF. The word must overlap the range, or the shift counts below fall out of
  // range.
  const int lo = std::max(from, j << 4) - (j << 4);
  const int hi = std::min(end, (j + 1) << 4) - (j << 4);
  const std::uint32_t m = ((hi == 16 ? 0xFFFFu : (1u << hi) - 1u) & ~((1u << lo) - 1u)) & 0xFFFFu;
  return (m << 16) | m;
}
}  // namespace

// Destination words are written while later source words are still to be read, so the two arrays
// should not overlap.
void copy(std::uint32_t* dst, int dst_pos, const std::uint32_t* src, int src_n, int src_pos,
          int count) {
  // Callers depend on this: a rotation by zero or a shift by the full width asks for an empty
  // copy.
  if (count <= 0) return;
  const int end = dst_pos + count;
  int j = dst_pos >> 4;
  // This path stops at the first word not wholly inside the range and leaves j there. Copying 40
  // positions from 0 to 0 moves words 0 and 1 here, and the masked loop merges the last 8.
  if (((dst_pos | src_pos) & 15) == 0) {
    // Word-aligned: whole words move as they are.
    for (int i = src_pos >> 4; ((j + 1) << 4) <= end; ++j, ++i) dst[j] = i < src_n ? src[i] : 0;
  }
  for (; (j << 4) < end; ++j) {
    const std::uint32_t mask = span_mask(j, dst_pos, end);
    // When dst_pos is inside a word, the first chunk begins before src_pos. With dst_pos = 20 and
    // src_pos = 0, word 1 reads from position -4, which puts source bit 0 at bit 20; the mask
    // discards the four positions before it.
    const std::uint32_t c = chunk(src, src_n, src_pos + ((j << 4) - dst_pos));
    dst[j] = (dst[j] & ~mask) | (c & mask);
  }
}

void fill(std::uint32_t* dst, int dst_pos, int count, std::uint32_t state) {
  if (count <= 0) return;
  // Spreads the one-bit state over each plane, so unknown (0x00010000) becomes 0xFFFF0000.
  const std::uint32_t word = (state & 0x00010000u ? 0xFFFF0000u : 0u) | (state & 1u ? 0xFFFFu : 0u);
  const int end = dst_pos + count;
  for (int j = dst_pos >> 4; (j << 4) < end; ++j) {
    const std::uint32_t mask = span_mask(j, dst_pos, end);
    dst[j] = (dst[j] & ~mask) | (word & mask);
  }
}

}  // namespace bits

namespace {

int clamp_width(long w) { return w > kValueMaxWidth ? kValueMaxWidth : static_cast<int>(w); }

// Looks at whole words without knowing the width, so a stray pseudo bit above the width would be
// counted.
bool words_have_pseudo(const std::uint32_t* w, int n) {
  std::uint32_t p = 0;
  for (int i = 0; i < n; ++i) p |= plane_x(w[i]) & plane_d(w[i]);
  return p != 0;
}

// A one-bit result in the given state (bit 0 of both planes).
VALUE* bit_result(VALUE* destination, std::uint32_t state) {
  VORN_func_status = state == 0x00010001u ? 2 : 1;
  // Shared constants must not be overwritten, so a constant destination is treated like a null
  // one. Callers finish reading their operands before calling, because the destination may be an
  // operand and is reshaped here.
  if (destination == nullptr || value_is_constant(destination)) {
    switch (state) {
      case 0x00000000u:
        return VALUE_zero;
      case 0x00000001u:
        return VALUE_one;
      case 0x00010000u:
        return VALUE_unknown;
      default:
        return VALUE_pseudo;
    }
  }
  destination->reshape(1);
  destination->words()[0] = state;
  return destination;
}

constexpr std::uint32_t kZero = 0x00000000u, kOne = 0x00000001u, kUnknown = 0x00010000u,
                        kPseudo = 0x00010001u;

// Runs a word-at-a-time two-operand operator; missing words of the narrower
// operand are zero words, which is what and, or and xor need beyond it.
template <typename F>
VALUE* binary_words(const VALUE* a, const VALUE* b, VALUE* destination, F f) {
  const int width = std::max(a->width, b->width);
  const int na = a->nwords(), nb = b->nwords();
  // Word by word, each word read before it is written: a destination of the
  // result width may be an operand.
  const bool alias = (destination == a || destination == b) && destination->width != width;
  return into_destination(destination, width, alias, [&](VALUE* r) {
    const std::uint32_t* wa = a->words();
    const std::uint32_t* wb = b->words();
    std::uint32_t* wr = r->words();
    const int n = r->nwords();
    std::uint32_t p = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint32_t va = i < na ? wa[i] : 0, vb = i < nb ? wb[i] : 0;
      const std::uint32_t w = f(plane_x(va), plane_d(va), plane_x(vb), plane_d(vb));
      // The last word needs no mask because and, or and xor all turn two zero positions into zero.
      // An operator that gives 1 for 0 and 0 would have to mask it.
      wr[i] = w;
      p |= plane_x(w) & plane_d(w);
    }
    VORN_func_status = p ? 2 : 1;
  });
}

}  // namespace

VALUE* value_status(VALUE* v) {
  VORN_func_status = (v != nullptr && words_have_pseudo(v->words(), v->nwords())) ? 2 : 1;
  return v;
}

// ---------------------------------------------------------------------------------------------
// Logic

VALUE* vorn_and(const VALUE* a, const VALUE* b, VALUE* destination) {
  return binary_words(a, b, destination,
                      [](std::uint32_t ax, std::uint32_t ad, std::uint32_t bx, std::uint32_t bd) {
                        // A 0 on either side gives 0, even against unknown or pseudo. Otherwise
                        // pseudo wins over unknown, and unknown over 1. For 1 and unknown, x = 1
                        // and d = 1 ^ (1 & 1) = 0, which is unknown.
                        const std::uint32_t x = (((ax | ad) & bx) | (bd & ax)) & 0xFFFFu;
                        const std::uint32_t d = x ^ ((ad ^ ax) & (bd ^ bx));
                        return make_word(x, d);
                      });
}

VALUE* vorn_or(const VALUE* a, const VALUE* b, VALUE* destination) {
  return binary_words(a, b, destination,
                      [](std::uint32_t ax, std::uint32_t ad, std::uint32_t bx, std::uint32_t bd) {
                        // A 1 on either side clears x and sets d, so it wins over the other
                        // states; after it pseudo wins over unknown. For 1 or unknown, bx & ~ad is
                        // 0 and d is 1, giving 1.
                        const std::uint32_t x = (ax & ~bd) | (bx & ~ad) | (ax & bx);
                        return make_word(x, ad | bd);
                      });
}

VALUE* vorn_xor(const VALUE* a, const VALUE* b, VALUE* destination) {
  return binary_words(a, b, destination,
                      [](std::uint32_t ax, std::uint32_t ad, std::uint32_t bx, std::uint32_t bd) {
                        // No state decides the result alone. Unlike in and and or, unknown wins
                        // over pseudo here: their x planes give 1 and both terms of d are 0.
                        // Pseudo with a known bit or another pseudo stays pseudo.
                        const std::uint32_t d = (~(ad ^ ax) & bd) | (~(bd ^ bx) & ad);
                        return make_word(ax | bx, d);
                      });
}

VALUE* vorn_com(const VALUE* a, VALUE* destination) {
  const int n = a->nwords();
  // In place when the operand is its own destination, unless it is a shared constant.
  VALUE* r = destination == a && !value_is_constant(a) ? destination
                                                       : value_dest(destination, a->width);
  const std::uint32_t* wa = a->words();
  std::uint32_t* wr = r->words();
  std::uint32_t p = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t x = plane_x(wa[i]);
    // Where x is 0 this flips d; unknown (x1 d0) and pseudo (x1 d1) come out unchanged.
    const std::uint32_t w = make_word(x, ~(plane_d(wa[i]) ^ x));
    wr[i] = w;
  }
  // The inversion turned the unused zero positions into ones, which later word scans would take
  // for real bits.
  if (n > 0) wr[n - 1] &= UMLP_TBL16[a->width & 15];
  for (int i = 0; i < n; ++i) p |= plane_x(wr[i]) & plane_d(wr[i]);
  VORN_func_status = p ? 2 : 1;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Reductions

namespace {
struct Census {
  bool zero = false, one = false, unknown = false, pseudo = false;
  int ones = 0;
};
// Gathers in one pass which states occur and how many known ones there are; the three reductions
// differ only in the priority they give these facts.
Census census(const VALUE* a) {
  Census c;
  const int n = a->nwords();
  const std::uint32_t* w = a->words();
  for (int i = 0; i < n; ++i) {
    // Without this mask the unused positions of the last word would count as zeros, and an
    // and-reduction of a 4-bit 1111 would give 0.
    const std::uint32_t m = plane_d(value_word_mask(a->width, i));
    const std::uint32_t x = plane_x(w[i]), d = plane_d(w[i]);
    c.zero |= (~x & ~d & m) != 0;
    c.one |= (~x & d & m) != 0;
    c.unknown |= (x & ~d & m) != 0;
    c.pseudo |= (x & d) != 0;
    c.ones += std::popcount(~x & d & 0xFFFFu);
  }
  return c;
}
}  // namespace

VALUE* func_rand(const VALUE* a, VALUE* destination) {
  const Census c = census(a);
  // The priority repeats vorn_and: a 0 decides, then pseudo, then unknown.
  return bit_result(destination, c.zero ? kZero : c.pseudo ? kPseudo : c.unknown ? kUnknown : kOne);
}

VALUE* func_ror(const VALUE* a, VALUE* destination) {
  const Census c = census(a);
  // The priority repeats vorn_or: a 1 decides, then pseudo, then unknown.
  return bit_result(destination, c.one ? kOne : c.pseudo ? kPseudo : c.unknown ? kUnknown : kZero);
}

VALUE* func_rxor(const VALUE* a, VALUE* destination) {
  const Census c = census(a);
  // Unknown is tested before pseudo, as vorn_xor ranks them. Otherwise the parity of the known
  // ones decides: 1011 has three, giving 1.
  return bit_result(destination, c.unknown  ? kUnknown
                                 : c.pseudo ? kPseudo
                                            : ((c.ones & 1) ? kOne : kZero));
}

// ---------------------------------------------------------------------------------------------
// Addition

namespace {

// Bit i of a word is the output for input combination i (see func_add_core).
constexpr std::uint32_t kAddTable[20] = {0xd90c, 0x0000, 0xdc09, 0xdd0d, 0xfafa, 0xffff, 0xfafa,
                                         0xffff, 0xec80, 0xdc08, 0xffcc, 0xffde, 0xeae0, 0xfbfe,
                                         0xb0ba, 0xfbfe, 0xd90c, 0xfafa, 0xec80, 0xeae0};

// Adds one word of both operands position by position; carry planes in and out.
std::uint32_t func_add_word(std::uint32_t a, std::uint32_t b, std::uint32_t& cx,
                            std::uint32_t& cd) {
  std::uint32_t rx = 0, rd = 0;
  for (int k = 0; k < 16; ++k) {
    // Packs the states of both bits into a 4-bit index, b above a and d above x in each; two known
    // ones give 10. The carry state c picks the table word: c for the result's d, 4 + c for its x,
    // 8 + c and 12 + c for the next carry's d and x.
    const std::uint32_t i = (((b >> k) & 1) << 3) | (((b >> (k + 16)) & 1) << 2) |
                            (((a >> k) & 1) << 1) | ((a >> (k + 16)) & 1);
    const std::uint32_t c = (cd << 1) | cx;
    rd |= ((kAddTable[c] >> i) & 1) << k;
    rx |= ((kAddTable[4 + c] >> i) & 1) << k;
    const std::uint32_t nd = (kAddTable[8 + c] >> i) & 1;
    const std::uint32_t nx = (kAddTable[12 + c] >> i) & 1;
    cd = nd;
    cx = nx;
  }
  return make_word(rx, rd);
}

// Carries into one word of the longer operand position by position.
std::uint32_t func_add_carry(std::uint32_t l, std::uint32_t& cx, std::uint32_t& cd) {
  std::uint32_t rx = 0, rd = 0;
  for (int k = 0; k < 16; ++k) {
    // The second operand is zero here, so the carry takes its place in the index and four table
    // words suffice, 16 to 19.
    const std::uint32_t i = (((l >> k) & 1) << 3) | (((l >> (k + 16)) & 1) << 2) | (cd << 1) | cx;
    rd |= ((kAddTable[16] >> i) & 1) << k;
    rx |= ((kAddTable[17] >> i) & 1) << k;
    const std::uint32_t nd = (kAddTable[18] >> i) & 1;
    const std::uint32_t nx = (kAddTable[19] >> i) & 1;
    cd = nd;
    cx = nx;
  }
  return make_word(rx, rd);
}

}  // namespace

namespace {

// Adds two word arrays into `nr` result words (the last masked by `width`); the
// narrower operand counts as zero-extended. Returns whether the result holds a
// pseudo bit.
bool add_words(const std::uint32_t* wa, int na, const std::uint32_t* wb, int nb, std::uint32_t* wr,
               int nr, int width, int carry_in) {
  if (na == nr && nb == nr && nr > 0) {
    // Operands of the result's width with no unknown or pseudo bit: plain sums, word by word.
    std::uint32_t planes = 0;
    // The scan ends before the first write, since the result may share words with an operand and
    // the general path below needs both intact.
    for (int i = 0; i < nr; ++i) planes |= wa[i] | wb[i];
    if (plane_x(planes) == 0) {
      std::uint32_t cd = carry_in ? 1 : 0;
      for (int i = 0; i < nr; ++i) {
        // The largest sum is 0xFFFF + 0xFFFF + 1 = 0x1FFFF, so the carry s >> 16 is 0 or 1. For
        // 0xFFFF + 1 the word becomes 0 and the carry 1.
        const std::uint32_t s = plane_d(wa[i]) + plane_d(wb[i]) + cd;
        wr[i] = s & 0xFFFFu;
        cd = s >> 16;
      }
      wr[nr - 1] &= UMLP_TBL16[width & 15];
      return false;
    }
  }
  const int common = std::min({na, nb, nr});
  const std::uint32_t* wl = na >= nb ? wa : wb;
  const int nl = std::min(std::max(na, nb), nr);
  std::uint32_t cx = 0, cd = carry_in ? 1 : 0;
  for (int i = 0; i < common; ++i) {
    const std::uint32_t va = wa[i], vb = wb[i];
    // The choice is made for each word, so one unknown bit does not slow the whole sum. With cx at
    // 0, cd is an ordinary carry and both paths can hand it to each other; a carry that is unknown
    // or pseudo forces the next word through the table.
    if (plane_x(va) == 0 && plane_x(vb) == 0 && cx == 0) {
      const std::uint32_t s = plane_d(va) + plane_d(vb) + cd;
      wr[i] = s & 0xFFFFu;
      cd = s >> 16;
    } else {
      wr[i] = func_add_word(va, vb, cx, cd);
    }
  }
  // Only the longer operand and the carry are left. Words beyond both operands read as zero but
  // are still written, as the carry may run into them.
  for (int i = common; i < nr; ++i) {
    const std::uint32_t vl = i < nl ? wl[i] : 0;
    if (plane_x(vl) == 0 && cx == 0) {
      const std::uint32_t s = plane_d(vl) + cd;
      wr[i] = s & 0xFFFFu;
      cd = s >> 16;
    } else {
      wr[i] = func_add_carry(vl, cx, cd);
    }
  }
  // Drops the carry out of the top bit when the width ends inside a word.
  if (nr > 0) wr[nr - 1] &= UMLP_TBL16[width & 15];
  return words_have_pseudo(wr, nr);
}

}  // namespace

// The sum may be built in place when the destination already has the result width, because
// add_words loads each operand word before writing that position.
VALUE* func_add_core(const VALUE* a, const VALUE* b, VALUE* destination, int carry_in) {
  const int width = std::max(a->width, b->width);
  const bool alias = (destination == a || destination == b) && destination->width != width;
  return into_destination(destination, width, alias, [&](VALUE* r) {
    const bool pseudo = add_words(a->words(), a->nwords(), b->words(), b->nwords(), r->words(),
                                  r->nwords(), width, carry_in);
    VORN_func_status = pseudo ? 2 : 1;
  });
}

VALUE* func_add(const VALUE* a, const VALUE* b, VALUE* destination) {
  return func_add_core(a, b, destination, 0);
}

// Computes a + ~b + 1 in the result width. For 4-bit 5 - 3, ~3 is 12 and 5 + 12 + 1 = 18, which is
// cut to 2.
VALUE* func_sub(const VALUE* a, const VALUE* b, VALUE* destination) {
  const int width = std::max(a->width, b->width);
  VALUE nb(width);
  std::uint32_t* w = nb.words();
  const std::uint32_t* wb = b->words();
  // b is zero-extended before the complement, so its missing high positions become ones;
  // complementing first would leave them zero and spoil the difference. The copy also leaves the
  // operand unchanged.
  for (int i = 0; i < nb.nwords(); ++i) w[i] = i < b->nwords() ? wb[i] : 0;
  const int saved = VORN_func_status;
  vorn_com(&nb, &nb);
  VORN_func_status = saved;
  return func_add_core(a, &nb, destination, 1);
}

// ---------------------------------------------------------------------------------------------
// Comparisons

namespace {
// One setting for the whole program, read by func_eq and so also behind func_ne, func_le and
// func_ge; func_lt and func_cmp do not consult it.
EqualityRule Equality = EqualityRule::Unknown;
}  // namespace

void set_equality_rule(EqualityRule rule) { Equality = rule; }

VALUE* func_cmp(const VALUE* a, const VALUE* b, VALUE* destination) {
  const int na = a->nwords(), nb = b->nwords();
  const int common = std::min(na, nb);
  const std::uint32_t* wa = a->words();
  const std::uint32_t* wb = b->words();
  bool pseudo = false, unknown = false;
  for (int i = 0; i < common; ++i) {
    const std::uint32_t ax = plane_x(wa[i]), ad = plane_d(wa[i]), bx = plane_x(wb[i]), bd = plane_d(wb[i]);
    // An unequal word found late still gives 0, whatever unknown or pseudo bits came before, so
    // those are only noted until the loops end.
    if ((ad & ~ax) != (bd & ~bx)) return bit_result(destination, kZero);
    const std::uint32_t au = ax & ~ad, bu = bx & ~bd, ap = ax & ad, bp = bx & bd;
    if (au | bu) unknown = true;
    // A pseudo bit facing an unknown one counts as unknown only; facing a known bit or another
    // pseudo it makes the result pseudo.
    if ((ap & ~bu) | (bp & ~au)) pseudo = true;
  }
  const std::uint32_t* longer = na > nb ? wa : wb;
  for (int i = common; i < std::max(na, nb); ++i) {
    const std::uint32_t x = plane_x(longer[i]), d = plane_d(longer[i]);
    // The shorter operand reads as zero here, so a known one in the longer one settles the
    // comparison.
    if (d & ~x) return bit_result(destination, kZero);
    if (x & ~d) unknown = true;
    if (x & d) pseudo = true;
  }
  return bit_result(destination, pseudo ? kPseudo : unknown ? kUnknown : kOne);
}

VALUE* func_eq(const VALUE* a, const VALUE* b, VALUE* destination) {
  if (Equality == EqualityRule::KnownOnes) return func_cmp(a, b, destination);
  const int n = std::max(a->nwords(), b->nwords());
  const int na = a->nwords(), nb = b->nwords();
  const std::uint32_t* wa = a->words();
  const std::uint32_t* wb = b->words();
  bool pseudo = false, unknown = false;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t va = i < na ? wa[i] : 0, vb = i < nb ? wb[i] : 0;
    const std::uint32_t ax = plane_x(va), ad = plane_d(va), bx = plane_x(vb), bd = plane_d(vb);
    const std::uint32_t a1 = ad & ~ax, a0 = ~ad & ~ax & 0xFFFFu;
    const std::uint32_t b1 = bd & ~bx, b0 = ~bd & ~bx & 0xFFFFu;
    // Only a known 1 against a known 0 proves inequality; func_cmp also does so for a 1 against
    // unknown or pseudo.
    if ((a1 & b0) | (a0 & b1)) return bit_result(destination, kZero);
    const std::uint32_t au = ax & ~ad, bu = bx & ~bd, ap = ax & ad, bp = bx & bd;
    if ((ap & ~bu) | (bp & ~au)) pseudo = true;
    if (au | bu) unknown = true;
  }
  return bit_result(destination, pseudo ? kPseudo : unknown ? kUnknown : kOne);
}

namespace {
std::uint32_t bit_state(const VALUE* v) { return v->words()[0] & 0x00010001u; }
// Unknown and pseudo have no opposite and pass through.
std::uint32_t invert_state(std::uint32_t s) { return s == kZero ? kOne : s == kOne ? kZero : s; }
}  // namespace

VALUE* func_ne(const VALUE* a, const VALUE* b, VALUE* destination) {
  VALUE e(1);
  func_eq(a, b, &e);
  const int status = VORN_func_status;
  VALUE* r = bit_result(destination, invert_state(bit_state(&e)));
  VORN_func_status = status;
  return r;
}

// Unsigned comparison by the sign of a + ~b + 1. With w = 4, 3 < 5 gives 3 + 26 + 1 = 30, or
// 11110, and bit 4 is 1. For 5 < 3, 5 + 28 + 1 = 34 is cut to 00010, and bit 4 is 0. Unknown and
// pseudo bits reach the answer through the adder's carries.
VALUE* func_lt(const VALUE* a, const VALUE* b, VALUE* destination) {
  // The borrow is bit w of (a zero-extended to w + 1 bits) minus b; w + 1 may
  // pass the largest value width, so the difference lives in a plain word
  // array.
  const int w = std::max(a->width, b->width);
  const int n = value_nwords(w + 1);
  std::uint32_t small[2 * kValueInlineWords + 2];
  std::unique_ptr<std::uint32_t[]> big;
  std::uint32_t* buf = small;
  // One buffer holds two arrays of n words, the complement and then the difference; the heap is
  // used only when they do not fit on the stack.
  if (2 * n > static_cast<int>(std::size(small))) {
    big.reset(new std::uint32_t[2 * n]);
    buf = big.get();
  }
  std::uint32_t* nb = buf;
  std::uint32_t* diff = buf + n;
  const std::uint32_t* wb = b->words();
  for (int i = 0; i < n; ++i) {
    const std::uint32_t v = i < b->nwords() ? wb[i] : 0;
    const std::uint32_t x = plane_x(v);
    nb[i] = make_word(x, ~(plane_d(v) ^ x));
  }
  nb[n - 1] &= UMLP_TBL16[(w + 1) & 15];
  add_words(a->words(), a->nwords(), nb, n, diff, n, w + 1, 1);
  const std::uint32_t s = bits::get(diff, w);
  return bit_result(destination, s);
}

// Combines equality and less-than as an or would, with func_lt skipped when equality is already 1.
VALUE* func_le(const VALUE* a, const VALUE* b, VALUE* destination) {
  VALUE e(1);
  func_eq(a, b, &e);
  const std::uint32_t es = bit_state(&e);
  if (es == kOne) return bit_result(destination, kOne);
  VALUE l(1);
  func_lt(a, b, &l);
  const int status = VORN_func_status;
  const std::uint32_t ls = bit_state(&l);
  std::uint32_t s;
  if (es == kZero) {
    s = ls;
  } else if (es == kUnknown) {
    // Less-than may still decide when equality is unknown: a 1, unknown or pseudo is taken over,
    // while a 0 leaves the result unknown.
    s = ls != kZero ? ls : kUnknown;
  } else {
    s = ls == kOne ? kOne : kPseudo;
  }
  VALUE* r = bit_result(destination, s);
  // With a pseudo equality the result can be pseudo although func_lt's was not, so the status set
  // by bit_result has to stay.
  if (es != kPseudo) VORN_func_status = status;
  return r;
}

VALUE* func_gt(const VALUE* a, const VALUE* b, VALUE* destination) {
  return func_lt(b, a, destination);
}

VALUE* func_ge(const VALUE* a, const VALUE* b, VALUE* destination) {
  return func_le(b, a, destination);
}

// ---------------------------------------------------------------------------------------------
// Bit fields

VALUE* vorn_pickup(const VALUE* v, int first, int last, VALUE* destination) {
  first = std::max(first, 0);
  last = std::max(last, 0);
  const int lo = std::min(first, last);
  // The difference is taken in long and capped before it becomes an int width.
  const int width = clamp_width(static_cast<long>(std::max(first, last)) - lo + 1);
  return into_destination(destination, width, destination == v, [&](VALUE* r) {
    std::uint32_t* wr = r->words();
    std::memset(wr, 0, sizeof(std::uint32_t) * r->nwords());
    if (lo < v->width) {
      if (first >= last) {
        // The length stops at the end of v; the positions above stay zero from the memset.
        bits::copy(wr, 0, v->words(), v->nwords(), lo, std::min(width, v->width - lo));
      } else {
        const std::uint32_t* wv = v->words();
        for (int j = 0; j < width; ++j) {
          // Reversed field: for first = 2 and last = 5, result bits 0..3 take source bits 5, 4, 3,
          // 2.
          const int i = last - j;
          if (i < v->width) wr[j >> 4] |= bits::get(wv, i) << (j & 15);
        }
      }
    }
    value_status(r);
  });
}

VALUE* vorn_substr(const VALUE* v, const VALUE* first, const VALUE* last, VALUE* destination) {
  // Each index is the d plane of the operand's first word, so it lies in 0..65535; an unknown bit
  // counts as 0 and a pseudo bit as 1.
  return vorn_pickup(v, plane_d(first->words()[0]), plane_d(last->words()[0]), destination);
}

VALUE* vorn_cat(const VALUE* high, const VALUE* low, VALUE* destination) {
  const int width = clamp_width(static_cast<long>(high->width) + low->width);
  // Sharing either operand forces a build aside even at equal width, because the memset would
  // clear the operand before it is copied.
  const bool alias = destination == high || destination == low;
  return into_destination(destination, width, alias, [&](VALUE* r) {
    std::uint32_t* wr = r->words();
    std::memset(wr, 0, sizeof(std::uint32_t) * r->nwords());
    const int nlow = std::min<int>(low->width, width);
    bits::copy(wr, 0, low->words(), low->nwords(), 0, nlow);
    // The high operand starts right above the low one: 101 and 10 give 10110. If the width was
    // capped, the top of the high operand is what gets lost.
    bits::copy(wr, nlow, high->words(), high->nwords(), 0, width - nlow);
    value_status(r);
  });
}

VALUE* vorn_exp(const VALUE* v, int width, VALUE* destination) {
  if (width < 1) width = 1;
  // Narrowing keeps the low bits, as a field from width - 1 down to 0.
  if (width <= v->width) return vorn_pickup(v, width - 1, 0, destination);
  return into_destination(destination, width, destination == v, [&](VALUE* r) {
    std::uint32_t* wr = r->words();
    std::memset(wr, 0, sizeof(std::uint32_t) * r->nwords());
    bits::copy(wr, 0, v->words(), v->nwords(), 0, v->width);
    // Widening repeats the state of the top bit, whichever of the four it is: 1000 widened to 8
    // positions becomes 11111000.
    const std::uint32_t top = v->width > 0 ? bits::get(v->words(), v->width - 1) : 0;
    bits::fill(wr, v->width, width - v->width, top);
    value_status(r);
  });
}

VALUE* vorn_expand(const VALUE* width, const VALUE* v, VALUE* destination) {
  return vorn_exp(v, plane_d(width->words()[0]), destination);
}

// ---------------------------------------------------------------------------------------------
// Shift cores

namespace {

VALUE* shift_core(const VALUE* v, std::uint32_t n, VALUE* destination, int mode, bool left) {
  const int w = v->width;
  VALUE* r = value_dest(destination, w);
  std::uint32_t* wr = r->words();
  const std::uint32_t* wv = v->words();
  const int nv = v->nwords();
  std::memset(wr, 0, sizeof(std::uint32_t) * r->nwords());
  // Must come before the rotate, which divides by w.
  if (w == 0) return r;
  if (mode == 2) {
    // Rotate: the bits that leave one end come back at the other.
    const int k = static_cast<int>(n % static_cast<std::uint32_t>(w));
    // Rotating 8 positions left by 3 gives from = 5: source bits 5..7 land at 0..2 and bits 0..4
    // at 3..7. A left count of 0 gives from = 8, so the first copy is empty and the second moves
    // everything.
    const int from = left ? w - k : k;  // source bit of result bit 0
    bits::copy(wr, 0, wv, nv, from, w - from);
    bits::copy(wr, w - from, wv, nv, 0, from);
    return r;
  }
  // Compared as unsigned, so a huge count is capped at w instead of turning negative; nothing is
  // then copied.
  const int k = n < static_cast<std::uint32_t>(w) ? static_cast<int>(n) : w;
  if (left) {
    bits::copy(wr, k, wv, nv, 0, w - k);
  } else {
    bits::copy(wr, 0, wv, nv, k, w - k);
    // Shifting 8 positions right by 3 leaves 5..7 open, and they take the state of bit 7. A capped
    // count fills the whole result with it.
    if (mode == 1) bits::fill(wr, w - k, k, bits::get(wv, w - 1));
  }
  return r;
}

}  // namespace

VALUE* shift_left(const VALUE* v, std::uint32_t n, VALUE* destination, int mode) {
  return shift_core(v, n, destination, mode, true);
}

VALUE* shift_right(const VALUE* v, std::uint32_t n, VALUE* destination, int mode) {
  return shift_core(v, n, destination, mode, false);
}

// ---------------------------------------------------------------------------------------------
// Tables

const MonaryOp funcs_monary[12] = {nullptr,   nullptr,  vorn_com, nullptr, func_rand, func_ror,
                                   func_rxor, func_dec, func_enc, nullptr, nullptr,   nullptr};

// The position is the operation number, so entries cannot be moved: slot 4 is func_add, 11
// vorn_cat, 25 vorn_expand. Empty slots are null and must not be called. The shifts and
// vorn_expand take the amount or width as their first operand.
const AssocOp funcs_assoc[27] = {
    nullptr,     vorn_and,    vorn_or,     vorn_xor,    func_add,    nullptr, vorn_sft_ra,
    vorn_sft_rl, vorn_sft_rr, vorn_sft_ll, vorn_sft_lr, vorn_cat,    func_eq, nullptr,
    nullptr,     nullptr,     nullptr,     nullptr,     nullptr,     nullptr, nullptr,
    nullptr,     nullptr,     nullptr,     nullptr,     vorn_expand, nullptr};

}  // namespace velquor::model
