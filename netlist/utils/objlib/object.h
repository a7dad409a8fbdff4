// The object library of cellxlate: typed, reference-counted objects in a size-class allocator.
//
// Every object starts with a 4-byte header: its kind (the low 12 bits are the type code, the
// high 4 bits flags), a reference count (references held by other objects) and a temporary
// count (references held by running code). A count of 255 is permanent: it never changes and
// the object is never purged (immortal objects). A count of 254 goes on in a side table, so
// that an object held by many others (a pin name shared by every instance) is counted exactly
// and purged when the last holder lets it go.
//
// Release rule: storing an object in another adds a reference (obj_ref) and removing it takes
// one away (obj_unref); handing an object to a caller adds a temporary count (obj_hold) that the
// caller drops when done (obj_release). A new object has reference count 0 and temporary count
// 1. When either count falls to 0 while the other is 0, the object is purged: its type's purge
// operation releases what it holds and frees its memory.
//
// Each type code has four operations, registered in tables: size, purge, copy and compare.
// Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace velquor::objlib {

using TypeCode = std::uint16_t;

// The library's own type codes; programs built on it use codes of their own.
enum Type : TypeCode {
  kMarker = 2,
  kHashTable = 3,
  kHashArray = 4,
  kRootDirectory = 32,
  kCons = 49,
  kContext = 97,
  kString = 101,
  kCharacter = 102,
  kContextKey = 104,
};

inline constexpr TypeCode kTypeBits = 0x0FFF;
inline constexpr TypeCode kFlagBits = 0xF000;
inline constexpr std::uint8_t kPermanent = 255;
inline constexpr std::uint8_t kCountedAside = 254;  // the rest of the count is in the side table

struct Object {
  std::uint16_t kind;
  std::uint8_t refs;
  std::uint8_t temps;

  TypeCode type() const { return kind & kTypeBits; }
};
static_assert(sizeof(Object) == 4);

// The side table's part of the counts, for counts at kCountedAside.
void obj_hold_aside(Object* o);
void obj_ref_aside(Object* o);

// Adds a temporary count / a reference; a permanent count stays. Null is ignored.
inline void obj_hold(Object* o) {
  if (!o || o->temps == kPermanent) return;
  if (o->temps < kCountedAside) ++o->temps;
  else obj_hold_aside(o);
}
inline void obj_ref(Object* o) {
  if (!o || o->refs == kPermanent) return;
  if (o->refs < kCountedAside) ++o->refs;
  else obj_ref_aside(o);
}
// Takes a temporary count / a reference away and purges the object when both are then 0.
void obj_release(Object* o);
void obj_unref(Object* o);
// Makes an object immortal: both counts permanent.
inline void obj_immortal(Object* o) { o->refs = o->temps = kPermanent; }

// Type operations. The size is the object's whole block in bytes.
using SizeOp = std::size_t (*)(const Object*);
using PurgeOp = void (*)(Object*);
using CopyOp = Object* (*)(Object*);
using CompareOp = int (*)(const Object*, const Object*);

// Register a type's operation (flags of the code are ignored); return the previous one or null.
SizeOp obj_size_cat(TypeCode type, SizeOp op);
PurgeOp obj_purge_cat(TypeCode type, PurgeOp op);
CopyOp obj_copy_cat(TypeCode type, CopyOp op);
CompareOp obj_compare_cat(TypeCode type, CompareOp op);

// The type's size; 0 without a size operation.
std::size_t obj_size(const Object* o);
// Runs the type's purge; nothing when none is registered.
void obj_purge(Object* o);
// The type's copy; without one the same object with one more temporary count.
Object* obj_copy(Object* o);
// 0 for the same object; -1 for different types (or one of them none) or a type without
// compare; else the type's compare.
int obj_compare(const Object* a, const Object* b);

// Frees an object's block by its type's size: what most purge operations end with.
void obj_free(Object* o);

// Raw memory of an object of type T with its header set (reference 0, temporary 1) and its own
// fields left for the caller to fill; null when memory runs out. T must be trivial.
template <typename T>
T* obj_new(TypeCode type, std::size_t size = sizeof(T));

}  // namespace velquor::objlib

#include "netlist/utils/objlib/memory.h"

namespace velquor::objlib {

template <typename T>
T* obj_new(TypeCode type, std::size_t size) {
  static_assert(std::is_trivially_default_constructible_v<T>);
  void* block = mem_alloc(type, size);
  if (!block) return nullptr;
  Object header = *static_cast<Object*>(block);
  T* o = ::new (block) T;
  static_cast<Object&>(*o) = header;
  return o;
}

}  // namespace velquor::objlib
