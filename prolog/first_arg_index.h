// First-argument index of a functor's clauses, for calls whose first argument is a constant or a
// structure.
//
// The machine passes over a clause with alternatives whose first head argument is a constant
// or functor other than the call's, without its choice point; such a clause only moves the
// comparison flags (fail_cnd_flg, clause_greater_flg). The index finds the next clause that is
// not passed over that way in one look, and reports the flags the passed clauses would have
// left. A clause is "open" (never passed over by the index) when its first argument is a
// variable, "_" or anything but a plain constant or functor, or when it has no alternatives.
#pragma once

#include <cstdint>
#include <vector>

#include "prolog/memory.h"
#include "prolog/word_map.h"

namespace velquor::prolog {

// A functor's clauses in selection order with their first-argument keys.
class FirstArgIndex {
 public:
  std::vector<std::uint32_t> clauses;  // in selection order
  std::vector<std::uint32_t> keys;     // the first argument's key, 0 for an open clause
  WordMap position;                    // clause -> its position
  // The positions of the keyed clauses grouped by key, ascending within a group; `by_key`
  // maps a key to its group's number, `group_start` gives where each group starts (and ends).
  std::vector<std::uint32_t> grouped;
  std::vector<std::uint32_t> group_start;
  WordMap by_key;
  std::vector<std::uint32_t> next_open;  // per position, the first open position at or after it
  std::uint32_t local_need = 0, global_need = 0;
  // The position after the one last asked for.
  mutable std::uint32_t hint = 0;
};

// Per directory slot, the functor last asked for and its index (valid while the indexes are
// not dropped): the machine asks on every call with alternatives, so the usual answer costs
// one compare and no call.
struct FirstArgSlotCache {
  std::uint32_t functor[kDirectoryWords];
  const FirstArgIndex* index[kDirectoryWords];
  bool dropped = true;
};
extern FirstArgSlotCache first_arg_slot_cache;
const FirstArgIndex* first_arg_index_lookup(std::uint32_t functor);

// The index of `functor` (whose directory slot is `slot`), or nullptr when it has too few
// clauses to be worth one or holds a builtin or the cut. Built on first use and dropped whenever
// the clause store changes.
inline const FirstArgIndex* first_arg_index(std::uint32_t slot, std::uint32_t functor) {
  const FirstArgSlotCache& cache = first_arg_slot_cache;
  // A dropped cache holds no functor.
  if (cache.functor[slot] == functor) return cache.index[slot];
  return first_arg_index_lookup(functor);
}
inline const FirstArgIndex* first_arg_index(std::uint32_t functor) {
  return first_arg_index(handle_to_index(functor) & (kDirectoryWords - 1), functor);
}

// The position of `clause` among the index's clauses; false when it is none of them. A call
// asks first at the functor's first clause, and a backtrack into a call most often at the
// clause after the one last asked for.
inline bool first_arg_position(const FirstArgIndex& index, std::uint32_t clause,
                               std::uint32_t& position) {
  std::uint32_t at = 0;
  if (clause != index.clauses[0]) {
    at = index.hint;
    if (at >= index.clauses.size() || index.clauses[at] != clause) {
      if (!index.position.find(clause, at)) return false;
    }
  }
  position = at;
  index.hint = at + 1;
  return true;
}

// Whether the clause at `position` is open: the walk never passes over it, whatever the key.
inline bool first_arg_open(const FirstArgIndex& index, std::uint32_t position) {
  return index.next_open[position] == position;
}

struct IndexJump {
  std::uint32_t clause;   // the next clause to try: open or of the call's key
  std::uint32_t passed;   // clauses passed over before it (0, 1 or 2 and more)
  bool greater_last;      // whether the last passed clause's key was greater than the call's
  bool greater_before;    // the same for the one before it (passed >= 2)
};

// The call's key with the positions of the index's clauses that hold it, looked up at most
// once per call, when a clause of another key is met.
struct IndexKey {
  std::uint32_t key;
  bool grouped;  // whether the positions below were looked up
  // The ascending positions of the clauses that hold it (empty when none does).
  const std::uint32_t* same_begin;
  const std::uint32_t* same_end;
};
void first_arg_group(const FirstArgIndex& index, IndexKey& key);
// The jump from a clause that does not hold the call's key (it is passed over).
void first_arg_jump_from(const FirstArgIndex& index, std::uint32_t position, const IndexKey& key,
                         IndexJump& jump);

// Where the walk from the clause at `position` (not open) goes for a call whose first argument
// reads as `key.key` (a constant word, or a functor word with the STRUCT tag). False when it
// stays: the clause holds the call's key.
inline bool first_arg_jump(const FirstArgIndex& index, std::uint32_t position, IndexKey& key,
                           IndexJump& jump) {
  if (index.keys[position] == key.key) return false;
  if (!key.grouped) first_arg_group(index, key);
  first_arg_jump_from(index, position, key, jump);
  return true;
}

// The largest local-stack words (frame and locals) and global variable count any clause of the
// index needs: the machine uses the index only while the stacks hold both, so that no clause
// passed over could have stopped the run on a full stack.
inline std::uint32_t first_arg_local_need(const FirstArgIndex& index) { return index.local_need; }
inline std::uint32_t first_arg_global_need(const FirstArgIndex& index) {
  return index.global_need;
}

// The clause store changed (clauses linked or unlinked, an image loaded, the store reset).
void first_arg_index_drop();

}  // namespace velquor::prolog
