// Atoms: every name the engine knows (as an atom or as a functor) is one record in the atom
// area, found through 1024 buckets of binary search trees keyed by "name\x1Farity".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velquor::prolog {

// Record layout in the atom area (16-byte aligned). Links and the name are handles.
struct AtomRecord {
  std::uint32_t name;   // handle of the key string
  std::uint32_t value;  // builtin slot (untagged 1..115), or the global value, or 0
  std::uint32_t base;   // global base of a structure value
  std::uint32_t left;   // record with a smaller key, or 0
  std::uint32_t right;  // record with a greater key, or 0
};

inline constexpr char kArityMark = 0x1F;

// Handle of the record of name/arity, created when absent. The caller adds the ATOM or STRUCT
// tag. A full atom area stops the engine.
std::uint32_t atom_value(const char* name, std::uint32_t arity);
std::uint32_t atom_value(std::string_view name, std::uint32_t arity);
// Handle of an existing record, or 0.
std::uint32_t atom_find(const char* name, std::uint32_t arity);

AtomRecord* atom_record(std::uint32_t handle);
// The stored key ("name\x1Farity").
const char* atom_key(std::uint32_t handle);
std::string atom_name(std::uint32_t handle);
std::uint32_t atom_arity(std::uint32_t handle);
// The readable form of a functor, "name/arity", used wherever a message or listing names one.
std::string functor_text(std::uint32_t handle);
// The place of the mark that ends the name in a key, or null.
const char* arity_mark(const char* key);

void fetch_name_string(const char* key, char* buffer);
std::uint32_t fetch_name_args(const char* key);
// Bucket of a key: the sum of its bytes as signed characters, bits 9-0.
std::uint32_t atom_bucket(const char* key);

// Blocks carved from the atom area; nullptr when it is full.
void* atom_area_alloc(std::uint32_t bytes);

// Builtin slot declared for this functor, or 0.
std::uint32_t atom_builtin_slot(std::uint32_t handle);
void atom_set_builtin_slot(std::uint32_t handle, std::uint32_t slot);

// Global values (an INT or ATOM word, or a structure link with its base). A builtin's atom keeps
// its global value beside the record, so that setting one never changes which builtin runs.
// Returns false when the atom has no value.
bool atom_global_get(std::uint32_t handle, std::uint32_t* value, std::uint32_t* base);
void atom_global_set(std::uint32_t handle, std::uint32_t value, std::uint32_t base);

// Forgets the lookup index and the values kept beside builtin atoms, for an atom area that was
// just emptied (engine memory allocated or released, its buckets cleared).
void atoms_reset();
// The same for an atom area whose trees were replaced as a whole (an image loaded, or a refused
// one cleared): the index is rebuilt from the trees in the word array at the next lookup, even
// when the new area happens to end where the old one did.
void atoms_reindex();

}  // namespace velquor::prolog
