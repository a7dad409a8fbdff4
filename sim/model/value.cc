/*
 * Manages the storage of four-state vectors and implements conversion, copying, filling,
 * comparison and the saved form. Word arrays are allocated and released in reshape alone, which
 * the constructor, destructor, move assignment and value_dest go through. Reshaping does not clear
 * words, so an operation that takes its target from value_dest has to write each word of it. The
 * word-wise comparisons rely on zeros above the width, which is why fills and loads mask the last
 * word. The shared constants are recognised by address, and freeing, filling and merging leave
 * them alone.
 */
#include "sim/model/value.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/binary_field.h"
#include "runtime/block_alloc.h"
#include "sim/model/value_ops.h"

namespace velquor::model {

namespace {

// The shared constants are plain static records, so they exist before any code runs.
VALUE g_zero(0x00000000u, 1);
VALUE g_one(0x00000001u, 1);
// With 16 positions per plane, bit 0 of the value is bit 16 in the unknown plane and bit 0 in the
// data plane; pseudo sets both.
VALUE g_unknown(0x00010000u, 1);
VALUE g_pseudo(0x00010001u, 1);

bool is_inline(int width) { return width <= 16 * kValueInlineWords; }

}  // namespace

VALUE* VALUE_zero = &g_zero;
VALUE* VALUE_one = &g_one;
VALUE* VALUE_unknown = &g_unknown;
VALUE* VALUE_pseudo = &g_pseudo;
int VORN_func_status = 1;

// ---------------------------------------------------------------------------------------------
// Storage

// Values live in the block allocator, whose accounting the resource report shows.
void* value_block_alloc(std::size_t bytes) {
  void* p = runtime::mem_alloc(bytes);
  if (p == nullptr) {
    // The allocator's out-of-memory handler returned: nothing sensible can go on.
    std::fputs("Lack of memory for values.\n", stderr);
    // The process ends here without running exit handlers or static destructors, so callers can
    // use the returned pointer without a null check.
    std::_Exit(255);
  }
  return p;
}

void value_block_free(void* p, std::size_t bytes) { runtime::mem_free(p, bytes); }

// The width is still 0 from its member initializer, so reshape sees inline storage and has nothing
// to release.
VALUE::VALUE(int w) { reshape(w); }

// Copying the union carries over either the inline words or the pointer to the allocated ones.
// Setting the other width to 0 makes it an inline value, so its destructor does not release the
// words that now belong here.
VALUE::VALUE(VALUE&& other) noexcept : width(other.width), share(other.share), s_(other.s_) {
  other.width = 0;
  other.s_.in[0] = 0;
}

VALUE& VALUE::operator=(VALUE&& other) noexcept {
  if (this != &other) {
    // Releases this value's own words before the union is overwritten; without the self-assignment
    // test above, that would destroy the source.
    reshape(0);
    width = other.width;
    share = other.share;
    s_ = other.s_;
    other.width = 0;
  }
  return *this;
}

VALUE::~VALUE() { reshape(0); }

void VALUE::reshape(int w) {
  if (w < 0) w = 0;
  // The upper limit is the largest value the 16-bit signed width can hold.
  if (w > kValueMaxWidth) w = kValueMaxWidth;
  const bool was_ext = !is_inline(width);
  const bool now_ext = !is_inline(w);
  // Widths 290 and 300 both need 19 words, so the block is kept and only the width changes.
  if (was_ext && now_ext && value_nwords(width) == value_nwords(w)) {
    width = static_cast<std::int16_t>(w);
    return;
  }
  if (was_ext) {
    // The block size is computed from the old width, so this must come before width is updated.
    value_block_free(s_.ext, sizeof(std::uint32_t) * value_nwords(width));
    s_.ext = nullptr;
  }
  if (now_ext) {
    s_.ext =
        static_cast<std::uint32_t*>(value_block_alloc(sizeof(std::uint32_t) * value_nwords(w)));
  }
  width = static_cast<std::int16_t>(w);
}

void value_init() {
  // The constants are static records; restore them in case a caller wrote into one.
  g_zero.words()[0] = 0x00000000u;
  g_one.words()[0] = 0x00000001u;
  g_unknown.words()[0] = 0x00010000u;
  g_pseudo.words()[0] = 0x00010001u;
}

VALUE* value_alloc(int width) {
  void* p = value_block_alloc(sizeof(VALUE));
  // The record and, above 64 bits, its words are two separate blocks; the constructor takes the
  // second one.
  return new (p) VALUE(width);
}

void value_free(VALUE* v) {
  if (v == nullptr || value_is_constant(v)) return;
  // The destructor releases any wide words first, while the record that points to them still
  // exists. Only records from value_alloc may be passed in, since the record's own block is
  // released too.
  v->~VALUE();
  value_block_free(v, sizeof(VALUE));
}

VALUE* value_dest(VALUE* destination, int width) {
  if (destination == nullptr || value_is_constant(destination)) return value_alloc(width);
  // Reshaping can release the old words, so an operator whose destination is also an operand of
  // another width must have read that operand first.
  if (destination->width != width) destination->reshape(width);
  return destination;
}

// ---------------------------------------------------------------------------------------------
// Basic operations

VALUE* value_make(std::uint32_t integer, VALUE* destination) {
  // A destination too narrow for two words is replaced: writing word 1 would run past it.
  VALUE* v = (destination == nullptr || value_is_constant(destination) || destination->width < 17)
                 ? value_dest(destination, 32)
                 : destination;
  std::uint32_t* w = v->words();
  w[0] = integer & 0xFFFFu;
  // For widths 17 to 31 the index is 1 to 15: width 20 picks 0x000F000F and keeps four data bits.
  // The shifted integer has nothing in its upper half, so the unknown plane is 0 and the result is
  // fully known.
  w[1] = (integer >> 16) & (v->width < 32 ? UMLP_TBL16[v->width & 15] : 0xFFFFu);
  return v;
}

// Returns null when the width is 0 or when any of the low 32 bits is unknown or pseudo; higher
// bits are ignored. The result is a single static shared by all callers, so it must be read before
// the next call.
const std::uint32_t* value_to_int(const VALUE* v) {
  static std::uint32_t result;
  if (v == nullptr || v->width < 1) return nullptr;
  const std::uint32_t* w = v->words();
  // Word 1 is not part of a value this narrow and may hold leftovers from an earlier width, so it
  // must not be looked at.
  if (v->width <= 16) {
    if (plane_x(w[0]) != 0) return nullptr;
    result = plane_d(w[0]);
    return &result;
  }
  if (plane_x(w[0]) != 0 || plane_x(w[1]) != 0) return nullptr;
  result = (static_cast<std::uint32_t>(plane_d(w[1])) << 16) | plane_d(w[0]);
  return &result;
}

VALUE* value_cpy(const VALUE* source, VALUE* destination) {
  if (source == nullptr) return nullptr;
  // Copying a record onto itself needs no work. This comes before value_dest, so a constant given
  // as both source and destination is returned as it is, not as a fresh copy.
  if (source == destination) return destination;
  VALUE* v = value_dest(destination, source->width);
  const int n = source->nwords();
  std::uint32_t* to = v->words();
  const std::uint32_t* from = source->words();
  // Most values are a word or two: a loop costs less than the call.
  if (n <= 4) {
    for (int i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, sizeof(std::uint32_t) * static_cast<std::size_t>(n));
  }
  return v;
}

// Works on bare word arrays: width is in bits, and the destination must have room for the
// rounded-up word count. The returned pointer stands just past the words read, so values stored
// back to back can be copied in turn.
ValueCopyResult value_copy(int width, const std::uint32_t* source, std::uint32_t* destination) {
  const int n = value_nwords(width);
  if (n > 0) std::memcpy(destination, source, sizeof(std::uint32_t) * n);
  return {source + n, n};
}

namespace {
VALUE* fill(VALUE* v, std::uint32_t word) {
  if (v == nullptr || value_is_constant(v)) return v;
  const int n = v->nwords();
  std::uint32_t* w = v->words();
  for (int i = 0; i < n; ++i) w[i] = word;
  // Keeps positions above the width at zero: with 37 bits the last word is cut to 0x001F001F. The
  // check on n avoids indexing before the array when the width is 0.
  if (n > 0) w[n - 1] &= UMLP_TBL16[v->width & 15];
  return v;
}
}  // namespace

VALUE* value_set_zero(VALUE* v) { return fill(v, 0x00000000u); }
VALUE* value_set_one(VALUE* v) { return fill(v, 0x0000FFFFu); }
VALUE* value_set_unknown(VALUE* v) { return fill(v, 0xFFFF0000u); }
VALUE* value_set_pseudo(VALUE* v) { return fill(v, 0xFFFFFFFFu); }

// The result may be the input itself, so a caller that frees both must compare the pointers first.
VALUE* value_resize(VALUE* v, int width) {
  if (v == nullptr || v->width == width) return v;
  return value_resized_copy(v, width);
}

VALUE* value_resized_copy(const VALUE* v, int width) {
  if (v == nullptr) return nullptr;
  if (v->width == width) return value_cpy(v, nullptr);
  if (width > v->width) {
    VALUE* r = value_alloc(width);
    std::uint32_t* w = r->words();
    const int n = v->nwords();
    std::memcpy(w, v->words(), sizeof(std::uint32_t) * n);
    // The copied last word is already zero above the old width, so only whole new words need
    // clearing: from 20 to 40 bits, two words are copied and the third is zeroed.
    for (int i = n; i < r->nwords(); ++i) w[i] = 0;
    return r;
  }
  return vorn_pickup(v, width - 1, 0, nullptr);
}

// Replaces only the pseudo bits of the destination with the source's bits at the same positions:
// "1?0?" merged with "0011" gives "1001". Known and unknown bits stay, and positions beyond the
// source's words read as zero.
VALUE* value_merge(VALUE* destination, const VALUE* source) {
  if (destination == nullptr || source == nullptr || value_is_constant(destination)) {
    return destination;
  }
  std::uint32_t* d = destination->words();
  const std::uint32_t* s = source->words();
  const int n = destination->nwords();
  const int ns = source->nwords();
  for (int i = 0; i < n; ++i) {
    const std::uint32_t p = plane_x(d[i]) & plane_d(d[i]);
    if (p == 0) continue;
    // The mask covers both planes, so the source's full state is taken over, be it unknown or
    // pseudo.
    const std::uint32_t mask = (p << 16) | p;
    const std::uint32_t sw = i < ns ? s[i] : 0;
    d[i] = (d[i] & ~mask) | (sw & mask);
  }
  if (n > 0) d[n - 1] &= UMLP_TBL16[destination->width & 15];
  return destination;
}

int value_match(const VALUE* a, const VALUE* b) {
  const int na = a->nwords();
  const int nb = b->nwords();
  const int common = na < nb ? na : nb;
  const std::uint32_t* wa = a->words();
  const std::uint32_t* wb = b->words();
  for (int i = 0; i < common; ++i) {
    // A pseudo bit in either value removes its position from both planes of the comparison. An
    // unknown is not a wildcard and matches only another unknown.
    const std::uint32_t p = (plane_x(wa[i]) & plane_d(wa[i])) | (plane_x(wb[i]) & plane_d(wb[i]));
    const std::uint32_t mask = ~((p << 16) | p);
    if ((wa[i] & mask) != (wb[i] & mask)) return 0;
  }
  const std::uint32_t* longer = na > nb ? wa : wb;
  for (int i = common; i < (na > nb ? na : nb); ++i) {
    // The planes are equal for zero and pseudo and differ for one and unknown, so this accepts
    // only words that match an implied zero.
    if (plane_x(longer[i]) != plane_d(longer[i])) return 0;
  }
  return 1;
}

VALUE* value_cmp(const VALUE* a, const VALUE* b) {
  const int na = a->nwords();
  const int nb = b->nwords();
  const int common = na < nb ? na : nb;
  const std::uint32_t* wa = a->words();
  const std::uint32_t* wb = b->words();
  std::uint32_t unknown = 0;
  std::uint32_t pseudo = 0;
  for (int i = 0; i < common; ++i) {
    const std::uint32_t xa = plane_x(wa[i]), da = plane_d(wa[i]);
    const std::uint32_t xb = plane_x(wb[i]), db = plane_d(wb[i]);
    // d & ~x selects the positions known to be one. If these sets differ the values count as
    // different at once, whatever unknown bits were seen before: "1" against "u" gives zero, while
    // "0" against "u" goes on.
    if ((da & ~xa) != (db & ~xb)) return VALUE_zero;
    unknown |= (xa & ~da) | (xb & ~db);
    pseudo |= (xa & da) | (xb & db);
  }
  const std::uint32_t* longer = na > nb ? wa : wb;
  for (int i = common; i < (na > nb ? na : nb); ++i) {
    const std::uint32_t x = plane_x(longer[i]), d = plane_d(longer[i]);
    if ((d & ~x) != 0) return VALUE_zero;
    unknown |= x & ~d;
    pseudo |= x & d;
  }
  // Unknown outranks pseudo: "1u" against "1?" has equal known ones and gives unknown.
  if (unknown != 0) return VALUE_unknown;
  if (pseudo != 0) return VALUE_pseudo;
  return VALUE_one;
}

// Compares the words both values have and ignores the rest of the longer one. Positions where the
// first value is pseudo never count as a difference. Without a difference the result is 0, or 2 if
// only the first value has pseudo bits, or 1 if both have some but the first has one that the
// second lacks. With a difference it is -1 if the second value has a pseudo bit, else -2.
int value_event_check(const VALUE* first, const VALUE* second) {
  const int n = first->nwords() < second->nwords() ? first->nwords() : second->nwords();
  const std::uint32_t* f = first->words();
  const std::uint32_t* s = second->words();
  bool differ = false, first_pseudo = false, second_pseudo = false, new_pseudo_where_none = false;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t fp = plane_x(f[i]) & plane_d(f[i]);
    const std::uint32_t sp = plane_x(s[i]) & plane_d(s[i]);
    const std::uint32_t states = plane_x(f[i] ^ s[i]) | plane_d(f[i] ^ s[i]);
    if ((~fp & (states | sp) & 0xFFFFu) != 0) differ = true;
    if (fp) first_pseudo = true;
    if (sp) second_pseudo = true;
    if (fp & ~sp) new_pseudo_where_none = true;
  }
  if (!second_pseudo) {
    if (differ) return -2;
    return first_pseudo ? 2 : 0;
  }
  if (differ) return -1;
  return new_pseudo_where_none ? 1 : 0;
}

