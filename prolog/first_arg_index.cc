/*
 * Lets clause selection pass over clauses whose first argument cannot match the goal's. An index
 * is built on the first look-up of a functor and records its clauses in order, their keys, and
 * where the next possible match lies. first_arg_group finds the clauses sharing the goal's key,
 * and first_arg_jump_from combines them with the open clauses, those without a key. g_indexes owns
 * the indexes while the slot cache only points into it. Since clause positions are stored, a
 * change to the clause store calls for first_arg_index_drop before the next use.
 */
#include "prolog/first_arg_index.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "prolog/clause_store.h"
#include "prolog/memory.h"
#include "prolog/word_map.h"

namespace velquor::prolog {

// A functor needs this many clauses before an index pays for its look-ups.
constexpr std::size_t kMinIndexedClauses = 4;

namespace {

// Every index built since the store last changed.
std::unordered_map<std::uint32_t, std::unique_ptr<FirstArgIndex>> g_indexes;

// The key a clause's first argument gives, or 0 when the machine may not pass the clause over
// on it: only a constant or a functor is compared before anything is bound.
std::uint32_t clause_key(std::uint32_t p) {
  // The last clause of a chain gets no key and so counts as open, which means a jump never passes
  // over it.
  if (!(mem[p] & kHeadMore)) return 0;
  const std::uint32_t w = mem[p + 3];
  const std::uint32_t tag = tag_of(w);
  // The run bit is removed so that equal arguments give equal keys wherever they stand.
  if (tag == kTagInt || tag == kTagAtom || tag == kTagStruct) return w & ~kMore;
  return 0;
}

std::unique_ptr<FirstArgIndex> build(std::uint32_t functor) {
  auto index = std::make_unique<FirstArgIndex>();
  const std::uint32_t slot = handle_to_index(functor) & (kDirectoryWords - 1);
  // A shared slot is walked through the clause store's own functions; otherwise the chain is
  // followed directly, from link to link until a head lacks kHeadMore.
  if (directory_shared[slot]) {
    for (std::uint32_t p = first_clause_of(functor); p != 0; p = next_clause_of(p)) {
      index->clauses.push_back(p);
    }
  } else {
    const std::uint32_t e = mem[TRAIL_STK_BTM + slot];
    if (e & kHeadMore) {
      for (std::uint32_t p = value_of(e);; p = mem[p + 1]) {
        if (value_of(mem[p]) == functor) index->clauses.push_back(p);
        if (!(mem[p] & kHeadMore)) break;
      }
    }
  }
  // Null is a lasting answer: look-up stores it, so the clauses are not counted again until the
  // next drop.
  if (index->clauses.size() < kMinIndexedClauses) return nullptr;
  const std::uint32_t n = static_cast<std::uint32_t>(index->clauses.size());
  index->position.reserve(n);
  std::vector<std::uint32_t> group_of;  // per keyed clause, in position order
  std::vector<std::uint32_t> group_size;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t p = index->clauses[i];
    const std::uint32_t head = mem[p];
    // One such head rules out the index for the whole functor.
    if (head & (kHeadCut | kHeadBuiltin)) return nullptr;
    const std::uint32_t key = clause_key(p);
    index->keys.push_back(key);
    index->position.insert(p, i);
    const std::uint32_t counts = mem[p + 2];
    // The needs are maxima over all clauses, at two words a variable. A head with kHeadMore and
    // counts 0x00020003 needs 8 + 2 * 3 = 14 local and 2 * 2 = 4 global words.
    const std::uint32_t size = (head & kHeadMore) ? 8 : (head & kHeadRule) ? 6 : 0;
    index->local_need = std::max(index->local_need, size + 2 * (counts & 0xFFFFu));
    index->global_need = std::max(index->global_need, 2 * (counts >> 16));
  }
  // Filled backwards, with an extra entry at n meaning no open clause is left. Keys 5, 0, 5, 7, 0
  // give 1, 1, 4, 4, 4 and UINT32_MAX.
  index->next_open.assign(n + 1, UINT32_MAX);
  std::size_t open_count = 0;
  for (std::uint32_t i = n; i-- > 0;) {
    const bool open = index->keys[i] == 0;
    open_count += open;
    index->next_open[i] = open ? i : index->next_open[i + 1];
  }
  // Groups numbered in order of their first clause; a counting pass places the positions.
  index->by_key.reserve(n - open_count);
  // For keys 5, 0, 5, 7, 0 the group sizes are 2 and 1, so group_start becomes 0, 2, 3 and grouped
  // becomes 0, 2, 3.
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t key = index->keys[i];
    if (key == 0) continue;
    const std::uint32_t group =
        index->by_key.insert(key, static_cast<std::uint32_t>(group_size.size()));
    if (group == group_size.size()) group_size.push_back(0);
    ++group_size[group];
    group_of.push_back(group);
  }
  index->group_start.assign(group_size.size() + 1, 0);
  for (std::size_t g = 0; g < group_size.size(); ++g) {
    index->group_start[g + 1] = index->group_start[g] + group_size[g];
  }
  index->grouped.resize(group_of.size());
  std::vector<std::uint32_t> fill(index->group_start.begin(), index->group_start.end() - 1);
  std::size_t k = 0;
  // k counts keyed clauses only, matching group_of. Going through i in ascending order leaves each
  // group sorted, as the binary search in next_at_or_after requires.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (index->keys[i] != 0) index->grouped[fill[group_of[k++]]++] = i;
  }
  return index;
}

