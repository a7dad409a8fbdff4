// Terms and characters on the terminal, and term reading: display, fdisplay, disp_mc, disp_sc,
// put, get, nl, tab, tab1 and read.
#include <cstdio>
#include <string>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/output_files.h"
#include "prolog/reader.h"
#include "prolog/term_writer.h"

namespace velquor::prolog {

namespace {

// Writes the builtin's argument to fp; a term without end is cut with a message and fails.
int display_to(std::FILE* fp, const char* builtin) {
  goal_arg_link();
  if (write_goal_arg(display_multi_line, fp) != WriteStatus::kCyclic) return 0;
  std::fputc('\n', fp);
  std::printf("?%s: the term holds itself and has no end; the rest is not written.\n", builtin);
  return 1;
}

}  // namespace

int blt_display() { return display_to(stdout, "display"); }

int blt_fdisplay() {
  std::FILE* fp = output_files().current();
  if (!fp) {
    std::fputs("?fdisplay: there are no opened file.\n", stdout);
    return 1;
  }
  return display_to(fp, "fdisplay");
}

int blt_disp_mc() {
  display_multi_line = true;
  return 0;
}

int blt_disp_sc() {
  display_multi_line = false;
  return 0;
}

int blt_put() {
  goal_arg_link();
  if (!arg_is_int()) arg_mismatch("put");
  std::putchar(static_cast<int>(goal_arg & 0xFF));
  return 0;
}

int blt_nl() {
  std::putchar('\n');
  return 0;
}

int blt_tab() {
  goal_arg_link();
  if (!arg_is_int()) arg_mismatch("tab");
  for (std::uint32_t i = 0; i < goal_arg; ++i) std::putchar('\t');
  return 0;
}

int blt_tab1() {
  std::putchar('\t');
  return 0;
}

namespace {

// One reader on standard input for the whole run, so that its push-back survives between
// calls.
Reader& stdin_reader() {
  static Reader reader(stdin);
  return reader;
}

// The next character of standard input, through the reader that read uses, so that get and
// read share one position and one line count.
int next_char(Reader& r) {
  if (r.npushed > 0) return r.pushed[--r.npushed];
  const int c = std::fgetc(r.fp);
  if (c == '\n') {
    ++r.line;
    r.column = 0;
  } else if (c != EOF) {
    ++r.column;
  }
  return c;
}

// Gives the variables of a term just read a block of unbound cells of their own on the global
// stack; the term's code numbers them as globals from 0. False when the stack has no room.
bool fresh_block(std::uint32_t globals, std::uint32_t& base) {
  const std::uint32_t words = 2 * globals;
  if (glbal_stk_ptr < GOAL_STK_BTM + 256 + words) return false;
  glbal_stk_ptr -= words;
  if (glbal_stk_ptr < glbal_stk_ptr_max) glbal_stk_ptr_max = glbal_stk_ptr;
  for (std::uint32_t i = 0; i < globals; ++i) mem[glbal_stk_ptr + 2 * i] = kWordUndef;
  base = glbal_stk_ptr;
  return true;
}

}  // namespace

int blt_get() {
  goal_arg_link();
  if (!arg_is_unbound() && !arg_is_psu()) {
    std::fputs("prolog: crash in get(). argument is not var\n", stdout);
    aim_abort();
  }
  std::fflush(stdout);
  const int c = next_char(stdin_reader());
  if (arg_is_unbound()) bind_int(c == EOF ? 127u : static_cast<std::uint32_t>(c) & 0x7Fu);
  return 0;
}

int blt_prg_read() {
  goal_arg_link();
  if (!arg_is_unbound() && !arg_is_psu()) {
    std::fputs("prolog: crash in read(). argument is not var\n", stdout);
    aim_abort();
  }
  const bool keep = arg_is_unbound();
  const std::uint32_t cell = goal_var_adrs;
  std::uint32_t globals = 0;
  const std::uint32_t at = assert_token(stdin_reader(), &globals);
  if (!keep) return 0;
  goal_var_adrs = cell;
  if (at == 0) {
    bind_atom(atom_value("end_of_file", 0));
    return 0;
  }
  const std::uint32_t w = mem[at];
  switch (tag_of(w)) {
    case kTagAtom:
      bind_atom(value_of(w));
      break;
    case kTagInt:
      bind_int(value_of(w));
      break;
    case kTagStruct: {
      std::uint32_t base = glbal_stk_ptr;
      if (globals != 0 && !fresh_block(globals, base)) {
        std::fputs("?? global stack full ??\n", stdout);
        return 1;
      }
      bind_struct(at, base);
      break;
    }
    default:
      bind_atom(atom_value("error", 0));
  }
  return 0;
}

}  // namespace velquor::prolog
