// Four-state bit vectors: the values that the simulator computes, stores and prints.
//
// Bit i of a value lives in word i / 16 at position i % 16 of both 16-bit halves: the high half
// is the unknown plane (x), the low half the data plane (d). (x, d) = 00 zero, 01 one, 10 unknown,
// 11 pseudo (don't care). Positions above the width in the last word are 0 in both planes.
//
// Storage: a value of 64 bits or fewer keeps its four words inside the record, so it can live on
// the stack or inside another record and is computed without any allocation. Wider values take
// their words, and value_alloc its records, through value_block_alloc/value_block_free, the one
// allocation seam of this library (the block allocator).
//
// Results follow the destination rule: a null destination makes the operation allocate the result
// (value_alloc); any other destination is reshaped to the result width in place and returned. The
// shared one-bit constants are never written: given as a destination they count as null. Callers
// always take the returned pointer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace velquor::model {

inline constexpr int kValueMaxWidth = 32767;
inline constexpr int kValueInlineWords = 4;

struct VALUE {
  std::int16_t width = 0;
  std::int16_t share = 0;  // memory slots that hold this very record
 private:
  union Storage {
    std::uint32_t in[kValueInlineWords];
    std::uint32_t* ext;
  } s_{};

 public:
  constexpr VALUE() = default;
  explicit VALUE(int w);
  // A one-bit constant; used for the shared constants.
  constexpr VALUE(std::uint32_t word0, std::int16_t share_count) : width(1), share(share_count) {
    s_.in[0] = word0;
  }
  VALUE(const VALUE&) = delete;
  VALUE& operator=(const VALUE&) = delete;
  VALUE(VALUE&& other) noexcept;
  VALUE& operator=(VALUE&& other) noexcept;
  ~VALUE();

  std::uint32_t* words() { return width > 16 * kValueInlineWords ? s_.ext : s_.in; }
  const std::uint32_t* words() const { return width > 16 * kValueInlineWords ? s_.ext : s_.in; }
  int nwords() const { return (width + 15) >> 4; }

  // Changes the width, keeping no bits (words are not cleared). No allocation for 64 bits or
  // fewer, nor when the word count of a wide value does not change.
  void reshape(int w);
};

// Word count for a width (0 for widths below 1).
inline int value_nwords(int width) { return width > 0 ? (width + 15) >> 4 : 0; }

// The allocation seam for wide word arrays and for allocated records.
void* value_block_alloc(std::size_t bytes);
void value_block_free(void* p, std::size_t bytes);

// Shared one-bit constants (share count 1, never freed, never written).
extern VALUE* VALUE_zero;
extern VALUE* VALUE_one;
extern VALUE* VALUE_unknown;
extern VALUE* VALUE_pseudo;
inline bool value_is_constant(const VALUE* v) {
  return v == VALUE_zero || v == VALUE_one || v == VALUE_unknown || v == VALUE_pseudo;
}

// 1 when the last operator's result held no pseudo bit, 2 when it held one.
extern int VORN_func_status;

// Mask tables. The 32-bit tables work on plain integers; the 16-bit ones repeat their mask in
// both planes of a value word. Entry 0 of each mask table is all ones (a full word).
namespace detail {
template <int N, typename F>
constexpr std::array<std::uint32_t, N> make_table(F f) {
  std::array<std::uint32_t, N> t{};
  for (int k = 0; k < N; ++k) t[k] = f(k);
  return t;
}
constexpr std::uint32_t low_mask(int k) { return k == 0 ? 0xFFFFFFFFu : (1u << k) - 1u; }
constexpr std::uint32_t both(std::uint32_t m) { return (m << 16) | (m & 0xFFFFu); }
}  // namespace detail

inline constexpr auto UMLP_TBL32 = detail::make_table<32>(detail::low_mask);
inline constexpr auto UPLM_TBL32 =
    detail::make_table<32>([](int k) { return k == 0 ? 0xFFFFFFFFu : ~detail::low_mask(k); });
inline constexpr auto BSEL_TBL32 = detail::make_table<32>([](int k) { return 1u << k; });
inline constexpr auto UMLP_TBL16 = detail::make_table<16>(
    [](int k) { return k == 0 ? 0xFFFFFFFFu : detail::both((1u << k) - 1u); });
inline constexpr auto UPLM_TBL16 =
    detail::make_table<16>([](int k) { return detail::both((0xFFFFu << k) & 0xFFFFu); });
inline constexpr auto BSEL_TBL16 =
    detail::make_table<16>([](int k) { return detail::both(1u << k); });

inline constexpr std::uint32_t kDataPlane = 0x0000FFFFu;
inline std::uint16_t plane_x(std::uint32_t w) { return static_cast<std::uint16_t>(w >> 16); }
inline std::uint16_t plane_d(std::uint32_t w) { return static_cast<std::uint16_t>(w); }
inline std::uint32_t make_word(std::uint32_t x, std::uint32_t d) {
  return ((x & 0xFFFFu) << 16) | (d & 0xFFFFu);
}
// Mask of the valid positions (both planes) of word `i` of a value of width `width`.
inline std::uint32_t value_word_mask(int width, int i) {
  return (i == value_nwords(width) - 1) ? UMLP_TBL16[width & 15] : 0xFFFFFFFFu;
}

void value_init();
VALUE* value_alloc(int width);
void value_free(VALUE* v);
// Applies the destination rule: a value of `width` to write the result into.
VALUE* value_dest(VALUE* destination, int width);

VALUE* value_make(std::uint32_t integer, VALUE* destination);
const std::uint32_t* value_to_int(const VALUE* v);
VALUE* value_cpy(const VALUE* source, VALUE* destination);
struct ValueCopyResult {
  const std::uint32_t* next;
  int copied;
};
ValueCopyResult value_copy(int width, const std::uint32_t* source, std::uint32_t* destination);
VALUE* value_set_zero(VALUE* v);
VALUE* value_set_one(VALUE* v);
VALUE* value_set_unknown(VALUE* v);
VALUE* value_set_pseudo(VALUE* v);
// The value itself when the width is equal, else a new value (the input is not freed).
VALUE* value_resize(VALUE* v, int width);
// A new value of the width: the input cut or zero-extended (a plain copy when equal).
VALUE* value_resized_copy(const VALUE* v, int width);
VALUE* value_merge(VALUE* destination, const VALUE* source);
int value_match(const VALUE* a, const VALUE* b);
VALUE* value_cmp(const VALUE* a, const VALUE* b);
int value_event_check(const VALUE* first, const VALUE* second);
struct ValueScan {
  int index;
  bool found;
};
ValueScan value_pseudo(const VALUE* v);
ValueScan value_unknown(const VALUE* v);
bool value_has_pseudo(const VALUE* v);

// Saved form: a big-endian u16 width, then per word the unknown and the data plane (u16 each).
int value_save(std::FILE* stream, const VALUE* v);
VALUE* value_load(std::FILE* stream);
int value_skip(std::FILE* stream);

}  // namespace velquor::model
