#include <cstdio>
#include <unordered_set>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/machine.h"
#include "prolog/memory.h"

namespace velquor::prolog {

namespace {

// Search table and entry records, named by handles so that a Prolog program can hold them in
// INT words.
struct SearchTable {
  std::uint32_t released;
  std::uint32_t owner_pos, owner_base;
  std::uint32_t buckets;
  std::uint32_t next;
  // followed by `buckets` words: the handle of each bucket's first entry
};

std::uint32_t* heads(SearchTable* t) { return reinterpret_cast<std::uint32_t*>(t + 1); }

struct SearchEntry {
  std::uint32_t key;
  std::uint32_t pos, base;
  std::uint32_t next;
};

// Tables in creation order; the set tells a table handle from any other integer.
std::vector<std::uint32_t> g_tables;
std::unordered_set<std::uint32_t> g_live_tables;

SearchTable* table_of(std::uint32_t handle) {
  if (g_live_tables.count(handle) == 0) return nullptr;
  return static_cast<SearchTable*>(PRGWORD_TO_PTR(handle));
}

SearchEntry* entry_of(std::uint32_t handle) {
  return static_cast<SearchEntry*>(PRGWORD_TO_PTR(handle));
}

// Finds key in table; *last receives the bucket's last entry (or 0).
SearchEntry* table_find(SearchTable* t, std::uint32_t key, std::uint32_t* last) {
  std::uint32_t h = heads(t)[key % t->buckets];
  *last = 0;
  while (h != 0) {
    SearchEntry* e = entry_of(h);
    if (e->key == key) return e;
    *last = h;
    h = e->next;
  }
  return nullptr;
}

bool structure_arg(std::uint32_t* pos, std::uint32_t* base) {
  if (goal_work != kArgVarStruct) return false;
  *pos = goal_var_adrs;
  *base = goal_nest_glbal_base;
  return true;
}

// The first two arguments of search2 and search3: a live table's number and an atom key. Leaves
// the argument cursor on the key; nullptr when either is wrong.
SearchTable* table_and_key() {
  goal_arg_link();
  if (!arg_is_int()) return nullptr;
  SearchTable* t = table_of(goal_arg);
  goal_arg_next();
  return t != nullptr && arg_is_atom() ? t : nullptr;
}

}  // namespace

int blt_atom_value_set() {
  goal_arg_link();
  if (!arg_is_atom()) arg_mismatch("atom_value_set");
  const std::uint32_t atom = goal_arg;
  goal_arg_next();
  if (arg_is_int()) {
    atom_global_set(atom, make_word(kTagInt, goal_arg), 0);
  } else if (arg_is_atom()) {
    atom_global_set(atom, make_word(kTagAtom, goal_arg), 0);
  } else if (goal_work == kArgStruct) {
    atom_global_set(atom, make_word(kTagStrLink, goal_posit), goal_glbal_base);
  } else if (goal_work == kArgVarStruct) {
    atom_global_set(atom, make_word(kTagStrLink, goal_var_adrs), goal_nest_glbal_base);
  } else {
    arg_mismatch("atom_value_set");
  }
  return 0;
}

int blt_atom_value_read() {
  goal_arg_link();
  if (!arg_is_atom()) arg_mismatch("atom_value_read");
  std::uint32_t value, base;
  // An atom without a value (a builtin's name included) has nothing that could be bound.
  if (!atom_global_get(goal_arg, &value, &base)) arg_mismatch("atom_value_read");
  goal_arg_next();
  if (goal_work == kArgPsu) return 0;
  if (goal_work != kArgUnbound && goal_work != kArgVarInt && goal_work != kArgVarAtom)
    arg_mismatch("atom_value_read");
  mem[goal_var_adrs] = value;
  mem[goal_var_adrs + 1] = base;
  var_bind_trail_goal();
  return 0;
}

int blt_var_set() {
  goal_arg_link();
  const std::uint32_t work = goal_work, cell = goal_var_adrs;
  goal_arg_next();
  if (work != kArgVarInt || !arg_is_int()) arg_mismatch("var_set");
  mem[cell] = make_word(kTagInt, goal_arg);
  return 0;
}

int blt_search1() {
  goal_arg_link();
  if (!arg_is_int()) return 1;
  // The size asked for is a hint: past 65536 buckets the chains only grow longer, while a
  // table for every possible size (up to 2^28) would take a gigabyte.
  constexpr std::uint32_t kMaxBuckets = 1u << 16;
  std::uint32_t buckets = 1;
  while (buckets < goal_arg && buckets < kMaxBuckets) buckets <<= 1;
  auto* t = static_cast<SearchTable*>(prg_mem_alloc(20 + 4 * std::size_t{buckets}));
  if (t == nullptr) return 1;
  *t = SearchTable{0, 0, 0, buckets, 0};
  for (std::uint32_t i = 0; i < buckets; ++i) heads(t)[i] = 0;
  const std::uint32_t handle = PTR_TO_PRGWORD(t);
  if (!g_tables.empty()) static_cast<SearchTable*>(PRGWORD_TO_PTR(g_tables.back()))->next = handle;
  g_tables.push_back(handle);
  g_live_tables.insert(handle);
  goal_arg_next();
  if (!structure_arg(&t->owner_pos, &t->owner_base)) return 1;
  goal_arg_next();
  if (!arg_is_unbound()) return 1;
  bind_int(handle);
  return 0;
}

int blt_search2() {
  SearchTable* t = table_and_key();
  if (t == nullptr) return 1;
  const std::uint32_t key = goal_arg;
  goal_arg_next();
  std::uint32_t pos, base;
  if (!structure_arg(&pos, &base)) return 1;
  std::uint32_t last;
  if (table_find(t, key, &last) != nullptr) return 1;
  auto* e = static_cast<SearchEntry*>(prg_mem_alloc(sizeof(SearchEntry)));
  if (e == nullptr) return 1;
  *e = SearchEntry{key, pos, base, 0};
  const std::uint32_t handle = PTR_TO_PRGWORD(e);
  if (last == 0) heads(t)[key % t->buckets] = handle;
  else entry_of(last)->next = handle;
  return 0;
}

int blt_search3() {
  SearchTable* t = table_and_key();
  if (t == nullptr) return 1;
  std::uint32_t last;
  SearchEntry* e = table_find(t, goal_arg, &last);
  goal_arg_next();
  if (e == nullptr || !arg_is_unbound()) return 1;
  bind_struct(e->pos, e->base);
  return 0;
}

int blt_search4() {
  goal_arg_link();
  std::uint32_t pos, base;
  if (!structure_arg(&pos, &base)) return 1;
  std::uint32_t found = 0;
  for (std::uint32_t h : g_tables) {
    const SearchTable* t = static_cast<SearchTable*>(PRGWORD_TO_PTR(h));
    if (!t->released && t->owner_pos == pos && t->owner_base == base) {
      found = h;
      break;
    }
  }
  goal_arg_next();
  if (found == 0 || !arg_is_unbound()) return 1;
  bind_int(found);
  return 0;
}

int blt_search5() {
  for (std::uint32_t h : g_tables) {
    auto* t = static_cast<SearchTable*>(PRGWORD_TO_PTR(h));
    for (std::uint32_t i = 0; i < t->buckets; ++i) {
      for (std::uint32_t e = heads(t)[i]; e != 0;) {
        const std::uint32_t next = entry_of(e)->next;
        prg_mem_free(entry_of(e));
        e = next;
      }
    }
    prg_mem_free(t);
  }
  g_tables.clear();
  g_live_tables.clear();
  return 0;
}

int blt_search6() {
  goal_arg_link();
  if (!arg_is_int()) return 1;
  if (SearchTable* t = table_of(goal_arg)) t->released = 1;
  return 0;
}

}  // namespace velquor::prolog
