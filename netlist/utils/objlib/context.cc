/*
 * Keeps one dictionary keyed by the address of the key object, and a counter that tells readers
 * when their copies are stale. The dictionary holds a reference to each value it stores, while
 * callers receive temporary counts.
 */
#include "netlist/utils/objlib/context.h"

namespace velquor::objlib {
namespace {

std::uint64_t generation = 0;

std::size_t context_size(const Object*) { return sizeof(Context); }
std::size_t key_size(const Object*) { return sizeof(Object); }

Object* immortal(TypeCode type) {
  // Runs once, so both size functions are registered before the first key or marker is made.
  static bool registered = [] {
    obj_size_cat(kContextKey, key_size);
    obj_size_cat(kMarker, key_size);
    return true;
  }();
  (void)registered;
  auto* o = obj_new<Object>(type);
  if (o) obj_immortal(o);
  return o;
}

}  // namespace

Context* Thread_Current() {
  static Context* current = [] {
    obj_size_cat(kContext, context_size);
    auto* c = obj_new<Context>(kContext);
    if (!c) return c;
    obj_immortal(c);
    c->dictionary = hash_init(nullptr, nullptr, 0);
    return c;
  }();
  return current;
}

Object* key_make() { return immortal(kContextKey); }
Object* marker_make() { return immortal(kMarker); }

Object* thread_getenv(Object* key) {
  Context* c = Thread_Current();
  auto* value = hash_ptr<Object>(hash_get(c->dictionary, hash_word(key), 0));
  obj_hold(value);
  return value;
}

Object* thread_setenv(Object* key, Object* value) {
  Context* c = Thread_Current();
  ++generation;
  auto* old = hash_ptr<Object>(hash_get(c->dictionary, hash_word(key), 0));
  if (old) {
    hash_uncat(c->dictionary, hash_word(key), hash_word(old));
    // The dictionary's reference becomes the caller's temporary count.
    obj_hold(old);
    // Comes after the hold, so old keeps a count throughout.
    obj_unref(old);
  }
  // The reference is taken only if the table accepted the value.
  if (value && hash_cat(c->dictionary, hash_word(key), hash_word(value))) obj_ref(value);
  return old;
}

std::uint64_t thread_generation() { return generation; }

}  // namespace velquor::objlib
