#include "sim/model/activation.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "runtime/block_alloc.h"
#include "sim/model/operations.h"

namespace velquor::model {

namespace {

ActivationHooks Hooks;
constexpr std::uint16_t kFlagSettledRecord = 0x0040;

ABLT* push_node(ABLT** list, FACILITY* f, std::uint32_t count) {
  auto* n = static_cast<ABLT*>(runtime::mem_alloc(sizeof(ABLT)));
  if (n == nullptr) return nullptr;
  n->count = count;
  n->facility = f;
  n->next = *list;
  *list = n;
  return n;
}

// Adds `count` to the node of `f` in lists being built, or puts a new node in front. The
// lists of a top block reach every terminal of a big design, so the node is found through an
// index rather than by walking the list.
class ListBuilder {
 public:
  void add(ABLT** list, FACILITY* f, std::uint32_t count) {
    if (indexed_.insert(list).second) {
      // A list that held nodes already: the first node of a facility is the one that counts.
      for (ABLT* n = *list; n != nullptr; n = n->next) nodes_.try_emplace(Key{list, n->facility}, n);
    }
    auto [it, fresh] = nodes_.try_emplace(Key{list, f}, nullptr);
    if (!fresh) {
      it->second->count += count;
      return;
    }
    it->second = push_node(list, f, count);
    if (it->second == nullptr) nodes_.erase(it);
  }

 private:
  struct Key {
    ABLT** list;
    FACILITY* facility;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      const auto a = reinterpret_cast<std::uintptr_t>(k.list);
      const auto b = reinterpret_cast<std::uintptr_t>(k.facility);
      return std::hash<std::uintptr_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
    }
  };
  std::unordered_set<ABLT**> indexed_;
  std::unordered_map<Key, ABLT*, KeyHash> nodes_;
};

bool compound(std::uint16_t c) { return (c & 0xE010) == 0xA010; }

void record_write(ListBuilder& lists, FACILITY* c, OPERATION* w) {
  FACILITY* s = w->owner;
  if (s == nullptr || !code_is_statement(s->type)) return;
  lists.add(&s->own_writes, c, 1);
  if (compound(s->type)) lists.add(&s->writes, c, 1);
  bool below = code_is_clause(s->type);
  FACILITY* p = s->parent;
  for (; p != nullptr && code_is_statement(p->type); p = p->parent) {
    if (compound(p->type)) lists.add(&p->writes, c, 1);
    if (code_is_clause(p->type)) below = true;
    if (below) p->flags |= kFlagGuarded;
  }
  if (p != nullptr) lists.add(&p->writes, c, 1);
}

void make_lists(ListBuilder& lists, FACILITY* record) {
  for (FACILITY* c = record->members; c != nullptr; c = c->next) {
    if (c->type == kCodeSubmodule || c->type == kCodeCircuit) make_lists(lists, c);
    if ((c->type & 0xF800) != 0x8000) continue;
    for (OperationNode* n = c->xfer_w; n != nullptr; n = n->next) record_write(lists, c, n->operation);
  }
}

}  // namespace

void set_activation_hooks(const ActivationHooks& hooks) { Hooks = hooks; }

void ablt_make(FACILITY* record) {
  ListBuilder lists;
  make_lists(lists, record);
}

ABLT* ablt_merge(const ABLT* a, const ABLT* b) {
  ABLT* out = nullptr;
  ListBuilder lists;
  for (const ABLT* n = a; n != nullptr; n = n->next) lists.add(&out, n->facility, n->count);
  for (const ABLT* n = b; n != nullptr; n = n->next) lists.add(&out, n->facility, n->count);
  return out;
}

int ablt_set(const ABLT* list) {
  // A module's list reaches its terminals in no order of memory: the records some nodes on
  // are fetched while this one is counted (nodes lie close together, so following their links
  // ahead costs little).
  constexpr int kAhead = 8;
  const ABLT* ahead = list;
  for (int i = 0; i < kAhead && ahead != nullptr; ++i) ahead = ahead->next;
  for (const ABLT* n = list; n != nullptr; n = n->next) {
    if (ahead != nullptr) {
      __builtin_prefetch(ahead->facility);
      ahead = ahead->next;
    }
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