std::uint32_t next_at_or_after(const std::uint32_t* begin, const std::uint32_t* end,
                               std::uint32_t i) {
  const std::uint32_t* it = std::lower_bound(begin, end, i);
  return it == end ? UINT32_MAX : *it;
}

}  // namespace

FirstArgSlotCache first_arg_slot_cache{};

// Functors that share a slot displace each other in the cache but keep their indexes in g_indexes.
// Clearing dropped makes the next drop take effect; the returned pointer is valid until then.
const FirstArgIndex* first_arg_index_lookup(std::uint32_t functor) {
  FirstArgSlotCache& cache = first_arg_slot_cache;
  const std::uint32_t slot = handle_to_index(functor) & (kDirectoryWords - 1);
  cache.dropped = false;
  auto it = g_indexes.find(functor);
  if (it == g_indexes.end()) it = g_indexes.emplace(functor, build(functor)).first;
  cache.functor[slot] = functor;
  cache.index[slot] = it->second.get();
  return it->second.get();
}

// Needs key.key to be set. An unknown key leaves an empty range, so only open clauses remain
// candidates.
void first_arg_group(const FirstArgIndex& index, IndexKey& key) {
  key.grouped = true;
  key.same_begin = key.same_end = nullptr;
  std::uint32_t group;
  if (index.by_key.find(key.key, group)) {
    key.same_begin = index.grouped.data() + index.group_start[group];
    key.same_end = index.grouped.data() + index.group_start[group + 1];
  }
}

// Because keys[j - 1] is read, i must be at least 1, and at most the clause count. With keys 5, 0,
// 5, 7, 0, i = 2 and key 7, the open candidate is 4 and the group's is 3, so j is 3 and one clause
// is passed.
void first_arg_jump_from(const FirstArgIndex& index, std::uint32_t i, const IndexKey& key,
                         IndexJump& jump) {
  std::uint32_t j = index.next_open[i];
  if (key.same_begin != key.same_end) {
    j = std::min(j, next_at_or_after(key.same_begin, key.same_end, i));
  }
  const std::uint32_t end = static_cast<std::uint32_t>(index.clauses.size());
  // UINT32_MAX is brought down to the clause count, which keeps passed correct when nothing
  // matches; clause is then 0.
  if (j > end) j = end;
  jump.clause = j < end ? index.clauses[j] : 0;
  jump.passed = j - i;
  jump.greater_last = index.keys[j - 1] > key.key;
  // Written only when at least two clauses were passed; otherwise the caller's value stays.
  if (j > i + 1) jump.greater_before = index.keys[j - 2] > key.key;
}

void first_arg_index_drop() {
  FirstArgSlotCache& cache = first_arg_slot_cache;
  // Repeated drops without a look-up between them cost only this test.
  if (cache.dropped) return;
  g_indexes.clear();
  // Only the functors are cleared; the index pointers now dangle, so a slot may be used only when
  // its functor matches.
  std::fill(std::begin(cache.functor), std::end(cache.functor), 0);
  cache.dropped = true;
}

}  // namespace velquor::prolog
