#include "prolog/machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/clause_store.h"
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

// One side of a head match, decoded.
enum ElemKind { kElemPsu, kElemConst, kElemCodeStruct, kElemBoundStruct, kElemUnbound };
struct Elem {
  int kind;
  std::uint32_t word;  // constant or functor word, without the run flag
  std::uint32_t pos;   // structure position
  std::uint32_t base;  // structure base, or the unbound cell
};

// Reads one element of a run; a tag-7 word asks the token reader for more first.
inline void read_elem(std::uint32_t* m, std::uint32_t pos, std::uint32_t gbase,
                      std::uint32_t lbase, Elem& e) {
  for (;;) {
    const std::uint32_t w = m[pos];
    const std::uint32_t tag = tag_of(w);
    if (tag == kTagLVal || tag == kTagGVal) {
      std::uint32_t cell = (tag == kTagLVal ? lbase : gbase) + 2 * var_number(w);
      for (;;) {
        const std::uint32_t c = m[cell];
        const std::uint32_t ct = tag_of(c);
        if (ct == kTagVrLink) {
          cell = value_of(c);
        } else if (ct == kTagStrLink) {
          e.kind = kElemBoundStruct;
          e.pos = value_of(c);
          e.base = m[cell + 1];
          e.word = m[e.pos] & ~kMore;
          return;
        } else if (ct == kTagUndef) {
          e.kind = kElemUnbound;
          e.base = cell;
          return;
        } else {
          e.kind = kElemConst;
          e.word = c;
          return;
        }
      }
    }
    if (tag == kTagInt || tag == kTagAtom) {
      e.kind = kElemConst;
      e.word = w & ~kMore;
      return;
    }
    if (tag == kTagStruct) {
      e.kind = kElemCodeStruct;
      e.word = w & ~kMore;
      e.pos = pos;
      e.base = gbase;
      return;
    }
    if (tag == kTagTokenEnd) {
      assert_vorn_token();
      continue;
    }
    e.kind = kElemPsu;
    return;
  }
}

// True when matching the head whose argument run starts at `cpos` against the goal's arguments
// at `gpos` certainly fails at a pair of the top level before anything is bound: every earlier
// pair holds an anonymous variable or two equal constants. `greater` then tells whether the
// clause's side of the failing pair was the greater, as the full match would record it. Such a
// clause can be passed over without its choice point: pushing it, failing and backtracking
// into it would leave every register and every live word as they are now.
inline bool head_fails_at_once(const std::uint32_t* m, std::uint32_t gpos, std::uint32_t gbase,
                               std::uint32_t lbase, std::uint32_t cpos, bool& greater) {
  for (;;) {
    const std::uint32_t cw = m[cpos];
    const std::uint32_t gw = m[gpos];
    const std::uint32_t ct = tag_of(cw);
    std::uint32_t g = gw & ~kMore;
    std::uint32_t gt = tag_of(gw);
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
    } else if (gt == kTagTokenEnd) {
      return false;
    }
    if (ct == kTagPsu || gt == kTagPsu) {
      // Nothing is bound; a structure written in the code is stepped over.
    } else if (ct == kTagInt || ct == kTagAtom || ct == kTagStruct) {
      const std::uint32_t c = cw & ~kMore;
      if (gt != ct) {
        greater = ct > gt;
        return true;
      }
      if (g != c) {
        greater = value_of(c) > value_of(g);
        return true;
      }
      if (ct == kTagStruct) return false;
    } else {
      return false;
    }
    if (!(cw & kMore)) return false;
    gpos = (tag_of(gw) == kTagStruct ? m[gpos + 1] : gpos) + 1;
    cpos = (ct == kTagStruct ? m[cpos + 1] : cpos) + 1;
  }
}

}  // namespace

