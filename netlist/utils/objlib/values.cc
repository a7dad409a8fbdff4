/*
 * Makes cons cells, strings and characters and registers their type operations. Short strings are
 * shared through an intern table that string_make searches and fills and string_purge empties
 * again; the empty string and the characters below 128 are immortal objects made once. Strings and
 * characters register their operations when first made, cons cells during static initialization.
 * The makers return null when a new block cannot be had.
 */
#include "netlist/utils/objlib/values.h"

#include <cstring>

#include "netlist/utils/objlib/hash.h"

namespace velquor::objlib {
namespace {

// Cons cells.

std::size_t cons_size(const Object*) { return sizeof(Cons); }

void cons_purge(Object* o) {
  auto* c = static_cast<Cons*>(o);
  Object* car = c->car;
  Object* cdr = c->cdr;
  obj_free(o);
  // The cell's own block is already freed, so both halves had to be read out before.
  obj_unref(car);
  // A long list is released cell by cell, never by recursion along its cdrs.
  while (cdr && cdr->type() == kCons && cdr->refs == 1 && cdr->temps == 0) {
    // The one reference left on this cell came from the cell just freed, so it can be freed
    // directly. A cell with another holder ends the loop and only loses one reference below.
    auto* next = static_cast<Cons*>(cdr);
    car = next->car;
    cdr = next->cdr;
    obj_free(next);
    obj_unref(car);
  }
  obj_unref(cdr);
}

Object* cons_copy(Object* o) {
  auto* c = static_cast<Cons*>(o);
  Object* car = obj_copy(c->car);
  Object* cdr = obj_copy(c->cdr);
  Cons* copy = nullptr;
  // A null half is copied as null, so a null copy of a half that was there means memory ran out.
  // The releases below then drop whatever was copied; after success they leave the new cell as the
  // holder of its halves.
  if ((car || !c->car) && (cdr || !c->cdr)) copy = cons_make(car, cdr);
  obj_release(car);
  obj_release(cdr);
  return copy;
}

int cons_compare(const Object* a, const Object* b) {
  auto* x = static_cast<const Cons*>(a);
  auto* y = static_cast<const Cons*>(b);
  if (int c = obj_compare(x->car, y->car)) return c;
  return obj_compare(x->cdr, y->cdr);
}

// Strings.

struct Strings {
  // Entering a string here adds no reference, so the table does not keep it alive.
  HashTable* interned = nullptr;
  String* null = nullptr;
};

Strings& strings();

std::size_t string_size(const Object* o) {
  return sizeof(String) + static_cast<const String*>(o)->length + 1;
}

void string_purge(Object* o) {
  auto* s = static_cast<String*>(o);
  // The entry is keyed by the string's own text and must go before the block does. Passing the
  // object as well as the text keeps the purge of an equal but unshared copy from removing the
  // shared string.
  if (s->length < kInternedBelow)
    hash_uncat(strings().interned, hash_word(s->text()), hash_word(s));
  obj_free(o);
}

String* new_string(std::string_view text) {
  // The characters follow the struct in the same block, with one byte more for the closing zero;
  // string_size must give this same sum, as obj_free relies on it.
  auto* s = obj_new<String>(kString, sizeof(String) + text.size() + 1);
  if (!s) return nullptr;
  s->length = static_cast<std::uint32_t>(text.size());
  char* chars = reinterpret_cast<char*>(s + 1);
  std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = '\0';
  return s;
}

Object* string_copy(Object* o) {
  auto* s = static_cast<String*>(o);
  if (s->length == 0) return String_Null();
  return new_string(s->view());
}

int string_compare(const Object* a, const Object* b) {
  auto* x = static_cast<const String*>(a);
  auto* y = static_cast<const String*>(b);
  // Length decides before content, so "b" comes before "ab" (1 - 2 = -1).
  if (x->length != y->length) return static_cast<int>(x->length) - static_cast<int>(y->length);
  return std::memcmp(x->text(), y->text(), x->length);
}

Strings& strings() {
  static Strings s = [] {
    Strings made;
    obj_size_cat(kString, string_size);
    obj_purge_cat(kString, string_purge);
    obj_copy_cat(kString, string_copy);
    obj_compare_cat(kString, string_compare);
    made.interned = hash_init(hash_string, hash_strcmp, 0);
    made.null = new_string("");
    obj_immortal(made.null);
    return made;
  }();
  return s;
}

// Characters.

std::size_t char_size(const Object*) { return sizeof(Character); }

Character* new_char(std::uint32_t code) {
  auto* c = obj_new<Character>(kCharacter);
  if (c) c->code = code;
  return c;
}

Object* char_copy(Object* o) {
  auto* c = static_cast<Character*>(o);
  // Returned without a new temporary count: these objects are permanent, so the caller's
  // obj_release changes nothing.
  if (c->code < 128) return o;
  return new_char(c->code);
}

int char_compare(const Object* a, const Object* b) {
  return static_cast<int>(static_cast<const Character*>(a)->code) -
         static_cast<int>(static_cast<const Character*>(b)->code);
}

struct Characters {
  Character* shared[128];
};

Characters& characters() {
  static Characters c = [] {
    Characters made{};
    obj_size_cat(kCharacter, char_size);
    obj_purge_cat(kCharacter, obj_free);
    obj_copy_cat(kCharacter, char_copy);
    obj_compare_cat(kCharacter, char_compare);
    for (std::uint32_t code = 0; code < 128; ++code) {
      made.shared[code] = new_char(code);
      obj_immortal(made.shared[code]);
    }
    return made;
  }();
  return c;
}

bool cons_registered = [] {
  obj_size_cat(kCons, cons_size);
  obj_purge_cat(kCons, cons_purge);
  obj_copy_cat(kCons, cons_copy);
  obj_compare_cat(kCons, cons_compare);
  return true;
}();

}  // namespace

Cons* cons_make(Object* car, Object* cdr) {
  auto* c = obj_new<Cons>(kCons);
  if (!c) return nullptr;
  c->car = car;
  c->cdr = cdr;
  // The caller keeps its own temporary counts on both halves and still has to release them.
  obj_ref(car);
  obj_ref(cdr);
  return c;
}

Object* cons_cat(Object* list, Object* tail) {
  if (!list) {
    // Here the caller gets a new temporary count on the tail; a list that is not null is changed
    // in place and returned with its counts as they were.
    obj_hold(tail);
    return tail;
  }
  auto* last = static_cast<Cons*>(list);
  while (last->cdr && last->cdr->type() == kCons) last = static_cast<Cons*>(last->cdr);
  Object* old = last->cdr;
  last->cdr = tail;
  // Referenced before the old end is let go, so a tail that already is the last cdr survives.
  obj_ref(tail);
  obj_unref(old);
  return list;
}

String* String_Null() { return strings().null; }

String* string_make(std::string_view text) {
  Strings& s = strings();
  if (text.empty()) return s.null;
  if (text.size() >= kInternedBelow) return new_string(text);
  char key[kInternedBelow];
  // The view need not end in a zero byte but the table's keys do, so the lookup uses a copy; the
  // size test above leaves room for the zero.
  std::memcpy(key, text.data(), text.size());
  key[text.size()] = '\0';
  if (HashWord found = hash_get(s.interned, hash_word(key), 0)) {
    auto* str = hash_ptr<String>(found);
    obj_hold(str);
    return str;
  }
  String* str = new_string(text);
  if (!str) return nullptr;
  // A text the table cannot take is simply not shared.
  hash_cat(s.interned, hash_word(str->text()), hash_word(str));
  return str;
}

Character* char_make(std::uint32_t code) {
  if (code < 128) return characters().shared[code];
  return new_char(code);
}

}  // namespace velquor::objlib
