// The loaded module classes, the execution of design-model records (make, find, remove, set
// attribute) and lookup by path.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/model/facility.h"

namespace velquor::model {

// Loaded classes, newest first for made classes; lookups by name take the first match.
extern RecordNode* VORN_objects;

// The text of a name word: a key text ending at its 0x1F byte, or a NUL-ended text; empty
// for a null or stale handle.
std::string_view name_text(std::uint32_t handle);

FACILITY* find_class(std::string_view name);
// Appends a class at the end of the loaded classes (a loaded file keeps its order).
void append_class(FACILITY* c);
void push_class(FACILITY* c);
// Takes a class off the loaded list; its records stay.
void fac_remove(FACILITY* f);

// Where paths start: the installed top module, the current position and the mark.
struct PathRoots {
  FACILITY* top = nullptr;
  FACILITY* position = nullptr;
  FACILITY* mark = nullptr;
};
// The simulator installs the function that tells the current roots; without one there are
// none.
void set_path_roots(PathRoots (*roots)());
PathRoots path_roots();

// Lookup by path from `scope` (the current position when null); null when not found.
FACILITY* vorn_get(std::string_view path, FACILITY* scope);

// Executes one design-model record of `count` words; returns a handle or 0. Its signature is
// that of the engine's trn_fac_exp hook.
std::uint32_t fac_exp(const std::uint32_t* record, std::uint32_t count);
// Makes one record from a make record (the words after the opcode).
FACILITY* vorn_make(const std::uint32_t* words, std::uint32_t count);

// Instantiation of class `c` into the new record `r` (make item 13).
void vorn_instanciate(FACILITY* c, FACILITY* r);

}  // namespace velquor::model
