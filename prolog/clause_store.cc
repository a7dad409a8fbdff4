#include "prolog/clause_store.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/first_arg_index.h"
#include "prolog/head_code.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/word_map.h"

namespace velquor::prolog {

const char* prompt = "> ";
std::uint8_t directory_shared[kDirectoryWordsForIndex];

namespace {

// Last clause of each directory chain, so that appending does not walk the chain. A cached
// tail is trusted only while its N bit is clear; otherwise the walk goes on from it.
std::vector<std::uint32_t> g_tails(kDirectoryWords, 0);

// Selection index: first and last clause of each functor and the next clause of the same
// functor, kept for every chain; `g_entry_functor` is the functor of a chain not (yet) shared.
WordMap g_first, g_last, g_next_same;
std::vector<std::uint32_t> g_entry_functor(kDirectoryWords, 0);
bool g_index_stale = false;
std::uint32_t g_index_db_end = 0;

void index_add(std::uint32_t p, std::uint32_t slot, std::uint32_t functor) {
  const std::uint32_t last = g_last.get(functor);
  if (last == 0) {
    g_first.set(functor, p);
  } else {
    g_next_same.set(last, p);
  }
  g_last.set(functor, p);
  if (g_entry_functor[slot] == 0) g_entry_functor[slot] = functor;
  else if (g_entry_functor[slot] != functor) directory_shared[slot] = 1;
}

void index_clear() {
  g_first.clear();
  g_last.clear();
  g_next_same.clear();
  std::fill(g_entry_functor.begin(), g_entry_functor.end(), 0);
  std::fill(std::begin(directory_shared), std::end(directory_shared), 0);
  std::fill(g_tails.begin(), g_tails.end(), 0);
}

// Rebuilds the index and the chain tails from the directory (after an image load, a
// retraction or terms read into the database).
void index_refresh() {
  if (!g_index_stale && g_index_db_end == db_append_posit) return;
  index_clear();
  for (std::uint32_t slot = 0; slot < kDirectoryWords; ++slot) {
    const std::uint32_t e = mem[TRAIL_STK_BTM + slot];
    if (!(e & kHeadMore)) continue;
    std::uint32_t p = value_of(e);
    for (;;) {
      index_add(p, slot, value_of(mem[p]));
      if (!(mem[p] & kHeadMore)) break;
      p = mem[p + 1];
    }
    g_tails[slot] = p;
  }
  g_index_stale = false;
  g_index_db_end = db_append_posit;
}

// Head-name list: every functor seen, in the order its first clause was consulted (list_ord
// lists by it, and a retraction does not move a functor in it), the set of them for the lookup,
// and the newest run's functor.
std::vector<std::uint32_t> g_head_names;
std::unordered_set<std::uint32_t> g_heads_seen;
std::uint32_t g_head_newest = 0;

void relocate_run(std::uint32_t from, std::uint32_t to, std::int64_t delta) {
  // Every STRUCT word of a code run is followed by its end word, an absolute position.
  for (std::uint32_t i = from; i < to;) {
    if (tag_of(mem[i]) == kTagStruct) {
      mem[i + 1] = static_cast<std::uint32_t>(mem[i + 1] + delta);
      i += 2;
    } else {
      ++i;
    }
  }
}

}  // namespace

std::uint32_t directory_entry(std::uint32_t functor) {
  return TRAIL_STK_BTM + (handle_to_index(functor) & (kDirectoryWords - 1));
}

std::uint32_t first_clause_of(std::uint32_t functor) { return g_first.get(functor); }

std::uint32_t next_clause_of(std::uint32_t clause) { return g_next_same.get(clause); }

void clause_link(std::uint32_t p) {
  first_arg_index_drop();
  head_code_forget(p);
  index_refresh();
  const std::uint32_t functor = value_of(mem[p]);
  const std::uint32_t e = directory_entry(functor);
  const std::uint32_t slot = e - TRAIL_STK_BTM;
  mem[p] &= ~kHeadMore;
  index_add(p, slot, functor);
  if (!(mem[e] & kHeadMore)) {
    mem[e] = kHeadMore | p;
    g_tails[slot] = p;
    return;
  }
  std::uint32_t t = g_tails[slot];
  if (t == 0) t = value_of(mem[e]);
  while (mem[t] & kHeadMore) t = mem[t + 1];
  mem[t] |= kHeadMore;
  mem[t + 1] = p;
  g_tails[slot] = p;
}

void clause_index_invalidate() {
  first_arg_index_drop();
  head_code_drop();
  index_clear();
  g_index_stale = true;
}

void head_name_reset() {
  g_head_newest = 0;
  g_heads_seen.clear();
  g_head_names.clear();
}

const std::vector<std::uint32_t>& head_names() { return g_head_names; }

void clause_store_reset() {
  first_arg_index_drop();
  head_code_drop();
  index_clear();
  g_index_stale = false;
  g_index_db_end = mem ? db_append_posit : 0;
  head_name_reset();
  set_clause_area_limit(0);
}

std::uint32_t consult(int mode, std::FILE* fp, std::uint32_t goal_base, std::uint32_t glbal_base,
                      std::uint32_t trail_base, std::uint32_t top) {
  Reader reader(fp);
  std::uint32_t directive_bottom = top;
  std::uint32_t declared = 0;
  const std::uint32_t outer_limit = clause_area_limit();
  for (;;) {
    if (fp == stdin) {
      std::fputs(prompt, stdout);
      std::fflush(stdout);
    }
    set_clause_area_limit(directive_bottom);
    const std::uint32_t p = db_append_posit;
    std::uint32_t end = p;
    const int kind = prg_assert(reader, p, directive_bottom, &end);
    if (kind == kClauseNoSpace) {
      std::fputs("prolog: crash in consult. no space.\n", stdout);
      report_area_full(MemoryArea::kClauses);
      aim_abort();
    }
    if (kind == kClauseSyntaxError) continue;
    if (kind == kClauseEofBefore || kind == kClauseEofInside) break;
    if (kind == kClauseDirective || kind == kClauseQuery) {
      const std::uint32_t len = end - (p + 2);
      const std::uint32_t copy = directive_bottom - len;
      std::memmove(mem + copy, mem + p + 2, std::size_t{len} * 4);
      relocate_run(copy + 1, copy + len, static_cast<std::int64_t>(copy) - (p + 2));
      directive_bottom = copy;
      set_clause_area_limit(directive_bottom);
      std::fflush(stdout);
      aim(goal_base, glbal_base, trail_base, copy);
      std::fflush(stdout);
      continue;
    }
    const std::uint32_t functor = value_of(mem[p]);
    if (functor != g_head_newest) {
      if (g_heads_seen.count(functor)) {
        std::printf(
            "warning from assert: Same head name(%s) appears in separated position. "
            "at LINE=%d, COLUMN=%d\n",
            functor_text(functor).c_str(), reader.line, reader.column);
      } else {
        g_heads_seen.insert(functor);
        g_head_names.push_back(functor);
        g_head_newest = functor;
      }
    }
    if (mode == 1) {
      if (declared == kMaxBuiltinDeclarations) {
        std::printf("prolog: crash in consult. more than %u builtins.\n", kMaxBuiltinDeclarations);
        aim_abort();
      }
      ++declared;
      mem[p] |= kHeadBuiltin | (declared == 1 ? kHeadCut : 0u);
      atom_set_builtin_slot(functor, declared);
    }
    clause_link(p);
    db_append_posit = g_index_db_end = end;
  }
  set_clause_area_limit(outer_limit == MEM_SIZE ? 0 : outer_limit);
  return mode == 1 ? declared : 0;
}

}  // namespace velquor::prolog
