#include "prolog/machine.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/clause_store.h"
#include "prolog/first_arg_index.h"
#include "prolog/head_code.h"
#include "prolog/memory.h"

namespace velquor::prolog {

std::uint32_t goal_posit, goal_local_base, goal_glbal_base;
std::uint32_t goal_stk_ptr, glbal_stk_ptr, trail_stk_ptr;
std::uint32_t brch_posit, retn_posit, previous_glbal_stk_ptr, glbal_stk_ptr_gc;
std::uint32_t goal_stk_ptr_max, glbal_stk_ptr_max, trail_stk_ptr_max;
std::uint32_t goal_stk_ptr_gc_max, glbal_stk_ptr_gc_max, trail_stk_ptr_gc_max;
std::uint32_t run_goal_base, run_glbal_base, run_trail_base;
int aim_success = 0;
int stack_full_count = 0;
int fail_cnd_flg = 0;
volatile std::sig_atomic_t TRANS_quit = 0;
int TRANS_break = 0, TRANS_break_set = 0;

namespace {

// Words kept free below every stack: a step stops the run before passing them.
constexpr std::uint32_t kMargin = 256;

// Head word flags.
constexpr std::uint32_t kRuleFlag = 0x40000000u;
constexpr std::uint32_t kCutFlag = 0x20000000u;
constexpr std::uint32_t kBuiltinFlag = 0x10000000u;

enum Full { kNotFull = 0, kLocalFull, kGlobalFull, kTrailFull };
int g_full = kNotFull;
int clause_greater_flg = 0;
std::uint32_t g_break_save[9];

inline bool older_than_choice(std::uint32_t cell) {
  return (cell >= brch_posit && cell < run_goal_base) ||
         (cell >= previous_glbal_stk_ptr && cell < run_glbal_base);
}

// Re-pushes the trail entries between the restored position and `saved_top` that are still
// older than the (new) newest choice point, dropping the rest.
void tidy_trail(std::uint32_t* m, std::uint32_t saved_top) {
  std::uint32_t w = trail_stk_ptr;
  for (std::uint32_t t = trail_stk_ptr; t > saved_top; --t) {
    const std::uint32_t cell = m[t];
    if (older_than_choice(cell)) m[w--] = cell;
  }
  trail_stk_ptr = w;
}

void cut_to_frame(std::uint32_t* m, std::uint32_t frame) {
  const std::uint32_t saved_top = trail_stk_ptr;
  brch_posit = m[frame];
  trail_stk_ptr = m[frame + 1];
  previous_glbal_stk_ptr = m[brch_posit + 7];
  tidy_trail(m, saved_top);
}

void end_full(int which) {
  static const char* const kMessages[] = {"", "?? local stack full ??\n",
                                          "?? global stack full ??\n", "?? trail stack full ??\n"};
  std::fputs(kMessages[which], stdout);
  ++stack_full_count;
  g_full = kNotFull;
  aim_success = 0;
  print_statistics();
}

}  // namespace

void trail_if_older(std::uint32_t cell) {
  if (!older_than_choice(cell)) return;
  if (trail_stk_ptr <= GLBAL_STK_BTM + kMargin) {
    g_full = kTrailFull;
    return;
  }
  mem[trail_stk_ptr--] = cell;
}

void print_statistics() {
  const std::uint64_t local = std::uint64_t{GOAL_STK_BTM - goal_stk_ptr_max} * 100 / GOAL_STK_BTM;
  const std::uint64_t global = std::uint64_t{GLBAL_STK_BTM - glbal_stk_ptr_max} * 100 /
                               (GLBAL_STK_BTM - GOAL_STK_BTM);
  const std::uint64_t trail = std::uint64_t{TRAIL_STK_BTM - trail_stk_ptr_max} * 100 /
                              (TRAIL_STK_BTM - GLBAL_STK_BTM);
  std::printf("!! local stack %d%% used, global stack %d%% used, trail stack %d%% used !!\n",
              static_cast<int>(local), static_cast<int>(global), static_cast<int>(trail));
}

void aim(std::uint32_t goal_base, std::uint32_t glbal_base, std::uint32_t trail_base,
         std::uint32_t directive) {
  std::uint32_t* const m = mem;
  run_goal_base = goal_base;
  run_glbal_base = glbal_base;
  run_trail_base = trail_base;
  goal_stk_ptr = retn_posit = brch_posit = goal_base;
  glbal_stk_ptr = glbal_stk_ptr_gc = previous_glbal_stk_ptr = glbal_base;
  trail_stk_ptr = trail_base - 1;
  // The bottom reads as a choice point and a frame: a cut at the directive's level restores
  // the empty trail and the run's global top from it.
  m[goal_base] = goal_base;
  m[goal_base + 1] = trail_base - 1;
  m[goal_base + 7] = glbal_base;
  goal_stk_ptr_max = goal_stk_ptr_gc_max = goal_base;
  glbal_stk_ptr_max = glbal_stk_ptr_gc_max = glbal_base;
  trail_stk_ptr_max = trail_stk_ptr_gc_max = trail_stk_ptr;
  goal_posit = directive + 1;
  const std::uint32_t globals = m[directive] >> 16;
  if (std::uint64_t{glbal_stk_ptr} < std::uint64_t{GOAL_STK_BTM} + kMargin + 2u * globals) {
    end_full(kGlobalFull);
    return;
  }
  glbal_stk_ptr -= 2 * globals;
  for (std::uint32_t i = 0; i < globals; ++i) m[glbal_stk_ptr + 2 * i] = kWordUndef;
  TRANS_break = 0;
  TRANS_break_set = 0;
  g_full = kNotFull;
  goal_glbal_base = glbal_stk_ptr;
  goal_local_base = goal_stk_ptr;
  aim1(0);
}

void nest_cut(std::uint32_t n) {
  std::uint32_t* const m = mem;
  std::uint32_t frame = retn_posit;
  // A count past the directive's level stops there.
  for (std::uint32_t i = 0; i < n && frame != run_goal_base; ++i) frame = value_of(m[frame + 2]);
  cut_to_frame(m, frame);
}

namespace {

// The machine registers while the loop runs. They live in this local record rather than in the
// globals, so that stores into the word array cannot alias them; they are written back before
// anything outside the loop (a builtin, the token reader, the collector) looks at them.
// The low-water marks, the run's bases, the directory's place and the arena offset are read
// and written in their globals: they are seldom touched within a step, and every field less
// here leaves the compiler a register for the step's own values.
struct Registers {
  std::uint32_t* m;
  std::uint32_t gp, glb, lcb, gsp, gls, tsp, bp, rp, pgs;
  int full;
  // Fixed for the run.
  std::uint32_t global_floor, trail_floor;
  // Whether the goal at gp is new, or which clause a backtrack into it resumes after.
  bool fresh;
  // Whether the next step checks the stacks against their floors. The machine's own moves
  // never pass a floor (each is checked where it is made, and a choice point, frame or local
  // base only holds values that were once checked), so only the run's start and code outside
  // the loop (a builtin, the token reader, the collector) call for the check.
  bool check_floors;
  std::uint32_t resume_clause;
};

// The goal of the current step, decoded.
struct Goal {
  std::uint32_t start;   // its position
  std::uint32_t more;    // kMore when further goals follow it
  std::uint32_t functor;
  std::uint32_t args;    // position of its argument run, 0 without arguments
  std::uint32_t abase;   // the global base of the arguments
  std::uint32_t alocal;  // the local base of the arguments (0 when reached through a variable)
  bool code_struct;      // a structure written in the code
  bool via_var;          // a variable bound to the goal term
};

// What the loop does next.
enum class Next { kStep, kProceed, kFail, kStop };

#define VQ_INLINE inline __attribute__((always_inline))

VQ_INLINE void sync_out(const Registers& r) {
  goal_posit = r.gp;
  goal_glbal_base = r.glb;
  goal_local_base = r.lcb;
  goal_stk_ptr = r.gsp;
  glbal_stk_ptr = r.gls;
  trail_stk_ptr = r.tsp;
  brch_posit = r.bp;
  retn_posit = r.rp;
  previous_glbal_stk_ptr = r.pgs;
  g_full = r.full;
}

VQ_INLINE void sync_in(Registers& r) {
  r.gp = goal_posit;
  r.glb = goal_glbal_base;
  r.lcb = goal_local_base;
  r.gsp = goal_stk_ptr;
  r.gls = glbal_stk_ptr;
  r.tsp = trail_stk_ptr;
  r.bp = brch_posit;
  r.rp = retn_posit;
  r.pgs = previous_glbal_stk_ptr;
  r.full = g_full;
}

// Ends the run on a full stack.
VQ_INLINE Next stop_full(Registers& r, int which) {
  sync_out(r);
  end_full(which);
  return Next::kStop;
}

// Ends the run as a failure without a message (an interrupt).
VQ_INLINE Next stop_interrupted(Registers& r) {
  sync_out(r);
  aim_success = 0;
  print_statistics();
  return Next::kStop;
}

VQ_INLINE void track_low_marks(Registers& r) {
  if (r.gsp < goal_stk_ptr_gc_max) {
    goal_stk_ptr_gc_max = r.gsp;
    if (r.gsp < goal_stk_ptr_max) goal_stk_ptr_max = r.gsp;
  }
  if (r.gls < glbal_stk_ptr_gc_max) {
    glbal_stk_ptr_gc_max = r.gls;
    if (r.gls < glbal_stk_ptr_max) glbal_stk_ptr_max = r.gls;
  }
  if (r.tsp < trail_stk_ptr_gc_max) {
    trail_stk_ptr_gc_max = r.tsp;
    if (r.tsp < trail_stk_ptr_max) trail_stk_ptr_max = r.tsp;
  }
}

// The cell is older than the newest choice point when it lies in [bp, run_goal) or
// [pgs, run_glbal); `goal_span` and `glbal_span` are the lengths of those ranges.
VQ_INLINE bool bind_word(Registers& r, std::uint32_t goal_span, std::uint32_t glbal_span,
                         std::uint32_t cell, std::uint32_t word) {
  r.m[cell] = word;
  if (cell - r.bp < goal_span || cell - r.pgs < glbal_span) {
    if (__builtin_expect(r.tsp <= r.trail_floor, 0)) {
      r.full = kTrailFull;
      return false;
    }
    r.m[r.tsp--] = cell;
  }
  return true;
}

// Registers were read back from the globals after code outside the loop ran.
VQ_INLINE void synced_in(Registers& r) {
  sync_in(r);
  r.check_floors = true;
}

// The stack checks and the interrupt poll at the start of a step; false ends the run.
VQ_INLINE bool step_start(Registers& r, Next& stop) {
  track_low_marks(r);
  if (__builtin_expect(r.check_floors, 0)) {
    r.check_floors = false;
    if (r.gsp < kMargin || r.gls < r.global_floor || r.tsp < r.trail_floor) {
      const int full = r.gsp < kMargin         ? kLocalFull
                       : r.gls < r.global_floor ? kGlobalFull
                                                : kTrailFull;
      stop = stop_full(r, full);
      return false;
    }
  }
  if (__builtin_expect(TRANS_quit, 0)) {
    TRANS_quit = 0;
    if (!TRANS_break) {
      stop = stop_interrupted(r);
      return false;
    }
    TRANS_break = 0;
    TRANS_break_set = 1;
    g_break_save[0] = r.gsp;
    g_break_save[1] = r.gls;
    g_break_save[2] = r.tsp;
    g_break_save[3] = r.bp;
    g_break_save[4] = r.rp;
    g_break_save[5] = r.pgs;
    g_break_save[6] = r.gp;
    g_break_save[7] = r.glb;
    g_break_save[8] = r.lcb;
  }
  return true;
}

// Decodes the goal at gp. kStep: decoded; kFail: the goal cannot be called; kProceed: the
// token list had to be extended first (the step starts again).
VQ_INLINE Next decode_goal(Registers& r, Goal& g) {
  const std::uint32_t* m = r.m;
  g.start = r.gp;
  const std::uint32_t gw = m[g.start];
  g.more = gw & kMore;
  g.args = 0;
  g.abase = r.glb;
  g.alocal = r.lcb;
  g.code_struct = false;
  g.via_var = false;
  const std::uint32_t tag = tag_of(gw);
  if (tag == kTagStruct) {
    g.functor = value_of(gw);
    g.args = g.start + 2;
    g.code_struct = true;
    return Next::kStep;
  }
  if (tag == kTagAtom) {
    g.functor = value_of(gw);
    return Next::kStep;
  }
  if (tag == kTagLVal || tag == kTagGVal) {
    std::uint32_t cell = (tag == kTagLVal ? r.lcb : r.glb) + 2 * var_number(gw);
    std::uint32_t c = m[cell];
    while (tag_of(c) == kTagVrLink) {
      cell = value_of(c);
      c = m[cell];
    }
    if (tag_of(c) == kTagAtom) {
      g.functor = value_of(c);
    } else if (tag_of(c) == kTagStrLink) {
      const std::uint32_t pos = value_of(c);
      g.functor = value_of(m[pos]);
      g.args = pos + 2;
      g.abase = m[cell + 1];
      g.alocal = 0;
    } else {
      return Next::kFail;
    }
    g.via_var = true;
    return Next::kStep;
  }
  if (__builtin_expect(tag == kTagTokenEnd, 0)) {
    sync_out(r);
    assert_vorn_token();
    synced_in(r);
    return Next::kProceed;
  }
  return Next::kFail;
}

// The goal functor's directory slot.
VQ_INLINE std::uint32_t functor_slot(std::uint32_t functor) {
  return ((functor * 16u - mem_base_offset) / 4u) & (kDirectoryWords - 1);
}

// The first clause to try for the goal (fresh) or the one after the clause that the backtrack
// resumes; 0 when there is none. Not yet checked against the functor on a plain chain. On a
// shared chain (one that holds clauses of other functors too) the selection index steps
// through the functor's own clauses.
VQ_INLINE std::uint32_t first_candidate(const Registers& r, const Goal& g, std::uint32_t slot,
                                        bool shared) {
  if (shared) return r.fresh ? first_clause_of(g.functor) : next_clause_of(r.resume_clause);
  if (r.fresh) {
    const std::uint32_t d = r.m[TRAIL_STK_BTM + slot];
    return (d & kMore) ? value_of(d) : 0;
  }
  return r.m[r.resume_clause + 1];
}

// The clause after `hp` in the goal's selection order, 0 when none.
VQ_INLINE std::uint32_t next_candidate(const Registers& r, bool shared, std::uint32_t hp) {
  return shared ? next_clause_of(hp) : r.m[hp + 1];
}

// Walks the chain from `hp` to the first clause of the functor; its head word, or 0.
VQ_INLINE std::uint32_t scan_chain(const std::uint32_t* m, std::uint32_t& hp,
                                   std::uint32_t functor) {
  for (;;) {
    const std::uint32_t head_word = m[hp];
    if (value_of(head_word) == functor) return head_word;
    if (!(head_word & kMore)) return 0;
    hp = m[hp + 1];
  }
}

// True when matching the head whose argument run starts at `cpos` against the goal's arguments
// at `gpos` certainly fails before anything is bound: past the head's leading anonymous
// variables, the first pair holds two different constants or functors. `greater` then tells
// whether the clause's side was the greater, as the full match would record it. Such a clause
// can be passed over without its choice point: pushing it, failing and backtracking into it
// would leave every register and every live word as they are now. The look ends at the first
// pair that is not that plain, so that a goal of anonymous or unbound arguments pays little.
VQ_INLINE bool head_fails_at_once(const std::uint32_t* m, std::uint32_t gpos, std::uint32_t gbase,
                                  std::uint32_t lbase, std::uint32_t cpos, bool& greater) {
  for (;;) {
    const std::uint32_t gw = m[gpos];
    std::uint32_t gt = tag_of(gw);
    if (gt == kTagPsu || gt == kTagTokenEnd) return false;
    const std::uint32_t cw = m[cpos];
    const std::uint32_t ct = tag_of(cw);
    if (ct == kTagPsu) {
      // Nothing is bound; a structure written in the goal's code is stepped over.
      if (!(cw & kMore)) return false;
      gpos = (gt == kTagStruct ? m[gpos + 1] : gpos) + 1;
      ++cpos;
      continue;
    }
    if (ct < kTagInt || ct == kTagTokenEnd) return false;
    std::uint32_t g = gw & ~kMore;
    if (gt == kTagLVal || gt == kTagGVal) {
      std::uint32_t cell = (gt == kTagLVal ? lbase : gbase) + 2 * var_number(gw);
      std::uint32_t c = m[cell];
      while (tag_of(c) == kTagVrLink) {
        cell = value_of(c);
        c = m[cell];
      }
      if (tag_of(c) == kTagUndef) return false;
      g = tag_of(c) == kTagStrLink ? m[value_of(c)] & ~kMore : c;
      gt = tag_of(g);
    }
    if (gt < kTagInt || gt == kTagTokenEnd) return false;
    const std::uint32_t c = cw & ~kMore;
    if (g == c) return false;
    // Tags compare first, then values: the order of the whole words.
    greater = c > g;
    return true;
  }
}

// The key the goal's first argument gives for the first-argument index: its constant or its
// functor word, as head_fails_at_once reads it; 0 when the index cannot be used (an unbound or
// anonymous argument, the token list's unread end).
VQ_INLINE std::uint32_t goal_first_key(const std::uint32_t* m, const Goal& g) {
  const std::uint32_t gw = m[g.args];
  std::uint32_t gt = tag_of(gw);
  std::uint32_t w = gw & ~kMore;
  if (gt == kTagLVal || gt == kTagGVal) {
    std::uint32_t cell = (gt == kTagLVal ? g.alocal : g.abase) + 2 * var_number(gw);
    std::uint32_t c = m[cell];
    while (tag_of(c) == kTagVrLink) {
      cell = value_of(c);
      c = m[cell];
    }
    if (tag_of(c) == kTagUndef) return 0;
    w = tag_of(c) == kTagStrLink ? m[value_of(c)] & ~kMore : c;
    gt = tag_of(w);
  }
  if (gt < kTagInt || gt == kTagTokenEnd) return 0;
  return w;
}

// One side of a head match, decoded: `word` is 0 for "_", kWordUndef for an unbound cell (`at`),
// a constant, or a functor word (tag STRUCT) whose STRUCT word is at `at` with base `base`.
struct Term {
  std::uint32_t word, at, base;
};

// Branches rather than a jump table: variables and plain words are the common cases.
VQ_INLINE void read_cell(const std::uint32_t* m, std::uint32_t cell, Term& t) {
  std::uint32_t c = m[cell];
  while (tag_of(c) == kTagVrLink) {
    cell = value_of(c);
    c = m[cell];
  }
  const std::uint32_t tag = tag_of(c);
  if (tag == kTagStrLink) {
    t.at = value_of(c);
    t.base = m[cell + 1];
    t.word = m[t.at] & ~kMore;
  } else {
    t.word = tag == kTagUndef ? kWordUndef : c;
    t.at = cell;
    t.base = 0;
  }
}

// Reads the element at `pos`; a tag-7 word asks the token reader for more first.
VQ_INLINE void read_term(std::uint32_t* m, std::uint32_t pos, std::uint32_t gbase,
                         std::uint32_t lbase, Term& t) {
  for (;;) {
    const std::uint32_t w = m[pos];
    const std::uint32_t tag = tag_of(w);
    if (tag == kTagLVal || tag == kTagGVal) {
      read_cell(m, (tag == kTagLVal ? lbase : gbase) + 2 * var_number(w), t);
      return;
    }
    if (tag >= kTagInt && tag <= kTagStruct) {
      t.word = w & ~kMore;
      t.at = pos;
      t.base = tag == kTagStruct ? gbase : 0;
      return;
    }
    if (__builtin_expect(tag == kTagTokenEnd, 0)) {
      assert_vorn_token();
      continue;
    }
    t.word = 0;
    t.at = pos;
    t.base = 0;
    return;
  }
}

enum class Match { kMatched, kFailed, kStopped };

// A structure descent may loop for ever on cyclic terms: an interrupt must still stop the run.
// A break request only comes from a builtin, so it is never pending here.
VQ_INLINE bool interrupted_in_match(Registers& r) {
  if (__builtin_expect(TRANS_quit, 0) && !TRANS_break) {
    TRANS_quit = 0;
    stop_interrupted(r);
    return true;
  }
  return false;
}

// Matches one goal element at `gpos` against one element at `cpos` of a clause entered with
// blocks `cg` and `cl`, reading both sides. Enclosing structures' continuations wait in the
// free goal stack below `sp`, four words each; the element's own descent counts as a push when
// further elements follow it, as it would within its run.
VQ_INLINE Match match_element(Registers& r, std::uint32_t goal_span, std::uint32_t glbal_span,
                              std::uint32_t gpos, std::uint32_t gbase, std::uint32_t alocal,
                              std::uint32_t cpos, std::uint32_t cbase, std::uint32_t cl,
                              std::uint32_t sp) {
  std::uint32_t* const m = r.m;
  bool first = true;
  // The goal stack's place once the element is done: its elements end there.
  std::uint32_t done_sp = sp;
  for (;;) {
    Term gt, ct;
    read_term(m, gpos, gbase, alocal, gt);
    read_term(m, cpos, cbase, cl, ct);
    const std::uint32_t gw = m[gpos], cw = m[cpos];
    if ((gw ^ cw) & kMore) {
      if (cw & kMore) clause_greater_flg = 1;
      return Match::kFailed;
    }
    const std::uint32_t gk = tag_of(gt.word), ck = tag_of(ct.word);
    bool descend = false;
    // At most one cell is bound per pair: one binding site keeps the loop small.
    bool bind = false;
    std::uint32_t bind_at = 0, bind_to = 0;
    if (gk >= kTagInt) {
      if (ck >= kTagInt) {
        if (gt.word != ct.word) {
          // Tags compare first, then values: the order of the whole words.
          if (ct.word > gt.word) clause_greater_flg = 1;
          return Match::kFailed;
        }
        descend = gk == kTagStruct;
      } else if (ck == kTagUndef) {
        bind = true;
        bind_at = ct.at;
        if (gk == kTagStruct) {
          m[ct.at + 1] = gt.base;
          bind_to = make_word(kTagStrLink, gt.at);
        } else {
          bind_to = gt.word;
        }
      }
    } else if (gk == kTagUndef) {
      if (ck >= kTagInt) {
        bind = true;
        bind_at = gt.at;
        if (ck == kTagStruct) {
          m[gt.at + 1] = ct.base;
          bind_to = make_word(kTagStrLink, ct.at);
        } else {
          bind_to = ct.word;
        }
      } else if (ck == kTagUndef && gt.at != ct.at) {
        // The younger (lower) cell points to the older one.
        bind = true;
        bind_at = gt.at < ct.at ? gt.at : ct.at;
        bind_to = make_word(kTagVrLink, gt.at < ct.at ? ct.at : gt.at);
      }
    }
    if (bind && !bind_word(r, goal_span, glbal_span, bind_at, bind_to)) return Match::kFailed;
    if (descend) {
      if (interrupted_in_match(r)) return Match::kStopped;
      if (gw & kMore) {
        if (sp < kMargin + 4) {
          r.full = kLocalFull;
          return Match::kFailed;
        }
        sp -= 4;
        // The element's own continuation is never taken: its caller goes on from it.
        if (!first) {
          m[sp] = (tag_of(gw) == kTagStruct ? m[gpos + 1] : gpos) + 1;
          m[sp + 1] = gbase;
          m[sp + 2] = (tag_of(cw) == kTagStruct ? m[cpos + 1] : cpos) + 1;
          m[sp + 3] = cbase;
        }
      }
      if (first) {
        done_sp = sp;
        first = false;
      }
      gpos = gt.at + 2;
      gbase = gt.base;
      cpos = ct.at + 2;
      cbase = ct.base;
      continue;
    }
    if (first) return Match::kMatched;
    if (gw & kMore) {
      gpos = (tag_of(gw) == kTagStruct ? m[gpos + 1] : gpos) + 1;
      cpos = (tag_of(cw) == kTagStruct ? m[cpos + 1] : cpos) + 1;
      continue;
    }
    if (sp == done_sp) return Match::kMatched;
    gpos = m[sp];
    gbase = m[sp + 1];
    cpos = m[sp + 2];
    cbase = m[sp + 3];
    sp += 4;
  }
}

// Binds a cell the goal reached, trailing it when it is older than the newest choice point.
VQ_INLINE bool bind_goal_cell(Registers& r, std::uint32_t cell, std::uint32_t word) {
  return bind_word(r, run_goal_base - r.bp, run_glbal_base - r.pgs, cell, word);
}

// Matches the goal's arguments against the head run at `cpos` of a fact without variables:
// its constants and functors are read straight from the clause, the usual pairs on short paths
// and the rest one element at a time the general way. Enclosing structures' continuations wait
// in the free goal stack, four words each, as in the general match.
VQ_INLINE Match match_ground(Registers& r, const Goal& g, std::uint32_t cpos, std::uint32_t cg,
                             std::uint32_t cl) {
  std::uint32_t* const m = r.m;
  const std::uint32_t alocal = g.alocal;
  std::uint32_t gpos = g.args, gbase = g.abase;
  std::uint32_t sp = r.gsp;
  for (;;) {
    const std::uint32_t cw = m[cpos];
    const std::uint32_t ctag = tag_of(cw);
    const std::uint32_t w = m[gpos];
    const std::uint32_t tag = tag_of(w);
    // "_" in the goal meets anything and binds nothing.
    bool done = tag == kTagPsu && !((w ^ cw) & kMore);
    if (!done && !((w ^ cw) & kMore) &&
        (ctag == kTagInt || ctag == kTagAtom || ctag == kTagStruct)) {
      const std::uint32_t k = cw & ~kMore;
      // The goal's element: a plain word to compare, with its structure's place, or an unbound
      // cell; anything else goes the general way.
      std::uint32_t x = 0, at = 0, base = 0, unbound = 0;
      bool plain = true;
      if (tag >= kTagInt && tag <= kTagStruct) {
        x = w & ~kMore;
        at = gpos;
        base = gbase;
      } else if (tag == kTagLVal || tag == kTagGVal) {
        const std::uint32_t cell = (tag == kTagLVal ? alocal : gbase) + 2 * var_number(w);
        const std::uint32_t v = m[cell];
        const std::uint32_t vt = tag_of(v);
        if (vt == kTagInt || vt == kTagAtom) {
          x = v;
        } else if (vt == kTagStrLink) {
          at = value_of(v);
          base = m[cell + 1];
          x = m[at] & ~kMore;
        } else if (v == kWordUndef) {
          unbound = cell;
        } else {
          plain = false;
        }
      } else {
        plain = false;
      }
      if (plain) {
        if (unbound != 0) {
          if (ctag == kTagStruct) {
            m[unbound + 1] = cg;
            if (!bind_goal_cell(r, unbound, make_word(kTagStrLink, cpos))) return Match::kFailed;
          } else if (!bind_goal_cell(r, unbound, k)) {
            return Match::kFailed;
          }
          done = true;
        } else if (x != k) {
          if (k > x) clause_greater_flg = 1;
          return Match::kFailed;
        } else if (ctag == kTagStruct) {
          if (interrupted_in_match(r)) return Match::kStopped;
          if (cw & kMore) {
            if (sp < kMargin + 4) {
              r.full = kLocalFull;
              return Match::kFailed;
            }
            sp -= 4;
            m[sp] = (tag == kTagStruct ? m[gpos + 1] : gpos) + 1;
            m[sp + 1] = gbase;
            m[sp + 2] = m[cpos + 1] + 1;
            m[sp + 3] = cg;
          }
          gpos = at + 2;
          gbase = base;
          cpos += 2;
          continue;
        } else {
          done = true;
        }
      }
    }
    if (!done) {
      const Match match = match_element(r, run_goal_base - r.bp, run_glbal_base - r.pgs, gpos,
                                        gbase, alocal, cpos, cg, cl, sp);
      if (match != Match::kMatched) return match;
    }
    if (m[cpos] & kMore) {
      gpos = (tag_of(m[gpos]) == kTagStruct ? m[gpos + 1] : gpos) + 1;
      cpos = (tag_of(m[cpos]) == kTagStruct ? m[cpos + 1] : cpos) + 1;
      continue;
    }
    if (sp == r.gsp) return Match::kMatched;
    gpos = m[sp];
    gbase = m[sp + 1];
    cpos = m[sp + 2];
    sp += 4;
  }
}

// Writes the cells listed in a head's code as unbound.
VQ_INLINE void write_unbound(std::uint32_t* m, const std::uint32_t* cells, std::uint32_t count,
                             std::uint32_t cg, std::uint32_t cl) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t c = cells[i];
    m[((c & kHeadCellLocal) ? cl : cg) + (c & ~kHeadCellLocal)] = kWordUndef;
  }
}