namespace {
// Finds the lowest word holding a bit of the wanted state. The index is a word number, and equals
// the word count when nothing is found.
ValueScan scan(const VALUE* v, bool want_pseudo) {
  const int n = v->nwords();
  const std::uint32_t* w = v->words();
  for (int i = 0; i < n; ++i) {
    const std::uint32_t hit = want_pseudo
                                  ? (plane_x(w[i]) & plane_d(w[i]))
                                  : (plane_x(w[i]) & ~static_cast<std::uint32_t>(plane_d(w[i])));
    if (hit != 0) return {i, true};
  }
  return {n, false};
}
}  // namespace

ValueScan value_pseudo(const VALUE* v) { return scan(v, true); }
ValueScan value_unknown(const VALUE* v) { return scan(v, false); }
bool value_has_pseudo(const VALUE* v) { return scan(v, true).found; }

// ---------------------------------------------------------------------------------------------
// Saved form

namespace {
int put16(std::FILE* f, std::uint32_t v) {
  return runtime::save_uint16T(f, static_cast<std::uint16_t>(v));
}
// False when the stream ends inside the field (the value is then 0).
bool get16(std::FILE* f, std::uint32_t* v) {
  std::uint16_t u;
  const bool ok = runtime::load_uint16T(f, &u) == 0;
  *v = u;
  return ok;
}
}  // namespace

