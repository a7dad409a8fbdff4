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

#include "prolog/memory.h"

namespace velquor::prolog {

class FirstArgIndex;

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

// The index of `functor`'s clauses in selection order, or nullptr when it has too few clauses
// to be worth one or holds a builtin or the cut. Built on first use and dropped whenever the
// clause store changes.
inline const FirstArgIndex* first_arg_index(std::uint32_t functor) {
  const std::uint32_t slot = handle_to_index(functor) & (kDirectoryWords - 1);
  const FirstArgSlotCache& cache = first_arg_slot_cache;
  if (!cache.dropped && cache.functor[slot] == functor) return cache.index[slot];
  return first_arg_index_lookup(functor);
}

struct IndexJump {
  std::uint32_t clause;   // the next clause to try: open or of the call's key
  std::uint32_t passed;   // clauses passed over before it (0, 1 or 2 and more)
  bool greater_last;      // whether the last passed clause's key was greater than the call's
  bool greater_before;    // the same for the one before it (passed >= 2)
};

// The call's key with the positions of the index's clauses that hold it, looked up once per
// call.
struct IndexKey {
  std::uint32_t key = 0;
  // The ascending positions of the clauses that hold it (empty when none does).
  const std::uint32_t* same_begin = nullptr;
  const std::uint32_t* same_end = nullptr;
};
IndexKey first_arg_key(const FirstArgIndex& index, std::uint32_t key);

// Where the walk from candidate `clause` goes for a call whose first argument reads as
// `key.key` (a constant word, or a functor word with the STRUCT tag). False when `clause` is not
// one of the index's clauses.
bool first_arg_jump(const FirstArgIndex& index, std::uint32_t clause, const IndexKey& key,
                    IndexJump& jump);

// The largest local-stack words (frame and locals) and global variable count any clause of the
// index needs: the machine uses the index only while the stacks hold both, so that no clause
// passed over could have stopped the run on a full stack.
std::uint32_t first_arg_local_need(const FirstArgIndex& index);
std::uint32_t first_arg_global_need(const FirstArgIndex& index);

// The clause store changed (clauses linked or unlinked, an image loaded, the store reset).
void first_arg_index_drop();

}  // namespace velquor::prolog