// Matches the goal's arguments against the compiled head `code` of a clause entered with
// blocks `cg` and `cl`. The goal positions to go on from after a structure's elements wait in
// a local array; the goal stack is only checked as if they were pushed there, four words each.
//
// The cells a variable's first occurrence writes are the newest of the stacks, unbound and
// never read before: such a cell is lower than every live cell but the others of its own
// blocks, and lies below both the newest choice point's goal stack top and its global top, so
// binding it never trails.
VQ_INLINE Match match_head(Registers& r, const Goal& g, const std::uint32_t* code,
                           std::uint32_t cg, std::uint32_t cl) {
  std::uint32_t* const m = r.m;
  const std::uint32_t alocal = g.alocal;
  std::uint32_t gpos = g.args, gbase = g.abase;
  std::uint32_t pending[2 * kHeadMaxDepth];
  std::uint32_t depth = 0;
  const std::uint32_t* pc = code + kHeadCodeHeader + code[2];
  for (;;) {
    const std::uint32_t op = *pc;
    const std::uint32_t kind = op & kHeadOpMask;
    // The usual pairs first, each on its own short path: a variable's first occurrence against
    // a constant or a variable bound to a constant or a structure, and a structure against a
    // variable bound to one or unbound. Anything else (a failure included) takes the full read
    // below, which decides it as before.
    if (kind == kHeadFirst) {
      const std::uint32_t w = m[gpos];
      if (!((w ^ (op << 27)) & kMore)) {
        const std::uint32_t c = ((op & kHeadOpLocal) ? cl : cg) + (op >> kHeadOperandShift);
        const std::uint32_t tag = tag_of(w);
        if (tag == kTagInt || tag == kTagAtom) {
          m[c] = w & ~kMore;
          ++pc;
          gpos += (op >> 4) & 1;
          continue;
        }
        if (tag == kTagLVal || tag == kTagGVal) {
          const std::uint32_t cell = (tag == kTagLVal ? alocal : gbase) + 2 * var_number(w);
          const std::uint32_t v = m[cell];
          const std::uint32_t vt = tag_of(v);
          if (vt == kTagInt || vt == kTagAtom) {
            m[c] = v;
            ++pc;
            gpos += (op >> 4) & 1;
            continue;
          }
          if (vt == kTagStrLink) {
            m[c + 1] = m[cell + 1];
            m[c] = make_word(kTagStrLink, value_of(v));
            ++pc;
            gpos += (op >> 4) & 1;
            continue;
          }
          if (v == kWordUndef) {
            // The lower cell points to the higher, as between any two unbound cells.
            if (c < cell) {
              m[c] = make_word(kTagVrLink, cell);
            } else {
              m[c] = kWordUndef;
              if (!bind_goal_cell(r, cell, make_word(kTagVrLink, c))) return Match::kFailed;
            }
            ++pc;
            gpos += (op >> 4) & 1;
            continue;
          }
        } else if (tag == kTagStruct) {
          m[c + 1] = gbase;
          m[c] = make_word(kTagStrLink, gpos);
          ++pc;
          if (op & kHeadOpMore) gpos = m[gpos + 1] + 1;
          continue;
        }
      }
    } else if (kind == kHeadStruct) {
      const std::uint32_t w = m[gpos];
      const std::uint32_t tag = tag_of(w);
      if (!((w ^ (op << 27)) & kMore) && (tag == kTagLVal || tag == kTagGVal)) {
        const std::uint32_t cell = (tag == kTagLVal ? alocal : gbase) + 2 * var_number(w);
        const std::uint32_t v = m[cell];
        if (tag_of(v) == kTagStrLink && (m[value_of(v)] & ~kMore) == pc[1]) {
          if (interrupted_in_match(r)) return Match::kStopped;
          if (op & kHeadOpMore) {
            if (r.gsp - 4 * depth < kMargin + 4) {
              r.full = kLocalFull;
              return Match::kFailed;
            }
            pending[2 * depth] = gpos + 1;
            pending[2 * depth + 1] = gbase;
            ++depth;
          }
          gpos = value_of(v) + 2;
          gbase = m[cell + 1];
          pc += kHeadStructWords + pc[4];
          continue;
        }
        if (v == kWordUndef) {
          m[cell + 1] = cg;
          if (!bind_goal_cell(r, cell, make_word(kTagStrLink, pc[2]))) {
            return Match::kFailed;
          }
          write_unbound(m, pc + kHeadStructWords, pc[4], cg, cl);
          gpos += (op >> 4) & 1;
          pc += pc[3];
          continue;
        }
      }
    } else if (kind == kHeadConst) {
      const std::uint32_t w = m[gpos];
      const std::uint32_t tag = tag_of(w);
      if (!((w ^ (op << 27)) & kMore)) {
        if ((tag == kTagInt || tag == kTagAtom) && (w & ~kMore) == pc[1]) {
          pc += 2;
          gpos += (op >> 4) & 1;
          continue;
        }
        if (tag == kTagLVal || tag == kTagGVal) {
          const std::uint32_t cell = (tag == kTagLVal ? alocal : gbase) + 2 * var_number(w);
          const std::uint32_t v = m[cell];
          if (v == pc[1]) {
            pc += 2;
            gpos += (op >> 4) & 1;
            continue;
          }
          if (v == kWordUndef) {
            if (!bind_goal_cell(r, cell, pc[1])) return Match::kFailed;
            pc += 2;
            gpos += (op >> 4) & 1;
            continue;
          }
        }
      }
    } else if (kind == kHeadEnd) {
      return Match::kMatched;
    }
    if (kind == kHeadPop) {
      --depth;
      gpos = pending[2 * depth];
      gbase = pending[2 * depth + 1];
      ++pc;
      continue;
    }
    const std::uint32_t more = (op & kHeadOpMore) ? kMore : 0;
    if (kind == kHeadGeneral) {
      const Match match = match_element(r, run_goal_base - r.bp, run_glbal_base - r.pgs, gpos, gbase, alocal, pc[1], cg,
                                        cl, r.gsp - 4 * depth);
      if (match != Match::kMatched) return match;
      pc += 2;
      if (more) {
        const std::uint32_t gw = m[gpos];
        gpos = (tag_of(gw) == kTagStruct ? m[gpos + 1] : gpos) + 1;
      }
      continue;
    }
    Term gt;
    read_term(m, gpos, gbase, alocal, gt);
    const std::uint32_t gw = m[gpos];
    if ((gw ^ more) & kMore) {
      if (more) clause_greater_flg = 1;
      return Match::kFailed;
    }
    const std::uint32_t gk = tag_of(gt.word);
    if (kind == kHeadFirst) {
      const std::uint32_t c = ((op & kHeadOpLocal) ? cl : cg) + (op >> kHeadOperandShift);
      if (gk >= kTagInt) {
        if (gk == kTagStruct) {
          m[c + 1] = gt.base;
          m[c] = make_word(kTagStrLink, gt.at);
        } else {
          m[c] = gt.word;
        }
      } else if (gk == kTagUndef) {
        // The lower cell points to the higher, as between any two unbound cells.
        if (c < gt.at) {
          m[c] = make_word(kTagVrLink, gt.at);
        } else {
          m[c] = kWordUndef;
          if (!bind_goal_cell(r, gt.at, make_word(kTagVrLink, c))) {
            return Match::kFailed;
          }
        }
      } else {
        m[c] = kWordUndef;
      }
      ++pc;
    } else if (kind == kHeadConst) {
      const std::uint32_t k = pc[1];
      if (gk >= kTagInt) {
        if (gt.word != k) {
          if (k > gt.word) clause_greater_flg = 1;
          return Match::kFailed;
        }
      } else if (gk == kTagUndef) {
        if (!bind_goal_cell(r, gt.at, k)) return Match::kFailed;
      }
      pc += 2;
    } else if (kind == kHeadStruct) {
      const std::uint32_t f = pc[1];
      if (gt.word == f) {
        if (interrupted_in_match(r)) return Match::kStopped;
        if (more) {
          if (r.gsp - 4 * depth < kMargin + 4) {
            r.full = kLocalFull;
            return Match::kFailed;
          }
          pending[2 * depth] = (tag_of(gw) == kTagStruct ? m[gpos + 1] : gpos) + 1;
          pending[2 * depth + 1] = gbase;
          ++depth;
        }
        gpos = gt.at + 2;
        gbase = gt.base;
        pc += kHeadStructWords + pc[4];
        continue;
      }
      if (gk >= kTagInt) {
        if (f > gt.word) clause_greater_flg = 1;
        return Match::kFailed;
      }
      if (gk == kTagUndef) {
        m[gt.at + 1] = cg;
        if (!bind_goal_cell(r, gt.at, make_word(kTagStrLink, pc[2]))) {
          return Match::kFailed;
        }
      }
      // Bound whole or matched against "_": the variables first met within stay unbound.
      write_unbound(m, pc + kHeadStructWords, pc[4], cg, cl);
      pc += pc[3];
    } else {
      ++pc;
    }
    if (more) gpos = (tag_of(gw) == kTagStruct ? m[gpos + 1] : gpos) + 1;
  }
}

