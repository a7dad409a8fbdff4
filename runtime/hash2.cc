/*
 * Stores word pairs in small tables where a key has one candidate slot in each of two hashed areas
 * and otherwise goes to a packed overflow area. An insertion that finds no place moves the table
 * up through the size levels, and then chains a new table behind it. From the first chaining on,
 * the head table owns an index that leads lookups to the tables holding a key's signature and
 * insertions to the tables with room. The index mirrors the slots, so code that fills, empties,
 * moves or resizes slots must update both. Callers pass the head table to the public functions.
 */
#include "runtime/hash2.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_map>
#include <vector>

#include "runtime/block_alloc.h"
#include "runtime/common_alloc.h"

namespace velquor::runtime {

const hash2_allocator hash2_block_allocator = {mem_alloc, mem_free};
// The aligned free function takes no size, so the lambda drops the one that the allocator
// interface passes.
const hash2_allocator hash2_aligned_allocator = {
    velquor_ptr16B_malloc, [](void* block, std::size_t) { velquor_ptr16B_free(block); }};

namespace {

struct Level {
  std::int16_t area1, area2, overflow;
};
// Each row gives the slot counts of area 1, area 2 and overflow; the totals run 15, 31, 47, 63,
// 95, 127, 191, 255. The row number is the table's `level`.
constexpr std::array<Level, 8> kLevels = {{
    {11, 1, 3}, {23, 5, 3}, {37, 7, 3}, {47, 11, 5},
    {73, 17, 5}, {97, 23, 7}, {151, 31, 9}, {199, 47, 9},
}};
// Means that no table has room. Being the largest value, it loses every std::min against a real
// position.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// The side index of a chained table. Positions are chain positions (the first table is 0);
// tables are only ever appended and keep their position until the table is cleared.
struct hash2_chain {
  std::vector<hash2_table*> tables;
  // With a first table of 255 slots the second starts at 255. Only the last table of a chain
  // changes size, so a start once written stays right.
  std::vector<std::size_t> start;  // number of each table's first slot across the chain
  // Total over the chain, kept by ix_holder_add and ix_holder_remove alone.
  std::size_t entries = 0;
  // For each key signature, the positions (ascending) of the tables holding entries with that
  // signature, with their counts: a lookup visits only these, in chain order. The signature is
  // a full hash of what the compare function looks at when that function is one of ours (the
  // table's own hash keeps only six characters of a string), else the table's hash.
  struct Holder {
    std::uint32_t pos;
    // Entries in that table with this signature; the holder goes when it reaches 0.
    std::uint32_t count;
  };
  // Nearly always one table per signature: that one is kept inline, without a heap block to
  // chase; `many` holds them all once there are two or more.
  struct Holders {
    Holder one{};
    std::vector<Holder> many;
    // An empty `many` is the sign that `one` is in force, so code that changes either must keep to
    // that rule.
    const Holder* begin() const { return many.empty() ? &one : many.data(); }
    const Holder* end() const { return many.empty() ? &one + 1 : many.data() + many.size(); }
  };
  std::unordered_map<std::uint64_t, Holders> holders;
  // The signature of every occupied slot, per table: a probe skips slots of other keys without
  // touching their key text.
  std::vector<std::vector<std::uint64_t>> sigs;
  // Insertion: positions with a free overflow slot, and per level and hashed slot number the
  // positions where that slot is empty. The first table that can take a key is the lowest of
  // these candidates, as a walk along the chain would find it.
  std::set<std::uint32_t> free_overflow;
  // The outer index is the level, the inner one the hashed slot. A level's vector stays empty
  // until a table of that level is first tracked.
  std::array<std::vector<std::set<std::uint32_t>>, 8> empty;
};

namespace {

std::uint32_t hash_of(const hash2_table* t, hash2_word key) {
  return t->hash != nullptr ? t->hash(key) : static_cast<std::uint32_t>(key);
}
// The key word alone marks a free slot, so a key equal to `noentry` could not be told from one.
bool is_empty(const hash2_table* t, std::size_t s) { return t->keys[s] == t->noentry; }
bool same_key(const hash2_table* t, hash2_word stored, hash2_word key) {
  return t->cmp != nullptr ? t->cmp(stored, key) == 0 : stored == key;
}
// What a lookup looks for; in a chained table also the key's signature and the table's row of
// slot signatures.
struct Probe {
  hash2_word key;
  std::uint32_t h;
  // Null for a table without an index; `sig` is then not looked at.
  const std::uint64_t* sigs;
  std::uint64_t sig;
};

bool holds(const hash2_table* t, std::size_t s, const Probe& p) {
  // The order matters: the empty test keeps the no-entry word away from the compare function,
  // which may follow it as a pointer, and the signature test spares most compare calls on other
  // keys.
  return !is_empty(t, s) && (p.sigs == nullptr || p.sigs[s] == p.sig) &&
         same_key(t, t->keys[s], p.key);
}
std::size_t slot1(const hash2_table* t, std::uint32_t h) {
  return h % static_cast<std::uint32_t>(t->area1);
}
// Area 2 lies directly behind area 1. At level 1 (23, 5, 3) a hash of 40 has candidates 40 % 23 =
// 17 and 23 + 40 % 5 = 23; the overflow area begins at 28.
std::size_t slot2(const hash2_table* t, std::uint32_t h) {
  return static_cast<std::size_t>(t->area1) + h % static_cast<std::uint32_t>(t->area2);
}
std::size_t overflow_begin(const hash2_table* t) {
  return static_cast<std::size_t>(t->area1) + static_cast<std::size_t>(t->area2);
}

hash2_word* new_array(const hash2_allocator* a, std::size_t slots, hash2_word fill) {
  auto* p = static_cast<hash2_word*>(a->alloc(slots * sizeof(hash2_word)));
  // Objects are filled with the no-entry value too, so reading an empty slot's object gives the
  // same answer as a failed lookup.
  if (p != nullptr) std::fill(p, p + slots, fill);
  return p;
}
void free_array(const hash2_allocator* a, hash2_word* p, std::size_t slots) {
  if (p != nullptr) a->release(p, slots * sizeof(hash2_word));
}

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Keys that compare equal must get equal signatures, or a chained lookup would miss entries.
// Different keys may share one, since same_key still decides.
std::uint64_t signature(const hash2_table* t, hash2_word key) {
  if (t->cmp == nullptr) return key;
  const bool exact = t->cmp == hash_strcmp2;
  // The cast selects the overload that takes words, the only one a table can hold as its compare
  // function.
  if (exact || t->cmp == static_cast<hash2_cmp_fn>(strcmp_ci2)) {
    const auto* s = reinterpret_cast<const unsigned char*>(key);
    std::uint64_t v = kFnvBasis;
    if (s == nullptr) return 0;
    // FNV-1a over the whole string. For the case-free compare each character is lowered first, so
    // "Ab" and "aB" get one signature.
    for (; *s != 0; ++s) v = (v ^ (exact ? *s : static_cast<unsigned>(std::tolower(*s)))) * kFnvPrime;
    return v;
  }
  // With an unknown compare function only the table's own hash is known to agree for equal keys.
  return hash_of(t, key);
}

// --- index upkeep -------------------------------------------------------------------------

void ix_track(hash2_chain* ix, const hash2_table* t) {
  // Rebuilds the row, the empty-slot sets and the overflow mark from the slots as they stand. It
  // leaves `holders` alone: a resize keeps the same keys in the same table, so those counts still
  // hold.
  auto& row = ix->sigs[t->chain_pos];
  row.assign(t->slots, 0);
  for (std::size_t s = 0; s < t->slots; ++s)
    if (!is_empty(t, s)) row[s] = signature(t, t->keys[s]);
  auto& sets = ix->empty[t->level];
  const std::size_t hashed = overflow_begin(t);
  // Made once per level; all tables of a level have the same number of hashed slots.
  if (sets.empty()) sets.resize(hashed);
  for (std::size_t s = 0; s < hashed; ++s)
    if (is_empty(t, s)) sets[s].insert(t->chain_pos);
  if (t->overflow_used < t->overflow) ix->free_overflow.insert(t->chain_pos);
}

void ix_untrack(hash2_chain* ix, const hash2_table* t) {
  // The sets are found through the table's current level, so this has to run before a resize
  // changes it; afterwards the old level would keep stale positions.
  auto& sets = ix->empty[t->level];
  for (std::size_t s = 0; s < overflow_begin(t); ++s) sets[s].erase(t->chain_pos);
  ix->free_overflow.erase(t->chain_pos);
}

bool by_pos(const hash2_chain::Holder& x, std::uint32_t p) { return x.pos < p; }

void ix_holder_add(hash2_chain* ix, std::uint64_t h, std::uint32_t pos) {
  ++ix->entries;
  auto [it, fresh] = ix->holders.try_emplace(h);
  hash2_chain::Holders& hs = it->second;
  if (fresh) {
    // Say a signature is first stored in table 0: `one` is {0, 1}. Another entry in table 0 makes
    // it {0, 2}. One in table 2 then moves it to `many`, giving {0, 2}, {2, 1}.
    hs.one = {pos, 1};
    return;
  }
  if (hs.many.empty()) {
    if (hs.one.pos == pos) {
      ++hs.one.count;
      return;
    }
    // The inline holder must be copied before the new one is added, since begin and end stop
    // looking at `one` as soon as `many` has an element.
    hs.many.push_back(hs.one);
  }
  // Inserting at the lower bound keeps positions ascending, which gives lookups their chain order
  // and lets the removal search by halves.
  auto at = std::lower_bound(hs.many.begin(), hs.many.end(), pos, by_pos);
  if (at != hs.many.end() && at->pos == pos)
    ++at->count;
  else
    hs.many.insert(at, {pos, 1});
}

void ix_holder_remove(hash2_chain* ix, std::uint64_t h, std::uint32_t pos) {
  auto found = ix->holders.find(h);
  if (found == ix->holders.end()) return;
  hash2_chain::Holders& hs = found->second;
  if (hs.many.empty()) {
    if (hs.one.pos != pos) return;
    --ix->entries;
    if (--hs.one.count == 0) ix->holders.erase(found);
    return;
  }
  auto at = std::lower_bound(hs.many.begin(), hs.many.end(), pos, by_pos);
  if (at == hs.many.end() || at->pos != pos) return;
  --ix->entries;
  if (--at->count == 0) hs.many.erase(at);
  // Back to the inline form. `many` has to become empty, because that is what makes begin and end
  // use `one`.
  if (hs.many.size() == 1) {
    hs.one = hs.many.front();
    hs.many = {};
  }
}

// --- one table ------------------------------------------------------------------------------

// Places the entry in area 1, area 2 or the next overflow slot; false when all three are taken.
bool try_place(hash2_table* t, hash2_chain* ix, std::uint32_t h, hash2_word key, hash2_word obj) {
  std::size_t s = slot1(t, h);
  // Overflow is used only when both hashed slots are taken. Lookups rely on this when they stop at
  // an empty area 2 slot.
  if (!is_empty(t, s)) {
    s = slot2(t, h);
    if (!is_empty(t, s)) {
      if (t->overflow_used >= t->overflow) return false;
      // Used overflow slots are packed at the front, so the count is also the index of the next
      // free one.
      s = overflow_begin(t) + t->overflow_used;
      ++t->overflow_used;
    }
  }
  t->keys[s] = key;
  t->objects[s] = obj;
  ++t->entries;
  if (ix != nullptr) {
    // Three parts of the index follow the slot: its signature, the holder count, and the mark that
    // the slot, or the last overflow place, is no longer free.
    const std::uint64_t sig = signature(t, key);
    ix->sigs[t->chain_pos][s] = sig;
    ix_holder_add(ix, sig, t->chain_pos);
    if (s < overflow_begin(t))
      ix->empty[t->level][s].erase(t->chain_pos);
    else if (t->overflow_used >= t->overflow)
      ix->free_overflow.erase(t->chain_pos);
  }
  return true;
}

// Moves the table to level `level` or higher, re-placing every entry in slot order; false (the
// table unchanged) past the last level or when memory runs out.
bool resize(hash2_table* t, unsigned level) {
  for (; level < kLevels.size(); ++level) {
    const Level& L = kLevels[level];
    const std::size_t slots = static_cast<std::size_t>(L.area1 + L.area2 + L.overflow);
    // The new arrays are filled completely before the table is touched, so that giving up at any
    // point leaves the old arrays in force.
    hash2_word* keys = new_array(&t->allocator, slots, t->noentry);
    hash2_word* objects = new_array(&t->allocator, slots, t->noentry);
    if (keys == nullptr || objects == nullptr) {
      free_array(&t->allocator, keys, slots);
      free_array(&t->allocator, objects, slots);
      return false;
    }
    std::size_t used = 0;
    bool fits = true;
    // Equal keys have equal hashes and thus the same candidate places, so copying in slot order
    // keeps the order in which a lookup returns them.
    for (std::size_t s = 0; s < t->slots && fits; ++s) {
      if (is_empty(t, s)) continue;
      const std::uint32_t h = hash_of(t, t->keys[s]);
      std::size_t d = h % static_cast<std::uint32_t>(L.area1);
      if (keys[d] != t->noentry) {
        d = static_cast<std::size_t>(L.area1) + h % static_cast<std::uint32_t>(L.area2);
        if (keys[d] != t->noentry) {
          if (used >= static_cast<std::size_t>(L.overflow)) {
            fits = false;
            break;
          }
          d = static_cast<std::size_t>(L.area1 + L.area2) + used++;
        }
      }
      keys[d] = t->keys[s];
      objects[d] = t->objects[s];
    }
    // A larger level can still lack overflow room for these hashes; then its arrays are dropped
    // and the next level is tried.
    if (!fits) {
      free_array(&t->allocator, keys, slots);
      free_array(&t->allocator, objects, slots);
      continue;
    }
    // The old arrays go back before `slots` changes, because the allocator must be given the size
    // they were allocated with.
    free_array(&t->allocator, t->keys, t->slots);
    free_array(&t->allocator, t->objects, t->slots);
    t->keys = keys;
    t->objects = objects;
    t->level = static_cast<std::uint8_t>(level);
    t->area1 = L.area1;
    t->area2 = L.area2;
    t->overflow = L.overflow;
    t->slots = static_cast<std::uint16_t>(slots);
    t->overflow_used = static_cast<std::uint8_t>(used);
    return true;
  }
  errno = 0;
  return false;
}

// Slot of the first match at or after `phase` (0 area 1, 1 area 2, 2 + i overflow slot i);
// -1 when this table holds no further match.
long find_from(const hash2_table* t, const Probe& p, std::size_t phase) {
  if (phase == 0) {
    const std::size_t s = slot1(t, p.h);
    // An empty area 1 slot does not end the search: a removal may have emptied it while a matching
    // entry remains in area 2.
    if (holds(t, s, p)) return static_cast<long>(s);
    phase = 1;
  }
  if (phase == 1) {
    const std::size_t s = slot2(t, p.h);
    // Nothing with this area 2 slot can be in overflow while the slot is empty: try_place puts it
    // here first, and remove_slot refills the slot from overflow.
    if (is_empty(t, s)) return -1;
    if (holds(t, s, p)) return static_cast<long>(s);
    phase = 2;
  }
  const std::size_t ob = overflow_begin(t);
  // Phase 2 starts at overflow slot 0, phase 4 at overflow slot 2.
  for (std::size_t i = phase - 2; i < t->overflow_used; ++i)
    if (holds(t, ob + i, p)) return static_cast<long>(ob + i);
  return -1;
}

// Slot of the entry with a matching key and this object, in lookup order; -1 when none.
long find_entry(const hash2_table* t, const Probe& p, hash2_word obj) {
  // Takes the same path as find_from but also compares the object, so that one of several entries
  // with equal keys can be picked out.
  std::size_t s = slot1(t, p.h);
  if (holds(t, s, p) && t->objects[s] == obj) return static_cast<long>(s);
  s = slot2(t, p.h);
  if (is_empty(t, s)) return -1;
  if (holds(t, s, p) && t->objects[s] == obj) return static_cast<long>(s);
  const std::size_t ob = overflow_begin(t);
  for (std::size_t i = 0; i < t->overflow_used; ++i)
    if (holds(t, ob + i, p) && t->objects[ob + i] == obj) return static_cast<long>(ob + i);
  return -1;
}

// The phase that continues a lookup after the entry in slot s.
std::size_t phase_after(const hash2_table* t, std::size_t s) {
  if (s < static_cast<std::size_t>(t->area1)) return 1;
  if (s < overflow_begin(t)) return 2;
  // At level 0 overflow begins at 12. Slot 13 is overflow slot 1 and gives 13 - 12 + 3 = 4, so the
  // search goes on at overflow slot 2.
  return s - overflow_begin(t) + 3;
}

void remove_slot(hash2_table* t, hash2_chain* ix, std::size_t s) {
  // Taken before anything moves, since the key in this slot may be overwritten below while the
  // holder count must drop for the removed key.
  const std::uint64_t sig = ix != nullptr ? signature(t, t->keys[s]) : 0;
  const std::size_t ob = overflow_begin(t);
  long vacated = -1;
  if (s < ob) {
    // Refill a hashed slot from the first overflow entry that hashes to it, so that lookups
    // stopping at an empty area-2 slot stay exact.
    const bool first_area = s < static_cast<std::size_t>(t->area1);
    for (std::size_t i = 0; i < t->overflow_used; ++i) {
      const std::uint32_t hi = hash_of(t, t->keys[ob + i]);
      // The moved entry can pass others with its key: with objects A in area 1, B in area 2 and C
      // in overflow, removing A puts C in area 1, and lookups then give C before B.
      if ((first_area ? slot1(t, hi) : slot2(t, hi)) == s) {
        t->keys[s] = t->keys[ob + i];
        t->objects[s] = t->objects[ob + i];
        if (ix != nullptr) ix->sigs[t->chain_pos][s] = ix->sigs[t->chain_pos][ob + i];
        vacated = static_cast<long>(ob + i);
        break;
      }
    }
    if (vacated < 0) {
      t->keys[s] = t->noentry;
      t->objects[s] = t->noentry;
      // Only a slot left empty is offered to insertions; a refilled one stays taken and its set is
      // unchanged.
      if (ix != nullptr) ix->empty[t->level][s].insert(t->chain_pos);
    }
  } else {
    vacated = static_cast<long>(s);
  }
  if (vacated >= 0) {
    // The last used overflow entry fills the gap, which keeps the area packed. With three used and
    // the first vacated, the third moves to the front and the count becomes 2.
    const std::size_t last = ob + t->overflow_used - 1;
    if (static_cast<std::size_t>(vacated) != last) {
      t->keys[vacated] = t->keys[last];
      t->objects[vacated] = t->objects[last];
      if (ix != nullptr) ix->sigs[t->chain_pos][vacated] = ix->sigs[t->chain_pos][last];
    }
    t->keys[last] = t->noentry;
    t->objects[last] = t->noentry;
    --t->overflow_used;
    if (ix != nullptr) ix->free_overflow.insert(t->chain_pos);
  }
  --t->entries;
  if (ix != nullptr) ix_holder_remove(ix, sig, t->chain_pos);
}

hash2_table* make_table(const hash2_allocator* a, hash2_hash_fn hash_fn, hash2_cmp_fn cmp_fn,
                        hash2_word noentry) {
  auto* t = static_cast<hash2_table*>(a->alloc(sizeof(hash2_table)));
  if (t == nullptr) return nullptr;
  const Level& L = kLevels[0];
  const std::size_t slots = static_cast<std::size_t>(L.area1 + L.area2 + L.overflow);
  hash2_word* keys = new_array(a, slots, noentry);
  hash2_word* objects = new_array(a, slots, noentry);
  // One of the two may have been allocated; free_array skips a null, so both can be passed.
  if (keys == nullptr || objects == nullptr) {
    free_array(a, keys, slots);
    free_array(a, objects, slots);
    a->release(t, sizeof(hash2_table));
    return nullptr;
  }
  *t = hash2_table{hash_fn, cmp_fn, noentry, nullptr, 0, static_cast<std::uint16_t>(slots),
                   L.area1, L.area2, L.overflow, 0, 0, objects, keys, *a, nullptr, 0};
  return t;
}

// Links a new chained table behind `last`; the first chaining of a table starts its index.
hash2_table* add_chained(hash2_table* head, hash2_table* last) {
  // The new table takes its functions, no-entry value and allocator from the one before it, so
  // that a hash, once computed, serves the whole chain.
  hash2_table* t = make_table(&last->allocator, last->hash, last->cmp, last->noentry);
  if (t == nullptr) return nullptr;
  hash2_chain* ix = head->chain;
  if (ix == nullptr) {
    ix = new hash2_chain;
    head->chain = ix;
    head->chain_pos = 0;
    ix->tables.push_back(head);
    ix->sigs.emplace_back();
    ix->start.push_back(0);
    // The head's existing entries are counted here because ix_track does not touch `holders`. The
    // head has to be fully indexed before another table joins.
    for (std::size_t s = 0; s < head->slots; ++s)
      if (!is_empty(head, s)) ix_holder_add(ix, signature(head, head->keys[s]), 0);
    ix_track(ix, head);
  }
  last->next = t;
  t->chain_pos = static_cast<std::uint32_t>(ix->tables.size());
  // The last table's size is final from now on: once `t` is behind it, hash_cat2 grows `t`
  // instead.
  ix->start.push_back(ix->start.back() + ix->tables.back()->slots);
  ix->tables.push_back(t);
  // The row must exist before ix_track, which reaches it by the table's chain position.
  ix->sigs.emplace_back();
  ix_track(ix, t);
  return t;
}

const hash2_table* table_of_slot(const hash2_table* t, std::size_t& slot) {
  if (const hash2_chain* ix = t->chain) {
    // Finds the first start beyond the slot and steps back one. With starts 0 and 255, slot 260
    // belongs to table 1, and `slot`, passed by reference, becomes 5 for the caller.
    const auto it = std::upper_bound(ix->start.begin(), ix->start.end(), slot);
    const std::size_t pos = static_cast<std::size_t>(it - ix->start.begin()) - 1;
    slot -= ix->start[pos];
    return ix->tables[pos];
  }
  // Without an index there is only the head, as add_chained makes the index whenever it links a
  // table; a slot past the end gives null.
  while (t != nullptr && slot >= t->slots) {
    slot -= t->slots;
    t = t->next;
  }
  return t;
}

}  // namespace

hash2_table* hash_init2(hash2_hash_fn hash_fn, hash2_cmp_fn cmp_fn, hash2_word noentry) {
  return make_table(&hash2_block_allocator, hash_fn, cmp_fn, noentry);
}

hash2_table* hash_init2(const hash2_allocator& allocator, hash2_hash_fn hash_fn,
                        hash2_cmp_fn cmp_fn, hash2_word noentry) {
  return make_table(&allocator, hash_fn, cmp_fn, noentry);
}

hash2_word hash_cat2(hash2_table* table, hash2_word key, hash2_word object) {
  const std::uint32_t h = hash_of(table, key);
  hash2_table* t = table;
  if (hash2_chain* ix = table->chain) {
    std::uint32_t pos = ix->free_overflow.empty() ? kNone : *ix->free_overflow.begin();
    // Tables in a chain can stand at different levels, and the same hash falls on different slots
    // at each, so every level in use is asked.
    for (std::size_t level = 0; level < kLevels.size(); ++level) {
      const auto& sets = ix->empty[level];
      if (sets.empty()) continue;
      const auto& s1 = sets[h % static_cast<std::uint32_t>(kLevels[level].area1)];
      if (!s1.empty()) pos = std::min(pos, *s1.begin());
      const auto& s2 = sets[static_cast<std::size_t>(kLevels[level].area1) +
                            h % static_cast<std::uint32_t>(kLevels[level].area2)];
      if (!s2.empty()) pos = std::min(pos, *s2.begin());
    }
    // A position taken from these sets has a free place for this hash, so the attempt there
    // succeeds.
    if (pos != kNone && try_place(ix->tables[pos], ix, h, key, object)) return object;
    t = ix->tables.back();
  } else if (try_place(t, nullptr, h, key, object)) {
    return object;
  }
  // Only the last table of the chain grows; when it cannot, a new table is chained behind it.
  for (;;) {
    hash2_chain* ix = table->chain;
    if (ix != nullptr) ix_untrack(ix, t);
    const bool grown = resize(t, t->level + 1u);
    // Needed even when the table did not grow, because ix_untrack has already withdrawn its free
    // slots from the index.
    if (ix != nullptr) ix_track(ix, t);
    if (!grown) break;
    if (try_place(t, ix, h, key, object)) return object;
  }
  hash2_table* chained = add_chained(table, t);
  if (chained == nullptr) return 0;
  // A new table is empty, so the entry always lands in its area 1 slot.
  try_place(chained, table->chain, h, key, object);
  return object;
}

hash2_word hash_get2(hash2_table* table, hash2_word key, hash2_word after) {
  // The answer is 0 here because the no-entry value can only be read from a table.
  if (table == nullptr) return 0;
  Probe probe{key, hash_of(table, key), nullptr, 0};
  // While set, the entry whose object is `after` has still to be found. Once it is, the search
  // goes on behind it in the same table, and later tables are searched from their area 1.
  bool seeking = after != table->noentry;
  auto visit = [&](const hash2_table* t) -> long {
    if (!seeking) return find_from(t, probe, 0);
    const long s = find_entry(t, probe, after);
    if (s < 0) return -1;
    seeking = false;
    return find_from(t, probe, phase_after(t, static_cast<std::size_t>(s)));
  };
  if (const hash2_chain* ix = table->chain) {
    probe.sig = signature(table, key);
    const auto found = ix->holders.find(probe.sig);
    // No holder means no entry with this signature in the whole chain, so no table is probed.
    if (found == ix->holders.end()) return table->noentry;
    for (const auto& holder : found->second) {
      const hash2_table* t = ix->tables[holder.pos];
      probe.sigs = ix->sigs[holder.pos].data();
      const long s = visit(t);
      if (s >= 0) return t->objects[s];
    }
    return table->noentry;
  }
  for (const hash2_table* t = table; t != nullptr; t = t->next) {
    const long s = visit(t);
    if (s >= 0) return t->objects[s];
  }
  return table->noentry;
}

hash2_word hash_uncat2(hash2_table* table, hash2_word key, hash2_word object) {
  if (table == nullptr) return 0;
  Probe probe{key, hash_of(table, key), nullptr, 0};
  hash2_chain* ix = table->chain;
  if (ix != nullptr) {
    probe.sig = signature(table, key);
    const auto found = ix->holders.find(probe.sig);
    if (found == ix->holders.end()) return table->noentry;
    for (const auto& holder : found->second) {
      hash2_table* t = ix->tables[holder.pos];
      probe.sigs = ix->sigs[holder.pos].data();
      const long s = find_entry(t, probe, object);
      if (s >= 0) {
        // This may erase the holder the loop stands on, or the whole list, so the function returns
        // without touching either again. A table emptied this way stays in the chain, ready for
        // later insertions.
        remove_slot(t, ix, static_cast<std::size_t>(s));
        return object;
      }
    }
    return table->noentry;
  }
  for (hash2_table* t = table; t != nullptr; t = t->next) {
    const long s = find_entry(t, probe, object);
    if (s >= 0) {
      remove_slot(t, nullptr, static_cast<std::size_t>(s));
      return object;
    }
  }
  return table->noentry;
}

int hash_clear2(hash2_table* table) {
  if (table == nullptr) return 0;
  delete table->chain;
  for (hash2_table* t = table; t != nullptr;) {
    hash2_table* next = t->next;
    // The record holds its own allocator, so both it and `next` are copied out before the record
    // is released.
    const hash2_allocator a = t->allocator;
    free_array(&a, t->keys, t->slots);
    free_array(&a, t->objects, t->slots);
    a.release(t, sizeof(hash2_table));
    t = next;
  }
  return 0;
}

hash2_hash_fn hash_inq_hash2(const hash2_table* table) { return table->hash; }
hash2_cmp_fn hash_inq_cmp2(const hash2_table* table) { return table->cmp; }
hash2_word hash_inq_noentry2(const hash2_table* table) { return table->noentry; }

std::size_t hash_inq_hashsize2(const hash2_table* table) {
  // The last table's start already counts all slots before it.
  if (const hash2_chain* ix = table->chain) return ix->start.back() + ix->tables.back()->slots;
  std::size_t n = 0;
  for (const hash2_table* t = table; t != nullptr; t = t->next) n += t->slots;
  return n;
}

std::size_t hash_inq_entries2(const hash2_table* table) {
  if (const hash2_chain* ix = table->chain) return ix->entries;
  std::size_t n = 0;
  for (const hash2_table* t = table; t != nullptr; t = t->next) n += t->entries;
  return n;
}

hash2_word hash_get_key2(const hash2_table* table, std::size_t slot) {
  const hash2_table* t = table_of_slot(table, slot);
  // table_of_slot has turned `slot` into an index within `t` by now. An empty slot yields the
  // no-entry value, which a walk uses to skip it.
  return t != nullptr ? t->keys[slot] : table->noentry;
}

hash2_word hash_get_obj2(const hash2_table* table, std::size_t slot) {
  const hash2_table* t = table_of_slot(table, slot);
  return t != nullptr ? t->objects[slot] : table->noentry;
}

std::uint32_t hash_string2(const char* string) {
  if (string == nullptr) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(string);
  // The index of the last character, -1 for an empty string; then only the terminator is read and
  // the hash is 0.
  const long n = static_cast<long>(std::strlen(string)) - 1;
  std::uint32_t v = s[0] & 31u;
  // Five bits per character, at most six characters, so 30 bits and no overflow. "abc" has n = 2:
  // 1, then 1 * 32 + 3 = 35, then 35 * 32 + 3 = 1123. "A" and "a" share their low five bits, so
  // the hash also suits strcmp_ci2.
  auto fold = [&](long i) { v = (v << 5) | (s[i] & 31u); };
  if (n > 0) fold(n);
  if (n > 1) fold(2);
  if (n > 2) fold(n - 1);
  if (n > 3) fold(n / 2);
  if (n > 4) fold(n / 2 + 1);
  return v;
}

std::uint32_t hash_string2(hash2_word string) {
  return hash_string2(reinterpret_cast<const char*>(string));
}

int strcmp_ci2(const char* a, const char* b) {
  // Also covers two nulls. A single null compares greater than any string.
  if (a == b) return 0;
  if (b == nullptr) return -1;
  if (a == nullptr) return 1;
  for (;; ++a, ++b) {
    // tolower is defined only for unsigned char values and EOF, hence the cast before the call.
    const int ca = std::tolower(static_cast<unsigned char>(*a));
    const int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

int strcmp_ci2(hash2_word a, hash2_word b) {
  return strcmp_ci2(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

int hash_strcmp2(hash2_word stored, hash2_word key) {
  // Neither pointer may be null, as strcmp reads both; `holds` keeps empty slots from getting
  // here.
  return std::strcmp(reinterpret_cast<const char*>(stored), reinterpret_cast<const char*>(key));
}

}  // namespace velquor::runtime
