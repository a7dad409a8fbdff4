/*
 * Lowers the two counts of an object and finds its size, purge, copy and compare operations by
 * type code. obj_release and obj_unref take from the side table's part first, then from the
 * header's byte, and call obj_purge once both header counts are 0. A purge that ends in obj_free
 * needs the type's size operation registered too, since the block is given back by that size.
 */
#include "netlist/utils/objlib/object.h"

#include <unordered_map>

namespace velquor::objlib {
namespace {

// Counts beyond kCountedAside, by object; an entry goes when both of its parts are 0.
struct Aside {
  std::uint32_t refs = 0;
  std::uint32_t temps = 0;
};

std::unordered_map<const Object*, Aside>& aside() {
  static std::unordered_map<const Object*, Aside> table;
  return table;
}

// Takes one from the side table's part of a count; false when that part is 0 (the header's
// count is then the one to lower).
bool lower_aside(const Object* o, std::uint32_t Aside::*part) {
  // With 300 references the header stays at 254 and this table holds 46: 46 calls of obj_unref end
  // here, and the next one lowers the header to 253.
  auto& table = aside();
  auto it = table.find(o);
  if (it == table.end() || it->second.*part == 0) return false;
  if (--(it->second.*part) == 0 && it->second.refs == 0 && it->second.temps == 0) table.erase(it);
  return true;
}

constexpr std::size_t kTypes = std::size_t{kTypeBits} + 1;

struct Operations {
  SizeOp size[kTypes] = {};
  PurgeOp purge[kTypes] = {};
  CopyOp copy[kTypes] = {};
  CompareOp compare[kTypes] = {};
};

// Made on the first call, so a static initializer in another file can register operations whatever
// the order of initialization.
Operations& ops() {
  static Operations o;
  return o;
}

template <typename Op>
Op exchange(Op* table, TypeCode type, Op op) {
  Op old = table[type & kTypeBits];
  table[type & kTypeBits] = op;
  return old;
}

}  // namespace

void obj_hold_aside(Object* o) { ++aside()[o].temps; }
void obj_ref_aside(Object* o) { ++aside()[o].refs; }

void obj_release(Object* o) {
  // A count of 0 is left alone: lowering it would wrap the byte to 255, which means permanent.
  if (!o || o->temps == kPermanent || o->temps == 0) return;
  if (o->temps == kCountedAside && lower_aside(o, &Aside::temps)) return;
  if (--o->temps == 0 && o->refs == 0) obj_purge(o);
}

void obj_unref(Object* o) {
  if (!o || o->refs == kPermanent || o->refs == 0) return;
  if (o->refs == kCountedAside && lower_aside(o, &Aside::refs)) return;
  if (--o->refs == 0 && o->temps == 0) obj_purge(o);
}

SizeOp obj_size_cat(TypeCode type, SizeOp op) { return exchange(ops().size, type, op); }
PurgeOp obj_purge_cat(TypeCode type, PurgeOp op) { return exchange(ops().purge, type, op); }
CopyOp obj_copy_cat(TypeCode type, CopyOp op) { return exchange(ops().copy, type, op); }
CompareOp obj_compare_cat(TypeCode type, CompareOp op) {
  return exchange(ops().compare, type, op);
}

std::size_t obj_size(const Object* o) {
  SizeOp op = ops().size[o->type()];
  return op ? op(o) : 0;
}

void obj_purge(Object* o) {
  if (PurgeOp op = ops().purge[o->type()]) op(o);
}

Object* obj_copy(Object* o) {
  if (!o) return nullptr;
  if (CopyOp op = ops().copy[o->type()]) return op(o);
  obj_hold(o);
  return o;
}

int obj_compare(const Object* a, const Object* b) {
  if (a == b) return 0;
  if (!a || !b || a->type() != b->type()) return -1;
  CompareOp op = ops().compare[a->type()];
  return op ? op(a, b) : -1;
}

void obj_free(Object* o) { mem_free(o, obj_size(o)); }

}  // namespace velquor::objlib