// The cut: back to the choice point that was newest when the clause of the frame at rp was
// entered, keeping the trail entries still older than it.
VQ_INLINE Next cut_goal(Registers& r, const Goal& g) {
  std::uint32_t* const m = r.m;
  r.gsp = r.lcb;
  const std::uint32_t saved_top = r.tsp;
  r.bp = m[r.rp];
  r.tsp = m[r.rp + 1];
  r.pgs = m[r.bp + 7];
  const std::uint32_t goal_span = run_goal_base - r.bp, glbal_span = run_glbal_base - r.pgs;
  std::uint32_t w = r.tsp;
  for (std::uint32_t t = r.tsp; t > saved_top; --t) {
    const std::uint32_t cell = m[t];
    if (cell - r.bp < goal_span || cell - r.pgs < glbal_span) m[w--] = cell;
  }
  r.tsp = w;
  if (static_cast<std::int64_t>(glbal_stk_ptr_gc) - r.gls > 0x10000 &&
      static_cast<std::int64_t>(r.glb) - r.gls > 0x10000) {
    r.gp = g.start;
    sync_out(r);
    blt_gc();
    synced_in(r);
  }
  return Next::kProceed;
}

// The builtin of a functor: its slot is the value word of the functor's atom record, which
// lies in the word array. A slot outside the table goes to the dispatcher, which refuses it.
VQ_INLINE int run_builtin(const Registers& r, std::uint32_t functor) {
  const std::uint32_t slot =
      r.m[(functor * 16u - mem_base_offset) / 4u + offsetof(AtomRecord, value) / 4u];
  if (slot >= 2 && slot < static_cast<std::uint32_t>(kBuiltinSlots)) return builtin_table[slot]();
  return mc68000_for_aim(3, functor);
}

