// Library objects of the cube library: list cells, strings and cubes with a shared header
// (type, reference count), named by 32-bit arena handles so that a cover can be handed to the
// Prolog engine as a handle word. 0 is the null object.
#pragma once

#include <cstdint>
#include <cstdio>

namespace velquor::cube {

using Obj = std::uint32_t;

enum ObjType : std::uint16_t {
  kCell = 1,
  kString = 2,
  kCube = 3,
  kReshaped = 4,  // only inside reshape, on its own copies
  kDropped = 5,   // only inside expand and reshape, on their own copies
};

struct Header {
  std::uint16_t type;
  std::int16_t count;  // signed: a negative count is reported as illegal
};

struct ListCell {
  Header h;
  Obj car;
  Obj cdr;
  std::uint32_t spare;
};
static_assert(sizeof(ListCell) == 16);

struct StringObj {
  Header h;
  std::uint16_t length;
  char text[2];  // length + 1 bytes in the block
};

namespace detail {
extern char* g_base;
}

template <typename T>
inline T* at(Obj o) {
  return reinterpret_cast<T*>(detail::g_base + (static_cast<std::uint64_t>(o) << 4));
}
inline Header* hdr(Obj o) { return at<Header>(o); }
inline ListCell* cell(Obj o) { return at<ListCell>(o); }
inline Obj car(Obj c) { return cell(c)->car; }
inline Obj cdr(Obj c) { return cell(c)->cdr; }
inline void ref_up(Obj o) {
  if (o) ++hdr(o)->count;
}
inline void ref_down(Obj o) {
  if (o) --hdr(o)->count;
}

// Raw blocks of the arena, reused through free lists by size; `bytes` is the same on release.
Obj obj_alloc(std::uint32_t bytes);
void obj_release(Obj o, std::uint32_t bytes);

// Called when the arena is exhausted; it must not return. The default prints a line on
// standard error and exits with status 1.
using OutOfMemoryFn = void (*)();
OutOfMemoryFn set_out_of_memory_handler(OutOfMemoryFn fn);

// Live and peak counts per kind. A peak counts from the moment its live count was last zero.
struct Counters {
  int cubes = 0, cubes_peak = 0;
  int cells = 0, cells_peak = 0;
  int strings = 0, strings_peak = 0;
};
extern Counters g_counters;
// Inline: the off-set computation counts a cell for every piece it makes.
inline void count_up(int& live, int& peak) {
  if (++live > peak) peak = live;
}
inline void count_down(int& live, int& peak) {
  if (--live == 0) peak = 0;
}
// n of them at once, as n calls would leave them.
inline void count_up(int& live, int& peak, int n) {
  live += n;
  if (live > peak) peak = live;
}
inline void count_down(int& live, int& peak, int n) {
  if (n > 0 && live >= 1 && live - n <= 0) peak = 0;
  live -= n;
}

// Lists.
Obj cons(Obj car, Obj cdr);
Obj nconc(Obj list, Obj object);
int free_list(Obj object);
int purge_one(Obj* link);
int list_inq_number();
int list_inq_max();

// Strings.
Obj string_make(const char* text);
void string_free(Obj s);
const char* string_text(Obj s);
int string_inq_number();
int string_inq_max();

// The holder pattern: store `next` (its count raised), release what was held before.
void replace(Obj* holder, Obj next);
// Clear a holder: lower the count, free_list, store null.
void clear(Obj* holder);
// Hand a holder's object to a caller with count 0 (the holder's reference is dropped without
// releasing the object).
Obj release_to_caller(Obj* holder);

}  // namespace velquor::cube
