// Clause store and consult.
//
// Clause record at word p: p head word (bits 27-0 functor handle; bit 31 N another clause of
// this directory chain follows; bit 30 R rule; bit 29 the cut; bit 28 declared builtin),
// p+1 NEXT (read only with N), p+2 globals << 16 | locals, p+3 head argument run, then the
// body run of a rule. A directive keeps only its variable count at p+2 and its body from p+3.
//
// Predicate directory: 4096 words from TRAIL_STK_BTM; the entry of a functor is indexed by bits
// 11-0 of its atom record's word index and holds 0x80000000 plus the first clause of its chain.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "prolog/reader.h"

namespace velquor::prolog {

inline constexpr std::uint32_t kHeadMore = 0x80000000u;
inline constexpr std::uint32_t kHeadRule = 0x40000000u;
inline constexpr std::uint32_t kHeadCut = 0x20000000u;
inline constexpr std::uint32_t kHeadBuiltin = 0x10000000u;
// Builtin slots 2..115 plus the cut's declaration.
inline constexpr std::uint32_t kMaxBuiltinDeclarations = 115;
inline constexpr std::uint32_t kDirectoryWordsForIndex = 4096;

// The prompt written before each clause read from standard input.
extern const char* prompt;

// Directory word of a functor.
std::uint32_t directory_entry(std::uint32_t functor);
// Appends the clause at p to the end of its functor's directory chain.
void clause_link(std::uint32_t p);
// Chains were changed other than by clause_link (clauses unlinked, an image loaded).
void clause_index_invalidate();

// Selection index over shared chains. A directory word whose chain holds clauses of more than
// one functor is marked here; for those the machine steps from one clause of a functor to the
// next of the same functor directly instead of scanning the others. Choice points and their
// order stay exactly those of the chain. After clause_index_invalidate() no chain is marked
// (plain scanning) until the next consult rebuilds the index.
extern std::uint8_t directory_shared[kDirectoryWordsForIndex];
std::uint32_t first_clause_of(std::uint32_t functor);
std::uint32_t next_clause_of(std::uint32_t clause);

// Reads and stores clauses of fp until its end; directives run as they are read. Mode 1
// declares builtins and returns their number; mode 0 returns 0.
std::uint32_t consult(int mode, std::FILE* fp, std::uint32_t goal_base, std::uint32_t glbal_base,
                      std::uint32_t trail_base, std::uint32_t top);

// The list of head names seen since the top level or driver started: each functor once, in the
// order its first clause was consulted, oldest first.
void head_name_reset();
const std::vector<std::uint32_t>& head_names();

void clause_store_reset();

}  // namespace velquor::prolog
