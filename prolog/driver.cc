/*
 * Runs translations on the engine memory, loading the programs on the first successful call and
 * reusing them afterwards. trans resets the success flag, lets trans_real load if needed, pass the
 * inputs as global values of atoms and start the Prolog side, and then cleans up. The outcome
 * travels back through aim_success, and prolog_stack_has_been_initialized decides whether loading
 * is still due.
 */
#include "prolog/driver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "prolog/atoms.h"
#include "prolog/builtins.h"
#include "prolog/clause_store.h"
#include "prolog/image.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/toplevel.h"
#include "runtime/install_tree.h"

namespace velquor::prolog {

namespace {

void claim_to_stderr(const char* text) { std::fputs(text, stderr); }

ClaimFn g_claim = claim_to_stderr;
// The image path of the memory in use, kept for every later call on it.
std::string g_image_path;

// The format must take exactly one string. Longer messages are cut to the buffer, which lives only
// for the call, so a claim function has to copy text it wants to keep.
void claim(const char* format, const std::string& path) {
  char text[1400];
  std::snprintf(text, sizeof text, format, path.c_str());
  g_claim(text);
}

// The value is stored as an atom whatever its text, so "12" does not become an integer.
void set_atom_value(const char* atom, const char* value) {
  atom_global_set(atom_value(atom, 0), make_word(kTagAtom, atom_value(value, 0)), 0);
}

// A path under the install root; empty when it would not fit the 256-byte buffer of the
// engine's file names.
std::string install_path(runtime::velquor_dir_fn dir, const char* relative) {
  std::string path;
  runtime::install_path(path, dir, relative, 256);
  return path;
}

// Consults an install-tree or working-directory source; false (after the message) when it
// cannot be opened.
bool consult_file(int mode, const std::string& path, std::uint32_t* declared = nullptr) {
  // The handle also closes the file when consult leaves by an exception; a null one is never
  // passed to fclose.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(
      path.empty() ? nullptr : std::fopen(path.c_str(), "r"), std::fclose);
  if (fp == nullptr) {
    claim("Error: (vornread) cannot open '%s'.\n", path);
    return false;
  }
  const std::uint32_t n =
      consult(mode, fp.get(), GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
  if (declared != nullptr) *declared = n;
  return true;
}

// The initialized flag is set only at the very end, so after a failure or a stop the next call
// loads from the beginning.
int load_program(int model, const char* top) {
  prompt = "TRNS> ";
  head_name_reset();
  blt_notrace();
  blt_notracet();
  const char* image_name = ___image_file_path ? ___image_file_path(model) : "";
  g_image_path = install_path(runtime::velquor_libdir, image_name);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> image(
      (g_image_path.empty() || *image_name == 0) ? nullptr : std::fopen(g_image_path.c_str(), "rb"),
      std::fclose);
  // Only an image that cannot be opened leads to building from source; one that opens but does not
  // load ends the run.
  if (image != nullptr) {
    const int loaded = image_load(image.get());
    image.reset();
    if (loaded != 0) {
      claim("'%s' is no good.\n", g_image_path);
      return -1;
    }
    clause_index_invalidate();
  } else {
    claim("Make '%s'.\n", g_image_path);
    // Zero marks an empty atom bucket and an empty directory entry. New atoms and clauses are then
    // appended directly behind their tables.
    std::memset(mem + MEM_SIZE, 0, kAtomBuckets * 4);
    std::memset(mem + TRAIL_STK_BTM, 0, kDirectoryWords * 4);
    db_append_posit = TRAIL_STK_BTM + kDirectoryWords;
    atom_append_posit = MEM_SIZE + kAtomBuckets;
    atoms_reset();
    clause_store_reset();
    std::uint32_t declared = 0;
    if (!consult_file(1, install_path(runtime::velquor_datadir, "com/prg_blt.pl"), &declared))
      return -1;
    max_bltin_pred_id = declared;
    set_atom_value("image_file_name", g_image_path.c_str());
    if (!consult_file(0, install_path(runtime::velquor_datadir, "com/vorn_trns.pl"))) return -1;
  }
  // Runs after either way of loading, but not on later calls, which skip load_program and thus
  // ignore top.
  if (top != nullptr && !consult_file(0, std::string(top) + ".tif")) return -1;
  prolog_stack_has_been_initialized = 1;
  return 0;
}

int trans_real(const char* mode, const char* source, const char* arg, int model, const char* top) {
  if (prolog_stack_has_been_initialized == 0 && load_program(model, top) != 0) return -1;
  const bool continue_break = std::strcmp(source, ".") == 0;
  // The source "." continues an interrupted translation, so it needs a break to be set; file_name
  // then keeps its earlier value.
  if (continue_break && !TRANS_break_set) return -1;
  if (!continue_break) set_atom_value("file_name", source);
  set_atom_value("mode_flg", mode);
  set_atom_value("trns_mode", arg);
  set_atom_value(std::strcmp(mode, "chk") == 0 ? "chk_mod_name" : "out_file_name", arg);
  // Continuing resumes through aim1 without consulting again, except in mode "sim", which goes on
  // to the consult below.
  if (std::strcmp(mode, "sim") != 0 && TRANS_break_set && continue_break) {
    aim1(1);
    return aim_success == 1 ? 0 : -1;
  }
  // load_program sets this only when building from source, so it is set here for the image case
  // too.
  set_atom_value("image_file_name", g_image_path.c_str());
  if (!consult_file(0, install_path(runtime::velquor_datadir, "com/vorntrns.pl"))) return -1;
  return aim_success == 1 ? 0 : -1;
}

}  // namespace

void set_trans_claim(ClaimFn claim) { g_claim = claim ? claim : claim_to_stderr; }

int trans(const char* mode, const char* source, const char* arg, int model, const char* top) {
  // Cleared first so that success left by an earlier run cannot count for this one.
  aim_success = 0;
  int result = -1;
  try {
    result = trans_real(mode, source, arg, model, top);
  } catch (const FatalStop&) {
    // The stop's message is out; the run failed like any other.
  }
  // Reached after a FatalStop as well, with result still -1; any other exception skips it.
  run_clean_up(result == 0);
  return result;
}

}  // namespace velquor::prolog