// Calls the builtin of the goal with gp on its first argument; no frame is pushed.
VQ_INLINE Next call_builtin(Registers& r, const Goal& g) {
  int result;
  r.gp = g.args ? g.args : g.start;
  if (g.via_var) {
    const std::uint32_t saved_glbal = r.glb;
    r.glb = g.abase;
    sync_out(r);
    result = run_builtin(r, g.functor);
    synced_in(r);
    r.glb = saved_glbal;
  } else {
    sync_out(r);
    result = run_builtin(r, g.functor);
    synced_in(r);
  }
  r.gp = g.start;
  if (__builtin_expect(r.full != kNotFull, 0)) return stop_full(r, r.full);
  return result != 0 ? Next::kFail : Next::kProceed;
}

// Enters the clause at hp: its frame or choice point, its variable blocks, its head match;
// a rule then continues with its body.
VQ_INLINE Next enter_clause(Registers& r, const Goal& g, std::uint32_t hp,
                            std::uint32_t head_word, std::uint32_t size, std::uint32_t nglobal,
                            std::uint32_t nlocal) {
  std::uint32_t* const m = r.m;
  const bool rule = head_word & kRuleFlag;
  if (size != 0) {
    const std::uint32_t f = r.gsp - size;
    m[f] = r.bp;
    m[f + 1] = r.tsp;
    m[f + 2] = r.rp | g.more;
    m[f + 3] = g.start | (g.code_struct ? kMore : 0);
    m[f + 4] = r.glb;
    m[f + 5] = r.lcb;
    if (head_word & kMore) {
      m[f + 6] = hp + 1;
      m[f + 7] = r.gls;
      r.bp = f;
      r.pgs = r.gls;
    }
    if (rule) r.rp = f;
    r.gsp = f;
  }
  if (__builtin_expect(r.gls < r.global_floor + 2 * nglobal, 0)) return stop_full(r, kGlobalFull);
  const std::uint32_t cg = r.gls - 2 * nglobal;
  const std::uint32_t cl = r.gsp - 2 * nlocal;
  r.gls = cg;
  r.gsp = cl;
  std::uint32_t body = hp + 3;
  if (g.args && nglobal == 0 && nlocal == 0 && !rule) {
    // A fact without variables (a row of a fact base) has nothing to write: its run is matched
    // the general way, without compiled code to keep for it.
    fail_cnd_flg = clause_greater_flg;
    clause_greater_flg = 0;
    const Match match = match_ground(r, g, hp + 3, cg, cl);
    if (match == Match::kFailed) return Next::kFail;
    if (match == Match::kStopped) return Next::kStop;
  } else if (g.args) {
    // The head writes the cells its variables first occur in; only the others are set here.
    const std::uint32_t* code = head_code(hp, value_of(head_word));
    write_unbound(m, code + kHeadCodeHeader, code[2], cg, cl);
    body = code[1];
    fail_cnd_flg = clause_greater_flg;
    clause_greater_flg = 0;
    const Match match = match_head(r, g, code, cg, cl);
    if (match == Match::kFailed) return Next::kFail;
    if (match == Match::kStopped) return Next::kStop;
  } else {
    for (std::uint32_t i = 0; i < nglobal; ++i) m[cg + 2 * i] = kWordUndef;
    for (std::uint32_t i = 0; i < nlocal; ++i) m[cl + 2 * i] = kWordUndef;
  }
  if (!rule) return Next::kProceed;
  r.gp = body;
  r.lcb = cl;
  r.glb = cg;
  r.fresh = true;
  return Next::kStep;
}

