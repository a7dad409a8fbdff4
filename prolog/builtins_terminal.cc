#include <cstdio>
#include <string>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/machine.h"
#include "prolog/memory.h"

namespace velquor::prolog {

namespace {

bool g_single_line = false;

void print_var(std::FILE* out, std::uint32_t cell, int level);

void print_struct(std::FILE* out, std::uint32_t pos, std::uint32_t base, int level) {
  std::fputs(atom_name(value_of(mem[pos])).c_str(), out);
  std::fputc('(', out);
  std::uint32_t a = pos + 2;
  for (;;) {
    const std::uint32_t w = mem[a];
    if (!g_single_line) {
      std::fputc('\n', out);
      for (int i = 0; i <= level; ++i) std::fputc(' ', out);
    }
    switch (tag_of(w)) {
      case kTagPsu:
        std::fputc('_', out);
        break;
      case kTagInt:
        std::fprintf(out, "%u", value_of(w));
        break;
      case kTagAtom:
        std::fputs(atom_name(value_of(w)).c_str(), out);
        break;
      case kTagStruct:
        print_struct(out, a, base, level + 1);
        a = mem[a + 1];
        break;
      case kTagGVal:
        print_var(out, base + 2 * var_number(w), level + 1);
        break;
      case kTagTokenEnd:
        assert_vorn_token();
        continue;
      default:
        std::fputs("CRASH in str_arg_print\n", stdout);
        aim_abort();
    }
    if (!(w & kMore)) break;
    std::fputc(',', out);
    ++a;
  }
  std::fputc(')', out);
}

void print_var(std::FILE* out, std::uint32_t cell, int level) {
  for (;;) {
    const std::uint32_t c = mem[cell];
    switch (tag_of(c)) {
      case kTagVrLink:
        cell = value_of(c);
        continue;
      case kTagUndef:
        std::fputc('_', out);
        return;
      case kTagInt:
        std::fprintf(out, "%u", value_of(c));
        return;
      case kTagAtom:
        std::fputs(atom_name(value_of(c)).c_str(), out);
        return;
      case kTagStrLink:
        print_struct(out, value_of(c), mem[cell + 1], level);
        return;
      default:
        std::fputs("CRASH in var_print\n", stdout);
        aim_abort();
    }
  }
}

}  // namespace

// Writes the argument at goal_posit; leaves goal_posit on its last word.
void display_term(std::FILE* out) {
  goal_arg_link();
  switch (goal_work) {
    case kArgPsu:
    case kArgUnbound:
      std::fputc('_', out);
      break;
    case kArgInt:
    case kArgVarInt:
      std::fprintf(out, "%u", goal_arg);
      break;
    case kArgAtom:
    case kArgVarAtom:
      std::fputs(atom_name(goal_arg).c_str(), out);
      break;
    case kArgStruct:
      print_struct(out, goal_posit, goal_glbal_base, 0);
      goal_posit = mem[goal_posit + 1];
      break;
    case kArgVarStruct:
      print_struct(out, goal_var_adrs, goal_nest_glbal_base, 0);
      break;
    default:
      std::fputs("CRASH in arg_print\n", stdout);
      aim_abort();
  }
}

int blt_display() {
  display_term(stdout);
  return 0;
}

int blt_fdisplay() { return 1; }

int blt_disp_mc() {
  g_single_line = false;
  return 0;
}

int blt_disp_sc() {
  g_single_line = true;
  return 0;
}

int blt_put() {
  goal_arg_link();
  if (!arg_is_int()) arg_mismatch("put");
  std::fputc(static_cast<int>(goal_arg & 0xFF), stdout);
  return 0;
}

int blt_get() { return 1; }

int blt_nl() {
  std::fputc('\n', stdout);
  return 0;
}

int blt_tab() {
  goal_arg_link();
  if (!arg_is_int()) arg_mismatch("tab");
  for (std::uint32_t i = 0; i < goal_arg; ++i) std::fputc('\t', stdout);
  return 0;
}

int blt_tab1() {
  std::fputc('\t', stdout);
  return 0;
}

int blt_prg_read() { return 1; }

}  // namespace velquor::prolog
