/*
 * Calls builtins by slot number and gives them their common way to read and bind arguments.
 * mc68000_for_aim takes the slot from the functor's record and passes back the result of the table
 * entry. goal_arg_link turns the word at goal_posit into the goal_ registers, and goal_arg_next
 * moves on to the following argument. The registers describe one argument at a time, so a builtin
 * must copy what it still needs before decoding another, and goal_var_adrs must name the right
 * cell when a bind function runs.
 */
#include "prolog/builtins.h"

#include <cstdio>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/machine.h"
#include "prolog/memory.h"

namespace velquor::prolog {

std::uint32_t goal_work, goal_arg, goal_var_adrs, goal_nest_glbal_base;

// The position of an entry is its slot number: blt_vorn_see is slot 2. An entry inserted in the
// middle would shift all that follow away from the slots kept in the atom records.
const BuiltinFn builtin_table[kBuiltinSlots] = {
    bltin_undefined,
    bltin_undefined,
    blt_vorn_see,
    blt_vorn_seen,
    blt_vorn_get_token,
    blt_vorn_point,
    blt_display,
    blt_put,
    blt_get,
    blt_nl,
    blt_tab,
    blt_add1,
    blt_sub1,
    blt_plus,
    blt_minus,
    blt_bigger,
    blt_equal,
    blt_notequal,
    blt_trace,
    blt_notrace,
    blt_tab1,
    blt_show,
    blt_nonvar,
    blt_var,
    blt_atom,
    blt_integer,
    blt_alpha_name,
    blt_graph,
    blt_exp2,
    blt_dump_db,
    blt_dump_db_pat,
    blt_dump_goal_stack,
    blt_dump_glbal_stack,
    blt_dump_arg,
    blt_noshow,
    blt_trn_fac_exp,
    blt_atom_value_set,
    blt_atom_value_read,
    blt_dump_hash,
    blt_dump_atom,
    blt_image_save,
    blt_list,
    blt_vorn_window_open,
    blt_cross,
    blt_list_arg,
    blt_spy,
    blt_prg_read,
    blt_file_compare,
    blt_string_cat,
    blt_vorn_get_position,
    blt_vorn_skip,
    blt_vorn_get_append_posit,
    blt_vorn_set_append_posit,
    blt_quit,
    blt_disp_mc,
    blt_disp_sc,
    blt_dispf2,
    blt_search1,
    blt_search2,
    blt_search3,
    blt_search4,
    blt_search5,
    blt_search6,
    blt_intmini,
    blt_cut,
    blt_retract,
    blt_retract_arg,
    blt_list_name,
    blt_list_ord,
    blt_list_re,
    blt_see,
    blt_seen,
    blt_fdispf1,
    blt_fdispf2,
    blt_fdispf3,
    blt_fdispf4,
    blt_dispf1,
    blt_dispf3,
    blt_dispf4,
    blt_intmini1,
    blt_intmini2,
    blt_draw,
    blt_exp2u,
    blt_divide,
    blt_multiply,
    blt_mod,
    blt_dump_for_aim,
    blt_cmp,
    blt_sdispf2,
    blt_sdispf3,
    blt_sdispf4,
    blt_sdispf5,
    blt_sdispf6,
    blt_dispf5,
    blt_dispf6,
    blt_cdispf2,
    blt_gc,
    blt_dump_trail_stack,
    blt_catf,
    blt_fdispf5,
    blt_fdispf6,
    blt_garbage,
    blt_var_set,
    blt_time,
    blt_seen_all,
    blt_break,
    blt_tracet,
    blt_notracet,
    blt_fdispf7,
    blt_fdispf8,
    blt_multi_level,
    blt_divide_rem,
    blt_fdisplay,
    blt_switch_set,
    blt_macro_reset,
    blt_msg_out
};

int mc68000_for_aim(int kind, std::uint32_t handle) {
  if (kind == 3) {
    // The slot lives in the functor's record; anything outside the table is refused here
    // rather than called.
    const std::uint32_t slot = atom_builtin_slot(handle);
    // Slots 0 and 1 hold only bltin_undefined, so the range starts at 2. A refused slot falls
    // through to the crash message, as an unknown kind does.
    if (slot >= 2 && slot < static_cast<std::uint32_t>(kBuiltinSlots)) return builtin_table[slot]();
  } else if (kind == 2) {
    std::fputs("no\n", stdout);
    return 0;
  }
  std::fputs("prolog: crash in mc68000\n", stdout);
  aim_abort();
}

int bltin_undefined() {
  std::fputs("prolog: crash in mc68000\n", stdout);
  aim_abort();
}

// Leaves goal_posit where it is and follows variables to their value. An integer in the code gives
// 0x40000000 in goal_work; one reached through a variable also gets the top bit, 0xC0000000.
void goal_arg_link() {
  for (;;) {
    std::uint32_t w = mem[goal_posit];
    std::uint32_t tag = tag_of(w);
    std::uint32_t passed = 0;
    if (tag == kTagLVal || tag == kTagGVal) {
      // A variable takes two words, the value and a structure's global base, so variable 3 lies at
      // base + 6.
      std::uint32_t cell = (tag == kTagLVal ? goal_local_base : goal_glbal_base) + 2 * var_number(w);
      passed = 0x80000000u;
      for (;;) {
        std::uint32_t c = mem[cell];
        std::uint32_t ct = tag_of(c);
        if (ct == kTagVrLink) {
          cell = value_of(c);
          continue;
        }
        if (ct == kTagStrLink) {
          goal_nest_glbal_base = mem[cell + 1];
          // For a bound structure this is the position of the structure itself, not of the
          // variable's cell.
          goal_var_adrs = value_of(c);
          w = mem[goal_var_adrs];
          tag = tag_of(w);
        } else if (ct == kTagUndef) {
          // The last cell of the link chain is the one to bind, so that every variable linked to
          // it sees the value.
          goal_var_adrs = cell;
          goal_work = kArgUnbound;
          goal_arg = value_of(c);
          return;
        } else {
          goal_var_adrs = cell;
          w = c;
          tag = ct;
        }
        break;
      }
    }
    if (tag == kTagTokenEnd) {
      assert_vorn_token();
      // Decoding restarts from goal_posit, because the word and tag read before the call may be
      // out of date.
      continue;
    }
    goal_arg = value_of(w);
    goal_work = (tag << 28) | passed;
    return;
  }
}

void goal_arg_next() {
  // The word after STRUCT holds the position of the end word: with 108 there, the next argument is
  // at 109. A structure bound to a variable needs no such jump, as the variable is a single word
  // in the goal.
  if (goal_work == kArgStruct) goal_posit = mem[goal_posit + 1];
  ++goal_posit;
  goal_arg_link();
}

std::uint32_t arg_struct_position() {
  return goal_work == kArgStruct ? goal_posit : goal_var_adrs;
}

std::uint32_t arg_struct_base() {
  return goal_work == kArgStruct ? goal_glbal_base : goal_nest_glbal_base;
}

void var_bind_trail_goal() { trail_if_older(goal_var_adrs); }

void bind_int(std::uint32_t value) {
  mem[goal_var_adrs] = make_word(kTagInt, value);
  trail_if_older(goal_var_adrs);
}

void bind_atom(std::uint32_t handle) {
  mem[goal_var_adrs] = make_word(kTagAtom, handle);
  trail_if_older(goal_var_adrs);
}

void bind_struct(std::uint32_t position, std::uint32_t base) {
  mem[goal_var_adrs] = make_word(kTagStrLink, position);
  // Variables inside the structure are numbered relative to this base, so it must travel with the
  // link.
  mem[goal_var_adrs + 1] = base;
  trail_if_older(goal_var_adrs);
}

void arg_mismatch(const char* name) {
  std::printf("prolog: crash in %s(). argument are miss match\n", name);
  aim_abort();
}

// Facilities that no program of the suite draws or shows: they succeed without effect.
int blt_show() { return 0; }
int blt_graph() { return 0; }
int blt_noshow() { return 0; }
int blt_spy() { return 0; }
int blt_draw() { return 0; }

}  // namespace velquor::prolog
