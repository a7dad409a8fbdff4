// The operators of the design language on four-state values.
//
// Every operator takes its operands as pointers that it never changes or frees, takes a
// destination by the destination rule (value.h), returns the result and sets VORN_func_status:
// 2 when the result holds a pseudo bit, 1 otherwise (the comparisons built on others leave it as
// the last operator they called set it; the shift cores leave it alone). A destination may be
// one of the operands.
//
// One-bit results go into a one-bit destination when one is given; with a null destination the
// shared constant of the result is returned, so they never allocate.
//
// Widths are capped at kValueMaxWidth: a result that would be wider (a concatenation, a field
// given by huge indices) keeps its low kValueMaxWidth bits.
#pragma once

#include <cstdint>

#include "sim/model/value.h"

namespace velquor::model {

using MonaryOp = VALUE* (*)(const VALUE* a, VALUE* destination);
using AssocOp = VALUE* (*)(const VALUE* a, const VALUE* b, VALUE* destination);

// Indexed by (operation code & 31). Slot 26 of funcs_assoc (substring) takes three operands; the
// kernel calls vorn_substr directly, so the slot stays empty here.
extern const MonaryOp funcs_monary[12];
extern const AssocOp funcs_assoc[27];

// Logic.
VALUE* vorn_and(const VALUE* a, const VALUE* b, VALUE* destination);
VALUE* vorn_or(const VALUE* a, const VALUE* b, VALUE* destination);
VALUE* vorn_xor(const VALUE* a, const VALUE* b, VALUE* destination);
VALUE* vorn_com(const VALUE* a, VALUE* destination);

// Reductions to one bit.
VALUE* func_rand(const VALUE* a, VALUE* destination);
VALUE* func_ror(const VALUE* a, VALUE* destination);
VALUE* func_rxor(const VALUE* a, VALUE* destination);

// Arithmetic: the carry out of the top bit is dropped.
VALUE* func_add_core(const VALUE* a, const VALUE* b, VALUE* destination, int carry_in);
VALUE* func_add(const VALUE* a, const VALUE* b, VALUE* destination);
VALUE* func_sub(const VALUE* a, const VALUE* b, VALUE* destination);

// Comparisons (one bit; the narrower operand counts as zero-extended).
// Equality of the first-generation simulator: operands whose known ones lie apart are unequal
// at once, so a 1 against an unknown bit gives 0 (while a 0 against one gives u).
VALUE* func_cmp(const VALUE* a, const VALUE* b, VALUE* destination);
// Which equality the equal operation of the model computes: func_eq's (the default) or
// func_cmp's.
enum class EqualityRule { Unknown, KnownOnes };
void set_equality_rule(EqualityRule rule);
VALUE* func_eq(const VALUE* a, const VALUE* b, VALUE* destination);
VALUE* func_ne(const VALUE* a, const VALUE* b, VALUE* destination);
VALUE* func_lt(const VALUE* a, const VALUE* b, VALUE* destination);
VALUE* func_le(const VALUE* a, const VALUE* b, VALUE* destination);
VALUE* func_gt(const VALUE* a, const VALUE* b, VALUE* destination);
VALUE* func_ge(const VALUE* a, const VALUE* b, VALUE* destination);

// Bit fields. vorn_pickup: bit `first` becomes the top bit and bit `last` bit 0 (reversed when
// first < last); bits at or above the width read 0. Negative indices count as 0.
VALUE* vorn_pickup(const VALUE* v, int first, int last, VALUE* destination);
VALUE* vorn_substr(const VALUE* v, const VALUE* first, const VALUE* last, VALUE* destination);
VALUE* vorn_cat(const VALUE* high, const VALUE* low, VALUE* destination);
// Widths below 1 count as 1.
VALUE* vorn_exp(const VALUE* v, int width, VALUE* destination);
VALUE* vorn_expand(const VALUE* width, const VALUE* v, VALUE* destination);

// Shifts: (amount, value, destination); the result has the value's width. The amount may hold
// unknown or pseudo bits (selectors.h).
VALUE* vorn_sft_ll(const VALUE* amount, const VALUE* v, VALUE* destination);
VALUE* vorn_sft_la(const VALUE* amount, const VALUE* v, VALUE* destination);
VALUE* vorn_sft_lr(const VALUE* amount, const VALUE* v, VALUE* destination);
VALUE* vorn_sft_rl(const VALUE* amount, const VALUE* v, VALUE* destination);
VALUE* vorn_sft_ra(const VALUE* amount, const VALUE* v, VALUE* destination);
VALUE* vorn_sft_rr(const VALUE* amount, const VALUE* v, VALUE* destination);

// Shift cores with a known count: mode 0 logical, 1 arithmetic (right only), 2 rotate. The
// destination takes the value's width; it must not be the value itself.
using ShiftCore = VALUE* (*)(const VALUE* v, std::uint32_t n, VALUE* destination, int mode);
VALUE* shift_left(const VALUE* v, std::uint32_t n, VALUE* destination, int mode);
VALUE* shift_right(const VALUE* v, std::uint32_t n, VALUE* destination, int mode);

// Decoder and priority encoder (selectors.cc).
VALUE* func_dec(const VALUE* v, VALUE* destination);
VALUE* func_enc(const VALUE* v, VALUE* destination);

// Sets VORN_func_status from the value's pseudo bits and returns the value.
VALUE* value_status(VALUE* v);

// Word-level helpers shared by the value code.
namespace bits {
// The 16 positions (both planes) starting at bit `pos` of an array of `n` words; positions
// outside the array read as zero.
std::uint32_t chunk(const std::uint32_t* w, int n, int pos);
// Writes `count` positions of `src` starting at `src_pos` into `dst` at `dst_pos`.
void copy(std::uint32_t* dst, int dst_pos, const std::uint32_t* src, int src_n, int src_pos,
          int count);
// Fills `count` positions of `dst` from `dst_pos` with one state (a word with the state in bit 0
// of both planes).
void fill(std::uint32_t* dst, int dst_pos, int count, std::uint32_t state);
// The state (bit 0 of both planes) of bit `i`.
inline std::uint32_t get(const std::uint32_t* w, int i) {
  return (w[i >> 4] >> (i & 15)) & 0x00010001u;
}
}  // namespace bits

// Runs `body` on a value of `width` and returns it by the destination rule. When the destination
// is also an operand the result is built aside first, so the operand stays intact meanwhile.
template <typename Body>
VALUE* into_destination(VALUE* destination, int width, bool aliased, Body body) {
  if (!aliased) {
    VALUE* r = value_dest(destination, width);
    body(r);
    return r;
  }
  VALUE tmp(width);
  body(&tmp);
  const int status = VORN_func_status;
  VALUE* r = value_cpy(&tmp, destination);
  VORN_func_status = status;
  return r;
}

}  // namespace velquor::model