// What the clause selection of one call has learned about the call: set up at its first clause
// with alternatives, so that a call that meets none pays nothing for it.
struct Selection {
  // The first-argument index, nullptr when the call does not use it.
  const FirstArgIndex* index;
  // Whether the call's key was read (key.key then holds it, 0 when the call has none) and
  // whether the index was checked against it.
  bool key_read, keyed;
  IndexKey key;
  // A clause the index jumped to is open or of the call's key: asking again would not move.
  std::uint32_t landed;
};

VQ_INLINE void selection_start(Selection& s, std::uint32_t slot, const Goal& g) {
  s.index = first_arg_index(slot, g.functor);
  s.key_read = false;
  s.keyed = false;
  s.landed = 0;
}

// The key of the call's first argument, read once per call.
VQ_INLINE std::uint32_t call_key(const std::uint32_t* m, const Goal& g, Selection& s) {
  if (!s.key_read) {
    s.key_read = true;
    s.key.key = goal_first_key(m, g);
    s.key.grouped = false;
  }
  return s.key.key;
}

// Checks once whether the call can use the index: its first argument gives a key, and the
// stacks hold every clause the index could pass over. Drops the index otherwise.
VQ_INLINE void check_index_use(const Registers& r, const Goal& g, Selection& s) {
  s.keyed = true;
  if (call_key(r.m, g, s) == 0 || r.gsp < kMargin + first_arg_local_need(*s.index) ||
      r.gls < r.global_floor + first_arg_global_need(*s.index)) {
    s.index = nullptr;
  }
}

