// Walks over the clause store and the atom table in the orders that listings, the cross
// reference and the dumps show them.
#pragma once

#include <cstddef>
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

// Calls fn(position) for every clause of `functor`, in the order of its directory chain; stops
// early when fn returns false.
template <typename Fn>
void for_each_clause_of(std::uint32_t functor, Fn fn) {
  const std::uint32_t entry = mem[directory_entry(functor)];
  if ((entry & kMore) == 0) return;
  for (std::uint32_t p = value_of(entry);; p = mem[p + 1]) {
    if (value_of(mem[p]) == functor && !fn(p)) return;
    if ((mem[p] & kHeadMore) == 0) break;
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

// The structures still open while a run of code words is walked element by element without
// recursion (a long list is a deep nest of "." structures). The walker calls open() at a STRUCT
// word, whose argument run then follows, and next() when any other element, or a structure's
// last argument, has been stepped over.
class RunNesting {
 public:
  // A STRUCT word whose own run bit is `more`.
  void open(bool more) { open_.push_back(more); }
  std::size_t depth() const { return open_.size(); }
  // An element whose run bit is `more` is done: every structure it ends is closed, oldest last,
  // with closed() called for each. True when another element follows, at depth(); false when
  // the outermost run has ended.
  template <typename Closed>
  bool next(bool more, Closed closed) {
    while (!more && !open_.empty()) {
      more = open_.back();
      open_.pop_back();
      closed();
    }
    return more;
  }
  bool next(bool more) {
    return next(more, [] {});
  }

 private:
  std::vector<bool> open_;
};

}  // namespace velquor::prolog
