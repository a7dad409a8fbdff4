#include "prolog/vorn_tokens.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/editor_window.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/vorn_lexer.h"

namespace velquor::prolog {

namespace {

std::uint32_t g_append = 0;
// Set for good once a cell may have been written off the boundaries of the list's cells.
bool g_list_irregular = false;
VornListAtoms g_atoms;

std::uint32_t area_begin() { return MEM_SIZE + ATOM_AREA_SIZE; }
std::uint32_t area_end() { return MEM_SIZE + ATOM_AREA_SIZE + VORN_AREA_SIZE; }

void intern_list_atoms() {
  g_atoms.konst = atom_value("const", 0);
  g_atoms.dot = atom_value(".", 2);
  g_atoms.nil = atom_value("[]", 0);
}

[[noreturn]] void crash(const char* message) {
  std::fputs(message, stdout);
  aim_abort();
}

// Binds the argument at goal_posit to an integer; "_" succeeds without binding.
int bind_position(std::uint32_t value, const char* crash_message) {
  goal_arg_link();
  if (arg_is_psu()) return 0;
  if (!arg_is_unbound()) crash(crash_message);
  bind_int(value);
  return 0;
}

}  // namespace

VornLexer& vorn_lexer() {
  static VornLexer lexer(stdout);
  return lexer;
}

void vorn_reader_forget() {
  vorn_lexer().forget_memory();
  g_append = 0;
  g_atoms = {};
}

// The macros, the open source and the cached atoms belong to one engine memory.
[[maybe_unused]] const bool g_forget_with_memory = (on_memory_change(vorn_reader_forget), true);

std::uint32_t vorn_append_position() { return g_append; }

bool vorn_list_is_ground(std::uint32_t pos) {
  return !g_list_irregular && pos >= area_begin() && pos < area_end();
}

void assert_vorn_token() {
  if (g_atoms.dot == 0) intern_list_atoms();
  // A position outside the area means none was set in this memory; at the area's end the
  // append below reports the full area.
  if (g_append < area_begin() || g_append > area_end()) g_append = area_begin();
  if ((g_append - area_begin()) % 3 != 0) g_list_irregular = true;
  VornToken token;
  if (vorn_lexer().next(token) == VornStatus::kAbort) aim_abort();
  VornTokenArea area(mem, area_begin(), area_end(), g_atoms,
                     [](std::string_view name) { return atom_value(name, 0); });
  if (area.append(token, g_append) == VornStatus::kAbort) {
    report_area_full(MemoryArea::kVornTokens);
    aim_abort();
  }
}

int blt_vorn_see() {
  goal_arg_link();
  if (!arg_is_atom()) crash("prolog: crash in vorn_see(). argument is miss match\n");
  if (vorn_lexer().is_open()) return 1;
  if (!vorn_lexer().open(atom_name(goal_arg))) return 1;
  g_append = area_begin();
  return 0;
}

int blt_vorn_seen() {
  vorn_lexer().close();
  std::uint32_t append = g_append;
  if (append < area_begin() || append > area_end()) append = area_begin();
  std::printf("vorn area %u%% remained.\n", (area_end() - append) * 100u / VORN_AREA_SIZE);
  std::printf("atom area %u%% remained.\n",
              (MEM_SIZE + ATOM_AREA_SIZE - atom_append_posit) * 100u / (ATOM_AREA_SIZE - 1024));
  return 0;
}

int blt_vorn_get_token() {
  if (!vorn_lexer().is_open()) return 1;
  goal_arg_link();
  intern_list_atoms();
  if (!arg_is_unbound()) crash("?get_token: crash in vorn_get_token. X is not a variable.\n");
  if (g_append < area_begin() || g_append > area_end()) g_append = area_begin();
  // The token list carries no variables, so its base is never read.
  bind_struct(g_append, goal_glbal_base);
  assert_vorn_token();
  return 0;
}

int blt_vorn_point() {
  if (!vorn_lexer().is_open()) return 1;
  std::printf("[FILE=%s, LINE=%d, COLUMN=%d]\n", vorn_lexer().name().c_str(), vorn_lexer().line(),
              vorn_lexer().column());
  return 0;
}

int blt_vorn_window_open() {
  if (!vorn_lexer().is_open()) return 1;
  open_editor_window(vorn_edit_path(), vorn_lexer().name(), vorn_lexer().line(),
                     vorn_lexer().column());
  return 0;
}

int blt_vorn_get_position() {
  if (!vorn_lexer().is_open()) return 1;
  return bind_position(vorn_lexer().position(),
                       "prolog: crash in vorn_get_position(). argument is not var\n");
}

int blt_vorn_skip() {
  if (!vorn_lexer().is_open()) return 1;
  goal_arg_link();
  if (!arg_is_int()) arg_mismatch("vorn_skip");
  if (vorn_lexer().skip(goal_arg) == VornStatus::kAbort) aim_abort();
  return 0;
}

int blt_vorn_get_append_posit() {
  if (!vorn_lexer().is_open()) return 1;
  return bind_position(g_append, "prolog: crash in vorn_get_append_posit(). argument is not var\n");
}

int blt_vorn_set_append_posit() {
  if (!vorn_lexer().is_open()) return 1;
  goal_arg_link();
  // A position outside the vorn area would let the end word land anywhere in the memory.
  if (!arg_is_int() || goal_arg < area_begin() || goal_arg >= area_end()) {
    arg_mismatch("vorn_set_append_posit");
  }
  g_append = goal_arg;
  g_list_irregular = true;
  mem_set(g_append, kVornEndWord);
  return 0;
}

int blt_macro_reset() {
  if (!vorn_lexer().is_open()) return 1;
  vorn_lexer().reset_macros();
  return 0;
}

}  // namespace velquor::prolog