// The look ahead at the head's first plain pair (see head_fails_at_once), with the call's first
// argument read once per call: past a clause argument that is a constant or functor, the
// call's key alone decides.
VQ_INLINE bool head_fails_at_once_for(const std::uint32_t* m, const Goal& g, Selection& s,
                                      std::uint32_t cpos, bool& greater) {
  const std::uint32_t cw = m[cpos];
  const std::uint32_t ct = tag_of(cw);
  if (ct == kTagPsu) return head_fails_at_once(m, g.args, g.abase, g.alocal, cpos, greater);
  if (ct < kTagInt || ct == kTagTokenEnd) return false;
  const std::uint32_t key = call_key(m, g, s);
  const std::uint32_t c = cw & ~kMore;
  if (key == 0 || key == c) return false;
  greater = c > key;
  return true;
}

// Where the selection goes from the clause at `hp`, which has alternatives: 0 enters it,
// otherwise the clause passed to (kNoClause when none is left). The first-argument index
// passes over the clauses whose first argument cannot match, as the look ahead would one by
// one; only while the stacks hold any clause of the functor, since each clause passed that way
// would have checked them.
constexpr std::uint32_t kNoClause = 0xFFFFFFFFu;
VQ_INLINE std::uint32_t pass_over(const Registers& r, const Goal& g, Selection& s, bool shared,
                                  std::uint32_t hp, std::uint32_t nglobal) {
  const std::uint32_t* m = r.m;
  if (s.index && hp != s.landed) {
    std::uint32_t position;
    // The call's key is read before a position look-up that may cost a search: a call
    // without one never uses the index.
    if (!s.keyed && hp != s.index->clauses[0]) check_index_use(r, g, s);
    if (s.index && first_arg_position(*s.index, hp, position) &&
        !first_arg_open(*s.index, position)) {
      if (!s.keyed) check_index_use(r, g, s);
      IndexJump jump;
      if (s.index && first_arg_jump(*s.index, position, s.key, jump)) {
        fail_cnd_flg = jump.passed == 1 ? clause_greater_flg : jump.greater_before;
        clause_greater_flg = jump.greater_last;
        s.landed = jump.clause;
        return jump.clause != 0 ? jump.clause : kNoClause;
      }
    }
  }
  bool greater = false;
  if (r.gls >= r.global_floor + 2 * nglobal &&
      head_fails_at_once_for(m, g, s, hp + 3, greater)) {
    fail_cnd_flg = clause_greater_flg;
    clause_greater_flg = greater;
    const std::uint32_t next = next_candidate(r, shared, hp);
    return next != 0 ? next : kNoClause;
  }
  return 0;
}

