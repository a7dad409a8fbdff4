#include "netlist/utils/objlib/object.h"

namespace velquor::objlib {
namespace {

constexpr std::size_t kTypes = std::size_t{kTypeBits} + 1;

struct Operations {
  SizeOp size[kTypes] = {};
  PurgeOp purge[kTypes] = {};
  CopyOp copy[kTypes] = {};
  CompareOp compare[kTypes] = {};
};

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

void obj_release(Object* o) {
  if (!o || o->temps == kPermanent || o->temps == 0) return;
  if (--o->temps == 0 && o->refs == 0) obj_purge(o);
}

void obj_unref(Object* o) {
  if (!o || o->refs == kPermanent || o->refs == 0) return;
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