// The registers live in locals while the loop runs (stores into the word array could otherwise
// alias them); they are written back before anything outside the loop looks at them.
void aim1(int resume) {
  std::uint32_t* const m = mem;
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
  const std::uint32_t directory = TRAIL_STK_BTM;
  const std::uint32_t run_goal = run_goal_base, run_glbal = run_glbal_base;
  const std::uint32_t local_floor = kMargin;
  const std::uint32_t global_floor = GOAL_STK_BTM + kMargin;
  const std::uint32_t trail_floor = GLBAL_STK_BTM + kMargin;
  const std::uint32_t mem_offset = mem_base_offset;

  // The machine registers that the loop keeps in locals, each beside the global it mirrors.
#define VQ_REGISTERS(X)                                                                      \
  X(gp, goal_posit) X(glb, goal_glbal_base) X(lcb, goal_local_base)                          \
  X(gsp, goal_stk_ptr) X(gls, glbal_stk_ptr) X(tsp, trail_stk_ptr)                            \
  X(bp, brch_posit) X(rp, retn_posit) X(pgs, previous_glbal_stk_ptr)                         \
  X(gsp_max, goal_stk_ptr_max) X(gls_max, glbal_stk_ptr_max) X(tsp_max, trail_stk_ptr_max)   \
  X(gsp_gc, goal_stk_ptr_gc_max) X(gls_gc, glbal_stk_ptr_gc_max) X(tsp_gc, trail_stk_ptr_gc_max)
#define VQ_DECLARE(local, global) std::uint32_t local = global;
#define VQ_STORE(local, global) global = local;
#define VQ_LOAD(local, global) local = global;
  VQ_REGISTERS(VQ_DECLARE)
  int full = kNotFull;

#define VQ_SYNC_OUT()    \
  do {                   \
    VQ_REGISTERS(VQ_STORE) \
    g_full = full;       \
  } while (0)
#define VQ_SYNC_IN()     \
  do {                   \
    VQ_REGISTERS(VQ_LOAD) \
    full = g_full;       \
  } while (0)
#define VQ_END_FULL(which) \
  do {                     \
    VQ_SYNC_OUT();         \
    end_full(which);       \
    return;                \
  } while (0)

  auto bind_word = [&](std::uint32_t cell, std::uint32_t word) __attribute__((always_inline)) {
    m[cell] = word;
    if ((cell >= bp && cell < run_goal) || (cell >= pgs && cell < run_glbal)) {
      if (tsp <= trail_floor) {
        full = kTrailFull;
        return;
      }
      m[tsp--] = cell;
    }
  };

  bool fresh = true;
  std::uint32_t resume_clause = 0;  // the clause whose alternatives a backtrack resumes

  auto track_low_marks = [&]() __attribute__((always_inline)) {
    if (gsp < gsp_gc) {
      gsp_gc = gsp;
      if (gsp < gsp_max) gsp_max = gsp;
    }
    if (gls < gls_gc) {
      gls_gc = gls;
      if (gls < gls_max) gls_max = gls;
    }
    if (tsp < tsp_gc) {
      tsp_gc = tsp;
      if (tsp < tsp_max) tsp_max = tsp;
    }
  };

  for (;;) {
    track_low_marks();
    if (gsp < local_floor) full = kLocalFull;
    else if (gls < global_floor) full = kGlobalFull;
    else if (tsp < trail_floor) full = kTrailFull;
    if (full != kNotFull) VQ_END_FULL(full);
    if (TRANS_quit) {
      TRANS_quit = 0;
      if (!TRANS_break) {
        VQ_SYNC_OUT();
        aim_success = 0;
        print_statistics();
        return;
      }
      TRANS_break = 0;
      TRANS_break_set = 1;
      g_break_save[0] = gsp;
      g_break_save[1] = gls;
      g_break_save[2] = tsp;
      g_break_save[3] = bp;
      g_break_save[4] = rp;
      g_break_save[5] = pgs;
      g_break_save[6] = gp;
      g_break_save[7] = glb;
      g_break_save[8] = lcb;
    }

    // Decode the goal.
    const std::uint32_t goal_start = gp;
    const std::uint32_t gw = m[goal_start];
    const std::uint32_t goal_more = gw & kMore;
    std::uint32_t functor = 0, args = 0, abase = glb, alocal = lcb;
    bool code_struct = false, via_var = false;
    std::uint32_t head_word = 0, hp = 0;
    switch (tag_of(gw)) {
      case kTagAtom:
        functor = value_of(gw);
        break;
      case kTagStruct:
        functor = value_of(gw);
        args = goal_start + 2;
        code_struct = true;
        break;
      case kTagLVal:
      case kTagGVal: {
        std::uint32_t cell = (tag_of(gw) == kTagLVal ? lcb : glb) + 2 * var_number(gw);
        std::uint32_t c = m[cell];
        while (tag_of(c) == kTagVrLink) {
          cell = value_of(c);
          c = m[cell];
        }
        if (tag_of(c) == kTagAtom) {
          functor = value_of(c);
        } else if (tag_of(c) == kTagStrLink) {
          const std::uint32_t pos = value_of(c);
          functor = value_of(m[pos]);
          args = pos + 2;
          abase = m[cell + 1];
          alocal = 0;
        } else {
          goto fail;
        }
        via_var = true;
        break;
      }
      case kTagTokenEnd:
        VQ_SYNC_OUT();
        assert_vorn_token();
        VQ_SYNC_IN();
        continue;
      default:
        goto fail;
    }

    // Select a clause of the functor in its directory chain.
    {
      const std::uint32_t slot = ((functor * 16u - mem_offset) / 4u) & (kDirectoryWords - 1);
      if (directory_shared[slot]) {
        hp = fresh ? first_clause_of(functor) : next_clause_of(resume_clause);
        if (hp == 0) goto fail;
      } else if (fresh) {
        const std::uint32_t d = m[directory + slot];
        if (!(d & kMore)) goto fail;
        hp = value_of(d);
      } else {
        hp = m[resume_clause + 1];
      }
    }
  scan:
    for (;;) {
      head_word = m[hp];
      if (value_of(head_word) == functor) break;
      if (!(head_word & kMore)) goto fail;
      hp = m[hp + 1];
    }

    if (head_word & (kCutFlag | kBuiltinFlag)) {
      if (head_word & kCutFlag) {
        gsp = lcb;
        const std::uint32_t saved_top = tsp;
        bp = m[rp];
        tsp = m[rp + 1];
        pgs = m[bp + 7];
        std::uint32_t w = tsp;
        for (std::uint32_t t = tsp; t > saved_top; --t) {
          const std::uint32_t cell = m[t];
          if ((cell >= bp && cell < run_goal) || (cell >= pgs && cell < run_glbal)) m[w--] = cell;
        }
        tsp = w;
        if (static_cast<std::int64_t>(glbal_stk_ptr_gc) - gls > 0x10000 &&
            static_cast<std::int64_t>(glb) - gls > 0x10000) {
          gp = goal_start;
          VQ_SYNC_OUT();
          blt_gc();
          VQ_SYNC_IN();
        }
        goto proceed;
      }
      int result;
      gp = args ? args : goal_start;
      if (via_var) {
        const std::uint32_t saved_glbal = glb;
        glb = abase;
        VQ_SYNC_OUT();
        result = mc68000_for_aim(3, functor);
        VQ_SYNC_IN();
        glb = saved_glbal;
      } else {
        VQ_SYNC_OUT();
        result = mc68000_for_aim(3, functor);
        VQ_SYNC_IN();
      }
      gp = goal_start;
      if (full != kNotFull) VQ_END_FULL(full);
      if (result != 0) goto fail;
      goto proceed;
    }

    {
      // Enter the clause.
      const std::uint32_t counts = m[hp + 2];
      const std::uint32_t nglobal = counts >> 16, nlocal = counts & 0xFFFFu;
      const bool rule = head_word & kRuleFlag;
      const bool alternatives = head_word & kMore;
      const std::uint32_t size = alternatives ? 8 : rule ? 6 : 0;
      if (gsp < local_floor + size + 2 * nlocal) VQ_END_FULL(kLocalFull);
      bool greater = false;
      if (args && gls >= global_floor + 2 * nglobal &&
          head_fails_at_once(m, args, abase, alocal, hp + 3, greater)) {
        fail_cnd_flg = clause_greater_flg;
        clause_greater_flg = greater;
        if (!alternatives) goto fail;
        if (directory_shared[((functor * 16u - mem_offset) / 4u) & (kDirectoryWords - 1)]) {
          hp = next_clause_of(hp);
          if (hp == 0) goto fail;
        } else {
          hp = m[hp + 1];
        }
        goto scan;
      }
      if (size != 0) {
        const std::uint32_t f = gsp - size;
        m[f] = bp;
        m[f + 1] = tsp;
        m[f + 2] = rp | goal_more;
        m[f + 3] = goal_start | (code_struct ? kMore : 0);
        m[f + 4] = glb;
        m[f + 5] = lcb;
        if (alternatives) {
          m[f + 6] = hp + 1;
          m[f + 7] = gls;
          bp = f;
          pgs = gls;
        }
        if (rule) rp = f;
        gsp = f;
      }
      if (gsp < local_floor + 2 * nlocal) VQ_END_FULL(kLocalFull);
      if (gls < global_floor + 2 * nglobal) VQ_END_FULL(kGlobalFull);
      const std::uint32_t cg = gls - 2 * nglobal;
      const std::uint32_t cl = gsp - 2 * nlocal;
      for (std::uint32_t i = 0; i < nglobal; ++i) m[cg + 2 * i] = kWordUndef;
      for (std::uint32_t i = 0; i < nlocal; ++i) m[cl + 2 * i] = kWordUndef;
      gls = cg;
      gsp = cl;
      std::uint32_t body = hp + 3;
      if (args) {
        fail_cnd_flg = clause_greater_flg;
        clause_greater_flg = 0;
        // Head matching. Continuations of enclosing structures wait in the free goal stack
        // below gsp, four words each.
        std::uint32_t gpos = args, gbase = abase, cpos = hp + 3, cbase = cg;
        std::uint32_t sp = gsp;
        Elem g{}, c{};
        for (;;) {
          read_elem(m, gpos, gbase, alocal, g);
          read_elem(m, cpos, cbase, cl, c);
          const std::uint32_t gmore = m[gpos] & kMore;
          const std::uint32_t cmore = m[cpos] & kMore;
          if (gmore != cmore) {
            if (cmore) clause_greater_flg = 1;
            goto fail;
          }
          bool descend = false;
          if (g.kind == kElemPsu || c.kind == kElemPsu) {
          } else if (g.kind == kElemUnbound) {
            if (c.kind == kElemUnbound) {
              if (g.base != c.base) {
                // The younger (lower) cell points to the older one.
                if (g.base < c.base) bind_word(g.base, make_word(kTagVrLink, c.base));
                else bind_word(c.base, make_word(kTagVrLink, g.base));
              }
            } else if (c.kind == kElemConst) {
              bind_word(g.base, c.word);
            } else {
              m[g.base + 1] = c.base;
              bind_word(g.base, make_word(kTagStrLink, c.pos));
            }
          } else if (c.kind == kElemUnbound) {
            if (g.kind == kElemConst) {
              bind_word(c.base, g.word);
            } else {
              m[c.base + 1] = g.base;
              bind_word(c.base, make_word(kTagStrLink, g.pos));
            }
          } else {
            const std::uint32_t gt = tag_of(g.word), ct = tag_of(c.word);
            if (gt != ct) {
              if (ct > gt) clause_greater_flg = 1;
              goto fail;
            }
            if (g.word != c.word) {
              if (value_of(c.word) > value_of(g.word)) clause_greater_flg = 1;
              goto fail;
            }
            descend = gt == kTagStruct;
          }
          if (full != kNotFull) goto fail;
          if (descend) {
            // Unifying cyclic terms never ends within the step: an interrupt must still stop
            // the run. A break request only comes from a builtin, so it is never pending here.
            if (TRANS_quit && !TRANS_break) {
              TRANS_quit = 0;
              VQ_SYNC_OUT();
              aim_success = 0;
              print_statistics();
              return;
            }
            if (gmore) {
              if (sp < local_floor + 4) {
                full = kLocalFull;
                goto fail;
              }
              sp -= 4;
              m[sp] = (g.kind == kElemCodeStruct ? m[gpos + 1] : gpos) + 1;
              m[sp + 1] = gbase;
              m[sp + 2] = (c.kind == kElemCodeStruct ? m[cpos + 1] : cpos) + 1;
              m[sp + 3] = cbase;
            }
            gpos = g.pos + 2;
            gbase = g.base;
            cpos = c.pos + 2;
            cbase = c.base;
            continue;
          }
          if (gmore) {
            gpos = (g.kind == kElemCodeStruct ? m[gpos + 1] : gpos) + 1;
            cpos = (c.kind == kElemCodeStruct ? m[cpos + 1] : cpos) + 1;
            continue;
          }
          if (sp == gsp) break;
          gpos = m[sp];
          gbase = m[sp + 1];
          cpos = m[sp + 2];
          cbase = m[sp + 3];
          sp += 4;
        }
        if (rule) {
          for (;;) {
            const std::uint32_t w = m[body];
            if (tag_of(w) == kTagStruct) body = m[body + 1];
            ++body;
            if (!(w & kMore)) break;
          }
        }
      }
      if (rule) {
        gp = body;
        lcb = cl;
        glb = cg;
        fresh = true;
        continue;
      }
    }

  proceed:
    if (goal_more) {
      gp = (code_struct ? m[goal_start + 1] : goal_start) + 1;
    } else {
      std::uint32_t r;
      for (;;) {
        if (rp == run_goal) {
          track_low_marks();
          VQ_SYNC_OUT();
          aim_success = 1;
          print_statistics();
          return;
        }
        r = rp;
        const std::uint32_t w2 = m[r + 2];
        rp = value_of(w2);
        if (w2 & kMore) break;
      }
      const std::uint32_t w3 = m[r + 3];
      gp = value_of(w3);
      glb = m[r + 4];
      lcb = m[r + 5];
      if (w3 & kMore) gp = m[gp + 1];
      ++gp;
    }
    gsp = lcb < bp ? lcb : bp;
    fresh = true;
    continue;

  fail:
    if (full != kNotFull) VQ_END_FULL(full);
    if (bp == run_goal) {
      VQ_SYNC_OUT();
      mc68000_for_aim(2, 0);
      aim_success = 0;
      print_statistics();
      return;
    }
    {
      const std::uint32_t b = bp;
      const std::uint32_t saved = m[b + 1];
      for (std::uint32_t t = tsp + 1; t <= saved; ++t) m[m[t]] = kWordUndef;
      tsp = saved;
      bp = m[b];
      rp = value_of(m[b + 2]);
      gp = value_of(m[b + 3]);
      glb = m[b + 4];
      lcb = m[b + 5];
      resume_clause = m[b + 6] - 1;
      gls = m[b + 7];
      gsp = b + 8;
      pgs = m[bp + 7];
      fresh = false;
    }
  }
#undef VQ_SYNC_OUT
#undef VQ_SYNC_IN
#undef VQ_REGISTERS
#undef VQ_DECLARE
#undef VQ_STORE
#undef VQ_LOAD
#undef VQ_END_FULL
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