// One step: decode the goal, select its clause, and cut, call the builtin or enter the clause.
VQ_INLINE Next step(Registers& r, Goal& g) {
  Next next;
  if (!step_start(r, next)) return next;
  next = decode_goal(r, g);
  if (next == Next::kFail) return Next::kFail;
  if (next == Next::kProceed) return Next::kStep;
  const std::uint32_t slot = functor_slot(g.functor);
  const bool shared = directory_shared[slot];
  std::uint32_t hp = first_candidate(r, g, slot, shared);
  if (hp == 0) return Next::kFail;
  std::uint32_t* const m = r.m;
  // Set up at the first clause with alternatives: a builtin, the cut or a clause without
  // alternatives never needs the index or a look ahead.
  bool selecting = false;
  Selection s;
  for (;;) {
    const std::uint32_t head_word = scan_chain(m, hp, g.functor);
    if (head_word == 0) return Next::kFail;
    // A functor with an index holds no builtin and no cut.
    if (head_word & (kCutFlag | kBuiltinFlag)) {
      return (head_word & kCutFlag) ? cut_goal(r, g) : call_builtin(r, g);
    }
    const std::uint32_t counts = m[hp + 2];
    const std::uint32_t nglobal = counts >> 16, nlocal = counts & 0xFFFFu;
    const bool alternatives = head_word & kMore;
    const std::uint32_t size = alternatives ? 8 : (head_word & kRuleFlag) ? 6 : 0;
    // While the index is used this never stops the run: the stacks hold any of its clauses.
    if (__builtin_expect(r.gsp < kMargin + size + 2 * nlocal, 0)) {
      return stop_full(r, kLocalFull);
    }
    // Only a clause with alternatives is worth a look ahead: without, the match fails as soon
    // (and the index never passes over it).
    if (alternatives && g.args) {
      if (!selecting) {
        selecting = true;
        selection_start(s, slot, g);
      }
      const std::uint32_t to = pass_over(r, g, s, shared, hp, nglobal);
      if (to == kNoClause) return Next::kFail;
      if (to != 0) {
        hp = to;
        continue;
      }
    }
    return enter_clause(r, g, hp, head_word, size, nglobal, nlocal);
  }
}

