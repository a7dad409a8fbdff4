/*
 * Builds behaviour trees from a stream of 32-bit words or by copying an existing tree for an
 * instance, and enters operations in the read and write lists of the facilities they touch. Both
 * ways handle a node's facility operands before recursing into its sub-operations. An invocation
 * is sized from the invoked record's argument array, so that array must be in place before
 * opr_make reaches the invocation.
 */
#include "sim/model/operations.h"

#include <cstring>
#include <new>

#include "runtime/block_alloc.h"
#include "sim/model/install.h"

namespace velquor::model {

int opr_facility_count(std::uint16_t code) { return op_facilities(code); }

const ArgArray* opr_invoked_args(std::uint16_t code, const FACILITY* invoked) {
  (void)code;
  // Tasks keep their arguments in the first slot, instruction terminals in the second; both
  // are held in `args` here.
  return invoked != nullptr ? invoked->args : nullptr;
}

int opr_slot_count(std::uint16_t code, const FACILITY* invoked) {
  if (!op_invocation(code)) return op_count(code);
  const ArgArray* a = opr_invoked_args(code, invoked);
  return op_facilities(code) + (a != nullptr ? static_cast<int>(a->count) : 0);
}

OPERATION* opr_alloc(std::uint16_t code, int slots, OPERATION* parent, FACILITY* owner) {
  // OPERATION already contains one operand, so three slots add room for two more, and zero slots
  // still leave ops[0] allocated.
  const std::size_t bytes = sizeof(OPERATION) + sizeof(Operand) * (slots > 0 ? slots - 1 : 0);
  void* block = record_alloc(bytes);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, bytes);
  auto* op = static_cast<OPERATION*>(block);
  op->code = code;
  op->nops = static_cast<std::uint16_t>(slots);
  op->parent = parent;
  op->owner = owner;
  return op;
}

// The code and the operand position choose the list; where no rule matches, the operand is read.
// Most tests mask out bits 8 to 11 of the code. Code 0xD243 at position 0 becomes 0xD041 under the
// mask 0xF0F9, so op goes on both lists, while 0xD04A there goes on the write list only.
void opr_set_xfer(FACILITY* f, int position, OPERATION* op) {
  const std::uint16_t c = op->code;
  const std::uint16_t m = c & 0xF0FF;
  bool read = true, write = false;
  if ((c & 0xF0E0) == 0xD020) {
    read = (c & 1) != 0;
    write = !read;
  } else if (position == 0) {
    if (m < 0xD048) {
      write = (c & 0xF0F9) == 0xD041;
    } else {
      read = false;
      write = true;
    }
  } else if (position == 1) {
    if (m > 0xD047) {
      read = true;
    } else if (op_invocation(c) || m == 0xD041) {
      read = false;
      write = true;
    }
  } else if (position == 2 && c == 0xD48A) {
    read = false;
    write = true;
  }
  if (read) push_operation(&f->xfer_r, op);
  if (write) push_operation(&f->xfer_w, op);
}

// Passing an argument counts as writing it, so op joins the write list of argument k, counted from
// 0.
void opr_set_xfer_arg(FACILITY* invoked, int k, OPERATION* op) {
  if (invoked == nullptr || invoked->args == nullptr) return;
  if (k < 0 || static_cast<std::uint32_t>(k) >= invoked->args->count) return;
  if (FACILITY* a = invoked->args->args[k]) push_operation(&a->xfer_w, op);
}

bool opr_code_known(std::uint16_t code) {
  return op_is_operation(code) && std::strcmp(print_type(code), "unknown") != 0;
}

namespace {

bool take(const std::uint32_t** cursor, const std::uint32_t* end, std::uint32_t* w) {
  if (*cursor >= end) return false;
  *w = *(*cursor)++;
  return true;
}

bool take_facility(const std::uint32_t** cursor, const std::uint32_t* end, FACILITY** f) {
  std::uint32_t h;
  if (!take(cursor, end, &h)) return false;
  *f = fac_from_handle(h);
  // A zero handle is accepted as an empty operand; a nonzero handle that resolves to no record
  // fails.
  return h == 0 || *f != nullptr;
}

}  // namespace

