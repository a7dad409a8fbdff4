// Walks over the clause store and the atom table in the orders that listings, the cross
// reference and the dumps show them.
#pragma once

#include <cstdint>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/clause_store.h"
#include "prolog/memory.h"

namespace velquor::prolog {

// Calls fn(position) for every clause of every directory chain, entry by entry and each chain
// in order; stops early when fn returns false.
template <typename Fn>
void for_each_clause(Fn fn) {
  for (std::uint32_t e = 0; e < kDirectoryWords; ++e) {
    const std::uint32_t entry = mem[TRAIL_STK_BTM + e];
    if ((entry & kMore) == 0) continue;
    for (std::uint32_t p = value_of(entry);; p = mem[p + 1]) {
      if (!fn(p)) return;
      if ((mem[p] & kHeadMore) == 0) break;
    }
  }
}

// Calls fn(handle) for every atom, bucket by bucket, each tree in order (left, record, right).
template <typename Fn>
void for_each_atom(Fn fn) {
  std::vector<std::uint32_t> stack;
  for (std::uint32_t b = 0; b < kAtomBuckets; ++b) {
    std::uint32_t cur = value_of(mem[MEM_SIZE + b]);
    while (cur != 0 || !stack.empty()) {
      while (cur != 0) {
        stack.push_back(cur);
        cur = atom_record(cur)->left;
      }
      cur = stack.back();
      stack.pop_back();
      fn(cur);
      cur = atom_record(cur)->right;
    }
  }
}

}  // namespace velquor::prolog
