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
  static const MemoryArea kAreas[] = {MemoryArea::kLocalStack, MemoryArea::kLocalStack,
                                      MemoryArea::kGlobalStack, MemoryArea::kTrail};
  report_area_full(kAreas[which]);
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
  std::uint32_t called;  // the position with kMore when a structure written in the code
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

// Follows the variable links from `cell` to the cell they end at, which `cell` then names;
// that cell's word.
VQ_INLINE std::uint32_t follow_links(const std::uint32_t* m, std::uint32_t& cell) {
  std::uint32_t c = m[cell];
  while (tag_of(c) == kTagVrLink) {
    cell = value_of(c);
    c = m[cell];
  }
  return c;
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
  g.called = g.start;
  g.via_var = false;
  const std::uint32_t tag = tag_of(gw);
  if (tag == kTagStruct) {
    g.functor = value_of(gw);
    g.args = g.start + 2;
    g.called = g.start | kMore;
    return Next::kStep;
  }
  if (tag == kTagAtom) {
    g.functor = value_of(gw);
    return Next::kStep;
  }
  if (tag == kTagLVal || tag == kTagGVal) {
    std::uint32_t cell = (tag == kTagLVal ? r.lcb : r.glb) + 2 * var_number(gw);
    const std::uint32_t c = follow_links(m, cell);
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

// The key of the goal element at `gpos` for the first-argument index and the look ahead: its
// constant or its functor word, through its variable's links; 0 for an unbound cell, "_" or the
// token list's unread end.
VQ_INLINE std::uint32_t element_key(const std::uint32_t* m, std::uint32_t gpos,
                                    std::uint32_t gbase, std::uint32_t lbase) {
  const std::uint32_t gw = m[gpos];
  std::uint32_t gt = tag_of(gw);
  std::uint32_t w = gw & ~kMore;
  if (gt == kTagLVal || gt == kTagGVal) {
    std::uint32_t cell = (gt == kTagLVal ? lbase : gbase) + 2 * var_number(gw);
    const std::uint32_t c = follow_links(m, cell);
    if (tag_of(c) == kTagUndef) return 0;
    w = tag_of(c) == kTagStrLink ? m[value_of(c)] & ~kMore : c;
    gt = tag_of(w);
  }
  if (gt < kTagInt || gt == kTagTokenEnd) return 0;
  return w;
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
    const std::uint32_t gt = tag_of(gw);
    if (gt == kTagPsu || gt == kTagTokenEnd) return false;
    const std::uint32_t cw = m[cpos];
    const std::uint32_t ct = tag_of(cw);
    if (ct == kTagPsu) {
      // Nothing is bound; a structure written in the goal's code is stepped over.
      if (!(cw & kMore)) return false;
      gpos = element_after(m, gpos, gw);
      ++cpos;
      continue;
    }
    if (ct < kTagInt || ct == kTagTokenEnd) return false;
    const std::uint32_t g = element_key(m, gpos, gbase, lbase);
    if (g == 0) return false;
    const std::uint32_t c = cw & ~kMore;
    if (g == c) return false;
    // Tags compare first, then values: the order of the whole words.
    greater = c > g;
    return true;
  }
}

#include "prolog/machine_match.inc"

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
    m[f + 3] = g.called;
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
  if (g.args) {
    fail_cnd_flg = clause_greater_flg;
    clause_greater_flg = 0;
    Match match;
    if (nglobal == 0 && nlocal == 0 && !rule) {
      // A fact without variables (a row of a fact base) has nothing to write: its run is
      // matched the general way, without compiled code to keep for it.
      match = match_ground(r, g, hp + 3, cg, cl);
    } else {
      // The head writes the cells its variables first occur in; only the others are set here.
      const std::uint32_t* code = head_code(hp, value_of(head_word));
      write_unbound(m, code + kHeadCodeHeader, code[2], cg, cl);
      body = code[1];
      match = match_head(r, g, code, cg, cl);
    }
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
  // The first-argument index, nullptr when the call does not use it; asked for (`asked`) past
  // the call's first clause with alternatives only.
  const FirstArgIndex* index;
  bool asked;
  // Whether the call's key was read (key.key then holds it, 0 when the call has none) and
  // whether the index was checked against it.
  bool key_read, keyed;
  IndexKey key;
  // A clause the index jumped to is open or of the call's key: asking again would not move.
  std::uint32_t landed;
};

VQ_INLINE void selection_start(Selection& s) {
  s.index = nullptr;
  s.asked = false;
  s.key_read = false;
  s.keyed = false;
  s.landed = 0;
}

// The key of the call's first argument, read once per call.
VQ_INLINE std::uint32_t call_key(const std::uint32_t* m, const Goal& g, Selection& s) {
  if (!s.key_read) {
    s.key_read = true;
    s.key.key = element_key(m, g.args, g.abase, g.alocal);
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
// The look ahead alone (see head_fails_at_once): where the selection goes from `hp`.
VQ_INLINE std::uint32_t look_ahead(const Registers& r, const Goal& g, Selection& s, bool shared,
                                   std::uint32_t hp, std::uint32_t nglobal) {
  bool greater = false;
  if (r.gls >= r.global_floor + 2 * nglobal &&
      head_fails_at_once_for(r.m, g, s, hp + 3, greater)) {
    fail_cnd_flg = clause_greater_flg;
    clause_greater_flg = greater;
    const std::uint32_t next = next_candidate(r, shared, hp);
    return next != 0 ? next : kNoClause;
  }
  return 0;
}
VQ_INLINE std::uint32_t pass_over(const Registers& r, const Goal& g, Selection& s, bool shared,
                                  std::uint32_t hp, std::uint32_t nglobal) {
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
  return look_ahead(r, g, s, shared, hp, nglobal);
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
      std::uint32_t to;
      if (!selecting) {
        // At the call's first clause with alternatives the look ahead comes first: it decides
        // the usual call of a predicate of a few clauses, which has no index, without asking
        // for one. Where it passes over the clause, the index would have passed over it too
        // (with the same flags), and where it does not, the index would not move either.
        selecting = true;
        selection_start(s);
        to = look_ahead(r, g, s, shared, hp, nglobal);
      } else {
        if (!s.asked) {
          s.asked = true;
          s.index = first_arg_index(slot, g.functor);
        }
        to = pass_over(r, g, s, shared, hp, nglobal);
      }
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
    r.gp = ((g.called & kMore) ? m[g.start + 1] : g.start) + 1;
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

namespace {
int g_fatal_stop_returns = 0;
}  // namespace

FatalStopReturns::FatalStopReturns() { ++g_fatal_stop_returns; }
FatalStopReturns::~FatalStopReturns() { --g_fatal_stop_returns; }

void aim_abort() {
  std::fflush(stderr);
  if (g_fatal_stop_returns > 0) {
    std::fflush(stdout);
    throw FatalStop{};
  }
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