// Writes 2 bytes for the width and 4 per word, so 20 bits take 10 bytes. On failure it returns -1
// and whatever was already written stays in the stream.
int value_save(std::FILE* stream, const VALUE* v) {
  if (put16(stream, static_cast<std::uint16_t>(v->width)) != 0) return -1;
  const std::uint32_t* w = v->words();
  for (int i = 0; i < value_nwords(v->width); ++i) {
    if (put16(stream, plane_x(w[i])) != 0 || put16(stream, plane_d(w[i])) != 0) return -1;
  }
  return 0;
}

VALUE* value_load(std::FILE* stream) {
  std::uint32_t raw;
  get16(stream, &raw);
  // A failed read leaves raw at 0, so the test below also catches a stream with no width in it.
  // The signed cast turns stored widths from 0x8000 up into negative ones, which are rejected too.
  const int width = static_cast<std::int16_t>(raw);
  if (width <= 0) return nullptr;
  VALUE* v = value_alloc(width);
  std::uint32_t* w = v->words();
  for (int i = 0; i < v->nwords(); ++i) {
    std::uint32_t x, d;
    if (!get16(stream, &x) || !get16(stream, &d)) {
      // The partly filled value is released here, so a null result leaves the caller nothing to
      // free.
      value_free(v);
      return nullptr;
    }
    w[i] = make_word(x, d);
  }
  // A stored value may carry stray bits above its width; drop them.
  w[v->nwords() - 1] &= UMLP_TBL16[width & 15];
  return v;
}

// Moves past one saved value without allocating. It returns 300 in the cases where value_load
// gives null, and 0 otherwise.
int value_skip(std::FILE* stream) {
  std::uint32_t raw;
  get16(stream, &raw);
  const int width = static_cast<std::int16_t>(raw);
  if (width <= 0) return 300;
  // Each word has two 16-bit fields, so 20 bits need four reads. Reading them, where a seek could
  // pass the end unnoticed, is what detects a truncated value.
  for (int i = 0; i < 2 * value_nwords(width); ++i) {
    std::uint32_t x;
    if (!get16(stream, &x)) return 300;
  }
  return 0;
}

}  // namespace velquor::model
