// Cons cells, strings and characters.
#pragma once

#include <cstdint>
#include <string_view>

#include "netlist/utils/objlib/object.h"

namespace velquor::objlib {

// A pair; each half is an object or none and holds a reference to it.
struct Cons : Object {
  Object* car;
  Object* cdr;
};

// Length and characters with a closing NUL, which follow the record in the same block.
// Texts shorter than 128 characters are interned: equal texts are one object.
struct String : Object {
  std::uint32_t length;

  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view view() const { return {text(), length}; }
};

struct Character : Object {
  std::uint32_t code;
};

inline constexpr std::size_t kInternedBelow = 128;

// A new cell holding both halves (one reference each).
Cons* cons_make(Object* car, Object* cdr);
// Walks the cdr chain of `list` to its last cell and sets that cell's cdr to `tail`; returns
// `list`. Without a list, returns `tail` with one more temporary count.
Object* cons_cat(Object* list, Object* tail);

// The empty string, the interned object of the text, or a new object for 128 characters or
// more; one more temporary count in every case. Null when memory runs out.
String* string_make(std::string_view text);
// The empty string: one immortal object.
String* String_Null();

// The shared immortal object for 0 to 127, else a new one.
Character* char_make(std::uint32_t code);

// Typed views of an object; null when it is none or of another type.
inline Cons* as_cons(Object* o) { return o && o->type() == kCons ? static_cast<Cons*>(o) : nullptr; }
inline String* as_string(Object* o) {
  return o && o->type() == kString ? static_cast<String*>(o) : nullptr;
}
inline Character* as_char(Object* o) {
  return o && o->type() == kCharacter ? static_cast<Character*>(o) : nullptr;
}

}  // namespace velquor::objlib
