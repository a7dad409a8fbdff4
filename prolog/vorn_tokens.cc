#include "prolog/vorn_tokens.h"

#include <unistd.h>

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
VornListAtoms g_atoms;

// The reader's state belongs to one engine memory. A marker text placed in that memory tells
// whether the memory is still the same one: a released or newly allocated memory has a fresh
// atom area without it, and the macros and the open source are then forgotten. The marker is a
// few bytes of the atom area that no atom record names, so the atom dumps, the cross reference
// and the atom lookups never see it; it is compared in place, which costs less than a lookup on
// every token.
std::string g_marker;            // the marker text, without its NUL
std::uint32_t g_marker_at = 0;  // word index of the marker in the atom area
unsigned g_generation = 0;

std::uint32_t area_begin() { return MEM_SIZE + ATOM_AREA_SIZE; }
std::uint32_t area_end() { return MEM_SIZE + ATOM_AREA_SIZE + VORN_AREA_SIZE; }

bool marker_present() {
  if (mem == nullptr || INIT_MEM_CHK != 1) return false;
  const std::uint32_t words = static_cast<std::uint32_t>(g_marker.size() + 4) / 4;
  if (g_marker_at < MEM_SIZE + kAtomBuckets || g_marker_at + words > atom_append_posit) {
    return false;
  }
  return std::memcmp(mem + g_marker_at, g_marker.c_str(), g_marker.size() + 1) == 0;
}

void check_memory() {
  if (!g_marker.empty() && !marker_present()) vorn_reader_forget();
}

void intern_list_atoms() {
  g_atoms.konst = atom_value("const", 0);
  g_atoms.dot = atom_value(".", 2);
  g_atoms.nil = atom_value("[]", 0);
}

void mark_memory() {
  if (!g_marker.empty() && marker_present()) return;
  // The process id keeps a marker saved in a memory image from matching another process's.
  std::string text =
      "vorn reader " + std::to_string(getpid()) + "." + std::to_string(++g_generation);
  void* at = atom_area_alloc(static_cast<std::uint32_t>(text.size() + 1));
  if (at == nullptr) {  // a full atom area; the next atom made stops the engine anyway
    g_marker.clear();
    return;
  }
  std::memcpy(at, text.c_str(), text.size() + 1);
  g_marker = std::move(text);
  g_marker_at = static_cast<std::uint32_t>(static_cast<std::uint32_t*>(at) - mem);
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
  g_marker.clear();
  g_marker_at = 0;
  g_append = 0;
  g_atoms = {};
}

std::uint32_t vorn_append_position() { return g_append; }

void assert_vorn_token() {
  check_memory();
  if (g_atoms.dot == 0) intern_list_atoms();
  // A position outside the area means none was set in this memory; at the area's end the
  // append below reports the full area.
  if (g_append < area_begin() || g_append > area_end()) g_append = area_begin();
  VornToken token;
  if (vorn_lexer().next(token) == VornStatus::kAbort) aim_abort();
  VornTokenArea area(mem, area_begin(), area_end(), g_atoms,
                     [](std::string_view name) { return atom_value(std::string(name).c_str(), 0); });
  if (area.append(token, g_append) == VornStatus::kAbort) aim_abort();
}

int blt_vorn_see() {
  check_memory();
  goal_arg_link();
  if (!arg_is_atom()) crash("prolog: crash in vorn_see(). argument is miss match\n");
  if (vorn_lexer().is_open()) return 1;
  if (!vorn_lexer().open(atom_name(goal_arg))) return 1;
  mark_memory();
  g_append = area_begin();
  return 0;
}

int blt_vorn_seen() {
  check_memory();
  vorn_lexer().close();
  std::uint32_t append = g_append;
  if (append < area_begin() || append > area_end()) append = area_begin();
  std::printf("vorn area %u%% remained.\n", (area_end() - append) * 100u / VORN_AREA_SIZE);
  std::printf("atom area %u%% remained.\n",
              (MEM_SIZE + ATOM_AREA_SIZE - atom_append_posit) * 100u / (ATOM_AREA_SIZE - 1024));
  return 0;
}

int blt_vorn_get_token() {
  check_memory();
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
  check_memory();
  if (!vorn_lexer().is_open()) return 1;
  std::printf("[FILE=%s, LINE=%d, COLUMN=%d]\n", vorn_lexer().name().c_str(), vorn_lexer().line(),
              vorn_lexer().column());
  return 0;
}

int blt_vorn_window_open() {
  check_memory();
  if (!vorn_lexer().is_open()) return 1;
  open_editor_window(vorn_edit_path(), vorn_lexer().name(), vorn_lexer().line(),
                     vorn_lexer().column());
  return 0;
}

int blt_vorn_get_position() {
  check_memory();
  if (!vorn_lexer().is_open()) return 1;
  return bind_position(vorn_lexer().position(),
                       "prolog: crash in vorn_get_position(). argument is not var\n");
}

int blt_vorn_skip() {
  check_memory();
  if (!vorn_lexer().is_open()) return 1;
  goal_arg_link();
  if (!arg_is_int()) arg_mismatch("vorn_skip");
  if (vorn_lexer().skip(goal_arg) == VornStatus::kAbort) aim_abort();
  return 0;
}

int blt_vorn_get_append_posit() {
  check_memory();
  if (!vorn_lexer().is_open()) return 1;
  return bind_position(g_append, "prolog: crash in vorn_get_append_posit(). argument is not var\n");
}

int blt_vorn_set_append_posit() {
  check_memory();
  if (!vorn_lexer().is_open()) return 1;
  goal_arg_link();
  // A position outside the vorn area would let the end word land anywhere in the memory.
  if (!arg_is_int() || goal_arg < area_begin() || goal_arg >= area_end()) {
    arg_mismatch("vorn_set_append_posit");
  }
  g_append = goal_arg;
  mem_set(g_append, kVornEndWord);
  return 0;
}

int blt_macro_reset() {
  check_memory();
  if (!vorn_lexer().is_open()) return 1;
  vorn_lexer().reset_macros();
  return 0;
}

}  // namespace velquor::prolog
