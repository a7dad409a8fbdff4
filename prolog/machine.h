// The abstract machine: runs one directive at a time over the clause chains, with structure
// sharing, a trail, choice points and return frames on the goal stack.
//
// Return frame (6 words from its lowest word): 0 brch_posit, 1 trail_stk_ptr, 2 caller's
// retn_posit (bit 31: the calling goal had further goals), 3 calling goal's position (bit 31:
// a structure written in the code), 4 caller's goal_glbal_base, 5 caller's goal_local_base.
// A choice point adds 6 the position of the selected clause's NEXT word and 7 the global top.
#pragma once

#include <csignal>
#include <cstdint>

namespace velquor::prolog {

extern std::uint32_t goal_posit, goal_local_base, goal_glbal_base;
extern std::uint32_t goal_stk_ptr, glbal_stk_ptr, trail_stk_ptr;
extern std::uint32_t brch_posit, retn_posit, previous_glbal_stk_ptr, glbal_stk_ptr_gc;
extern std::uint32_t goal_stk_ptr_max, glbal_stk_ptr_max, trail_stk_ptr_max;
extern std::uint32_t goal_stk_ptr_gc_max, glbal_stk_ptr_gc_max, trail_stk_ptr_gc_max;
// The bases of the running directive.
extern std::uint32_t run_goal_base, run_glbal_base, run_trail_base;
extern int aim_success;
// Runs that ended on a full stack; the top level's exit status reports them.
extern int stack_full_count;
extern int fail_cnd_flg;
// Set from signal handlers and by the quit and break builtins; polled once per step.
extern volatile std::sig_atomic_t TRANS_quit;
extern int TRANS_break, TRANS_break_set;

// Runs the directive whose G_NUM word is at `directive` (its body follows).
void aim(std::uint32_t goal_base, std::uint32_t glbal_base, std::uint32_t trail_base,
         std::uint32_t directive);
// The interpreter loop; resume != 0 continues the run saved by the last break.
void aim1(int resume);
// Cuts the choice points made since the clause n levels up the return chain was entered.
void nest_cut(std::uint32_t n);
// Trails `cell` when it is older than the newest choice point.
void trail_if_older(std::uint32_t cell);
// The engine's fatal stop: prompts for a dump only when standard input is a terminal, then
// ends the process (255, or 0 when interrupted during the dump). While a FatalStopReturns
// lives it throws FatalStop instead, after its message: a host whose engine memory is thrown
// away after the run anyway (kairo2's vornread) keeps its session.
[[noreturn]] void aim_abort();
struct FatalStop {};
class FatalStopReturns {
 public:
  FatalStopReturns();
  ~FatalStopReturns();
  FatalStopReturns(const FatalStopReturns&) = delete;
  FatalStopReturns& operator=(const FatalStopReturns&) = delete;
};
// Writes the statistics line of the run.
void print_statistics();
// Called when a tag-7 word (the unread end of the vorn token list) is met: appends tokens.
void assert_vorn_token();

}  // namespace velquor::prolog
