// The context: one dictionary from key objects (by identity) to value objects. The program is
// single-threaded; the "thread" is only this dictionary.
#pragma once

#include <cstdint>

#include "netlist/utils/objlib/hash.h"
#include "netlist/utils/objlib/object.h"

namespace velquor::objlib {

struct Context : Object {
  HashTable* dictionary;
};

// The context object, made on first use.
Context* Thread_Current();

// A new immortal key (type 104) or marker (type 2): objects that only stand for themselves.
Object* key_make();
Object* marker_make();

// The value under key with one more temporary count, or none.
Object* thread_getenv(Object* key);
// Stores the value under key (none removes it) and hands the old value to the caller (who
// releases it), or none.
Object* thread_setenv(Object* key, Object* value);
// Changes with every thread_setenv: lets readers of settings keep a copy until it changes.
std::uint64_t thread_generation();

}  // namespace velquor::objlib