// The caller must set *ok to true first: success never sets it, and a stale false makes the first
// sub-operation look failed. Nested calls advance the same cursor, so a parent's words come before
// its children's.
OPERATION* opr_make(const std::uint32_t** cursor, const std::uint32_t* end, OPERATION* parent,
                    FACILITY* owner, bool* ok) {
  std::uint32_t word;
  if (!take(cursor, end, &word)) return *ok = false, nullptr;
  const auto code = static_cast<std::uint16_t>(word >> 16);
  if (code == kOpConstant) {
    const int width = static_cast<int>(word & 0xFFFF);
    OPERATION* op = opr_alloc(code, 0, parent, owner);
    if (op == nullptr || width < 1 || width > kValueMaxWidth) return *ok = false, nullptr;
    op->width = static_cast<std::int16_t>(width);
    op->value = value_alloc(width);
    for (int i = 0; i < value_nwords(width); ++i) {
      std::uint32_t v;
      if (!take(cursor, end, &v)) return *ok = false, nullptr;
      op->value->words()[i] = v & value_word_mask(width, i);
    }
    return op;
  }
  FACILITY* invoker = nullptr;
  FACILITY* invoked = nullptr;
  int first = 0;
  // The invoked record is read before allocation because its argument count fixes the slots: two
  // facility words and three arguments make five.
  if (op_invocation(code)) {
    if (!take_facility(cursor, end, &invoker) || !take_facility(cursor, end, &invoked))
      return *ok = false, nullptr;
    first = 2;
  }
  const int slots = opr_slot_count(code, invoked);
  // An op_count of 15 leaves the number of arguments open; any other must match the slots exactly.
  if (op_invocation(code) && op_count(code) != 15 && op_count(code) != slots)
    return *ok = false, nullptr;
  OPERATION* op = opr_alloc(code, slots, parent, owner);
  if (op == nullptr) return *ok = false, nullptr;
  const int nf = op_facilities(code) < slots ? op_facilities(code) : slots;
  if (first == 2) {
    op->ops[0].facility = invoker;
    op->ops[1].facility = invoked;
    if (invoker) opr_set_xfer(invoker, 0, op);
    if (invoked) opr_set_xfer(invoked, 1, op);
  }
  for (int i = first; i < nf; ++i) {
    if (!take_facility(cursor, end, &op->ops[i].facility)) return *ok = false, nullptr;
    if (op->ops[i].facility) opr_set_xfer(op->ops[i].facility, i, op);
  }
  for (int i = nf; i < slots; ++i) {
    if ((code & 0xF0E0) == 0xD040) opr_set_xfer_arg(invoked, i - nf, op);
    op->ops[i].operation = opr_make(cursor, end, op, owner, ok);
    if (!*ok) return nullptr;
  }
  return op;
}

OPERATION* opr_copy(const OPERATION* s, OPERATION* parent, FACILITY* owner, bool count) {
  if (s == nullptr) return nullptr;
  if (count) opr_count(s->code, s->nops);
  OPERATION* op = opr_alloc(s->code, s->nops, parent, owner);
  if (op == nullptr) return nullptr;
  // The flat, wait and unsolved fields stay zero, so the copy starts without the source's compiled
  // form.
  op->width = s->width;
  if (op_invocation(s->code)) {
    if (owner) owner->flags |= kFlagInvokes;
    if (parent) parent->flags |= kOpFlagInvokes;
  }
  if (s->code == kOpConstant) {
    op->value = value_cpy(s->value, nullptr);
    return op;
  }
  const int nf = op_facilities(s->code) < s->nops ? op_facilities(s->code) : s->nops;
  for (int i = 0; i < nf; ++i) {
    FACILITY* f = s->ops[i].facility;
    // Twins must be set before copying: a facility without one stays shared with the source tree.
    if (f != nullptr && f->twin != nullptr) f = f->twin;
    op->ops[i].facility = f;
    if (f) opr_set_xfer(f, i, op);
  }
  // Taken from the copy, after twin replacement, so argument writes are listed on the twin's
  // arguments.
  FACILITY* invoked = op_invocation(s->code) && s->nops > 1 ? op->ops[1].facility : nullptr;
  for (int i = nf; i < s->nops; ++i) {
    if ((s->code & 0xF0E0) == 0xD040) opr_set_xfer_arg(invoked, i - nf, op);
    op->ops[i].operation = opr_copy(s->ops[i].operation, op, owner, count);
  }
  // The children have set the flag on op by now, so it climbs one level per return up to the root.
  if ((op->flags & kOpFlagInvokes) && parent) parent->flags |= kOpFlagInvokes;
  return op;
}

}  // namespace velquor::model
