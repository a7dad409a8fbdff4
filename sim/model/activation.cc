#include "sim/model/activation.h"

#include "runtime/block_alloc.h"
#include "sim/model/operations.h"

namespace velquor::model {

namespace {

ActivationHooks Hooks;
constexpr std::uint16_t kFlagSettledRecord = 0x0040;

void add(ABLT** list, FACILITY* f, std::uint32_t count) {
  for (ABLT* n = *list; n != nullptr; n = n->next) {
    if (n->facility == f) {
      n->count += count;
      return;
    }
  }
  auto* n = static_cast<ABLT*>(runtime::mem_alloc(sizeof(ABLT)));
  if (n == nullptr) return;
  n->count = count;
  n->facility = f;
  n->next = *list;
  *list = n;
}

bool compound(std::uint16_t c) { return (c & 0xE010) == 0xA010; }

void record_write(FACILITY* c, OPERATION* w) {
  FACILITY* s = w->owner;
  if (s == nullptr || !code_is_statement(s->type)) return;
  add(&s->own_writes, c, 1);
  if (compound(s->type)) add(&s->writes, c, 1);
  bool below = code_is_clause(s->type);
  FACILITY* p = s->parent;
  for (; p != nullptr && code_is_statement(p->type); p = p->parent) {
    if (compound(p->type)) add(&p->writes, c, 1);
    if (code_is_clause(p->type)) below = true;
    if (below) p->flags |= kFlagGuarded;
  }
  if (p != nullptr) add(&p->writes, c, 1);
}

}  // namespace

void set_activation_hooks(const ActivationHooks& hooks) { Hooks = hooks; }

FACILITY* ablt_target(FACILITY* f) {
  return (f->flags & kFlagLinked) && f->link != nullptr ? f->link : f;
}

void ablt_make(FACILITY* record) {
  for (FACILITY* c = record->members; c != nullptr; c = c->next) {
    if (c->type == kCodeSubmodule || c->type == kCodeCircuit) ablt_make(c);
    if ((c->type & 0xF800) != 0x8000) continue;
    for (OperationNode* n = c->xfer_w; n != nullptr; n = n->next) record_write(c, n->operation);
  }
}

ABLT* ablt_merge(const ABLT* a, const ABLT* b) {
  ABLT* out = nullptr;
  for (const ABLT* n = a; n != nullptr; n = n->next) add(&out, n->facility, n->count);
  for (const ABLT* n = b; n != nullptr; n = n->next) add(&out, n->facility, n->count);
  return out;
}

int ablt_set(const ABLT* list) {
  for (const ABLT* n = list; n != nullptr; n = n->next) {
    FACILITY* f = ablt_target(n->facility);
    if (f->flags & kFlagSettledRecord) continue;
    const auto add_count = static_cast<std::uint16_t>(n->count);
    if (f->pending != 0) {
      f->pending = static_cast<std::uint16_t>(f->pending + add_count);
      continue;
    }
    f->pending = add_count;
    if (code_is_instr_terminal(f->type)) {
      if (Hooks.await) Hooks.await(f);
      ablt_set(f->writes);
    }
  }
  return 0;
}

int ablt_dec(const ABLT* list, int mode) {
  for (const ABLT* n = list; n != nullptr; n = n->next) {
    FACILITY* f = ablt_target(n->facility);
    if (f->pending == 0) continue;
    const auto sub = static_cast<std::uint16_t>(n->count);
    f->pending = sub >= f->pending ? 0 : static_cast<std::uint16_t>(f->pending - sub);
    if (mode == 2) f->flags |= kFlagUnknownPending;
    if (f->pending != 0) continue;
    const bool unknown = (f->flags & kFlagUnknownPending) != 0;
    if (code_is_instr_terminal(f->type)) {
      if (Hooks.invoke) Hooks.invoke(f, unknown ? 2 : 0);
    } else if (f->flags & kFlagAwaited) {
      if (unknown) {
        if (Hooks.assign_unknown) Hooks.assign_unknown(f);
      } else if (Hooks.assign_default) {
        Hooks.assign_default(f);
      }
    }
  }
  return 0;
}

ABLT* ablt_free(ABLT* list) {
  while (list != nullptr) {
    ABLT* n = list->next;
    runtime::mem_free(list, sizeof(ABLT));
    list = n;
  }
  return nullptr;
}

}  // namespace velquor::model
