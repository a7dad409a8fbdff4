#include "prolog/first_arg_index.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "prolog/clause_store.h"
#include "prolog/memory.h"

namespace velquor::prolog {

// A functor needs this many clauses before an index pays for its look-ups.
constexpr std::size_t kMinIndexedClauses = 4;

class FirstArgIndex {
 public:
  std::vector<std::uint32_t> clauses;  // in selection order
  std::vector<std::uint32_t> keys;     // the first argument's key, 0 for an open clause
  std::unordered_map<std::uint32_t, std::uint32_t> position;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_key;  // ascending positions
  std::vector<std::uint32_t> open;                                       // ascending positions
  std::uint32_t local_need = 0, global_need = 0;
};

namespace {

// Every index built since the store last changed, and per directory slot the functor last
// asked for with its index, so that a call mostly costs one compare.
std::unordered_map<std::uint32_t, std::unique_ptr<FirstArgIndex>> g_indexes;
std::vector<std::uint32_t> g_slot_functor(kDirectoryWords, 0);
std::vector<const FirstArgIndex*> g_slot_index(kDirectoryWords, nullptr);
bool g_dropped = true;

// The key a clause's first argument gives, or 0 when the machine may not pass the clause over
// on it: only a constant or a functor is compared before anything is bound.
std::uint32_t clause_key(std::uint32_t p) {
  if (!(mem[p] & kHeadMore)) return 0;
  const std::uint32_t w = mem[p + 3];
  const std::uint32_t tag = tag_of(w);
  if (tag == kTagInt || tag == kTagAtom || tag == kTagStruct) return w & ~kMore;
  return 0;
}

std::unique_ptr<FirstArgIndex> build(std::uint32_t functor) {
  auto index = std::make_unique<FirstArgIndex>();
  const std::uint32_t slot = handle_to_index(functor) & (kDirectoryWords - 1);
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
  if (index->clauses.size() < kMinIndexedClauses) return nullptr;
  for (std::uint32_t i = 0; i < index->clauses.size(); ++i) {
    const std::uint32_t p = index->clauses[i];
    const std::uint32_t head = mem[p];
    if (head & (kHeadCut | kHeadBuiltin)) return nullptr;
    const std::uint32_t key = clause_key(p);
    index->keys.push_back(key);
    index->position.emplace(p, i);
    if (key == 0) index->open.push_back(i);
    else index->by_key[key].push_back(i);
    const std::uint32_t counts = mem[p + 2];
    const std::uint32_t size = (head & kHeadMore) ? 8 : (head & kHeadRule) ? 6 : 0;
    index->local_need = std::max(index->local_need, size + 2 * (counts & 0xFFFFu));
    index->global_need = std::max(index->global_need, 2 * (counts >> 16));
  }
  return index;
}

std::uint32_t next_at_or_after(const std::vector<std::uint32_t>& positions, std::uint32_t i) {
  auto it = std::lower_bound(positions.begin(), positions.end(), i);
  return it == positions.end() ? UINT32_MAX : *it;
}

}  // namespace

const FirstArgIndex* first_arg_index(std::uint32_t functor) {
  const std::uint32_t slot = handle_to_index(functor) & (kDirectoryWords - 1);
  if (!g_dropped && g_slot_functor[slot] == functor) return g_slot_index[slot];
  g_dropped = false;
  auto it = g_indexes.find(functor);
  if (it == g_indexes.end()) it = g_indexes.emplace(functor, build(functor)).first;
  g_slot_functor[slot] = functor;
  g_slot_index[slot] = it->second.get();
  return it->second.get();
}

bool first_arg_jump(const FirstArgIndex& index, std::uint32_t clause, std::uint32_t key,
                    IndexJump& jump) {
  const auto at = index.position.find(clause);
  if (at == index.position.end()) return false;
  const std::uint32_t i = at->second;
  std::uint32_t j = next_at_or_after(index.open, i);
  const auto same = index.by_key.find(key);
  if (same != index.by_key.end()) j = std::min(j, next_at_or_after(same->second, i));
  const std::uint32_t end = static_cast<std::uint32_t>(index.clauses.size());
  if (j > end) j = end;
  jump.clause = j < end ? index.clauses[j] : 0;
  jump.passed = j - i;
  if (j > i) jump.greater_last = index.keys[j - 1] > key;
  if (j > i + 1) jump.greater_before = index.keys[j - 2] > key;
  return true;
}

std::uint32_t first_arg_local_need(const FirstArgIndex& index) { return index.local_need; }
std::uint32_t first_arg_global_need(const FirstArgIndex& index) { return index.global_need; }

void first_arg_index_drop() {
  if (g_dropped) return;
  g_indexes.clear();
  std::fill(g_slot_functor.begin(), g_slot_functor.end(), 0);
  g_dropped = true;
}

}  // namespace velquor::prolog