// After the goal succeeded: the next goal of its body, or the return to the first frame whose
// calling goal has further goals; the run succeeds past the directive's level.
VQ_INLINE Next proceed(Registers& r, const Goal& g) {
  const std::uint32_t* m = r.m;
  if (g.more) {
    r.gp = (g.code_struct ? m[g.start + 1] : g.start) + 1;
  } else {
    std::uint32_t f;
    for (;;) {
      if (r.rp == run_goal_base) {
        track_low_marks(r);
        sync_out(r);
        aim_success = 1;
        print_statistics();
        return Next::kStop;
      }
      f = r.rp;
      const std::uint32_t w2 = m[f + 2];
      r.rp = value_of(w2);
      if (w2 & kMore) break;
    }
    const std::uint32_t w3 = m[f + 3];
    r.gp = value_of(w3);
    r.glb = m[f + 4];
    r.lcb = m[f + 5];
    if (w3 & kMore) r.gp = m[r.gp + 1];
    ++r.gp;
  }
  r.gsp = r.lcb < r.bp ? r.lcb : r.bp;
  r.fresh = true;
  return Next::kStep;
}

// Back to the newest choice point, undoing the bindings trailed since; "no" past the
// directive's level.
VQ_INLINE Next backtrack(Registers& r) {
  if (__builtin_expect(r.full != kNotFull, 0)) return stop_full(r, r.full);
  std::uint32_t* const m = r.m;
  if (r.bp == run_goal_base) {
    sync_out(r);
    mc68000_for_aim(2, 0);
    aim_success = 0;
    print_statistics();
    return Next::kStop;
  }
  const std::uint32_t b = r.bp;
  const std::uint32_t saved = m[b + 1];
  for (std::uint32_t t = r.tsp + 1; t <= saved; ++t) m[m[t]] = kWordUndef;
  r.tsp = saved;
  r.bp = m[b];
  r.rp = value_of(m[b + 2]);
  r.gp = value_of(m[b + 3]);
  r.glb = m[b + 4];
  r.lcb = m[b + 5];
  r.resume_clause = m[b + 6] - 1;
  r.gls = m[b + 7];
  r.gsp = b + 8;
  r.pgs = m[r.bp + 7];
  r.fresh = false;
  return Next::kStep;
}

#undef VQ_INLINE

}  // namespace

void aim1(int resume) {
  if (resume) {
    goal_stk_ptr = g_break_save[0];
    glbal_stk_ptr = g_break_save[1];
    trail_stk_ptr = g_break_save[2];
    brch_posit = g_break_save[3];
    retn_posit = g_break_save[4];
    previous_glbal_stk_ptr = g_break_save[5];
    goal_posit = g_break_save[6];
    goal_glbal_base = g_break_save[7];
    goal_local_base = g_break_save[8];
  }
  Registers r;
  r.m = mem;
  sync_in(r);
  r.full = kNotFull;
  r.global_floor = GOAL_STK_BTM + kMargin;
  r.trail_floor = GLBAL_STK_BTM + kMargin;
  r.fresh = true;
  r.check_floors = true;
  r.resume_clause = 0;
  // proceed and backtrack lead only to the next step or to the end of the run.
  for (;;) {
    Goal g;
    Next next = step(r, g);
    if (next == Next::kProceed) next = proceed(r, g);
    else if (next == Next::kFail) next = backtrack(r);
    if (next == Next::kStop) return;
  }
}

void aim_abort() {
  std::fflush(stderr);
  // Only a person at a terminal is asked: a script's next line is never taken as the answer.
  if (!isatty(0)) {
    std::fflush(stdout);
    std::exit(255);
  }
  std::fputs("Ready to exit ?\nIf you wish to dump then type 'd' CR, Otherwise only type CR. ",
             stdout);
  std::fflush(stdout);
  char line[256];
  if (std::fgets(line, sizeof line, stdin) != nullptr) {
    line[std::strcspn(line, "\n")] = 0;
    if (std::strcmp(line, "d") == 0 && mem != nullptr) {
      for (std::uint32_t i = DATABASE_POSIT; i < db_append_posit; ++i) {
        if (TRANS_quit) {  // an interrupted dump ends the stop early, still as a failure
          TRANS_quit = 0;
          std::fflush(stdout);
          std::exit(1);
        }
        std::printf("%.8x - %.8x\n", i, mem[i]);
      }
    }
  }
  std::exit(255);
}

}  // namespace velquor::prolog
