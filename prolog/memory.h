// Engine memory: one array of 32-bit words holding stacks, trail, predicate directory, clause
// database, atom table and the vorn token area. Every reference inside it is a word index.
//
// Layout by word index (each area grows as noted):
//   [0, GOAL_STK_BTM)                  goal (local) stack, grows down from GOAL_STK_BTM
//   [GOAL_STK_BTM, GLBAL_STK_BTM)      global stack, grows down
//   [GLBAL_STK_BTM, TRAIL_STK_BTM)     trail, first entry at TRAIL_STK_BTM - 1, grows down
//   [TRAIL_STK_BTM, +4096)             predicate directory
//   [TRAIL_STK_BTM + 4096, MEM_SIZE)   clause database, filled upward from db_append_posit
//   [MEM_SIZE, +1024)                  atom hash table
//   [MEM_SIZE + 1024, MEM_SIZE + ATOM_AREA_SIZE)  atom records and names
//   [MEM_SIZE + ATOM_AREA_SIZE, +VORN_AREA_SIZE)  vorn token area
//
// The array lives in the low arena, so an atom record's handle (its arena byte offset >> 4) is
// the same kind of handle as every other record named by a 28-bit value.
#pragma once

#include <cstdint>
#include <cstdio>

namespace velquor::prolog {

using PRGWORD = std::uint32_t;

// Term word: bit 31 "another word of this run follows" (code) or collector mark (cells),
// bits 30-28 tag, bits 27-0 value.
inline constexpr std::uint32_t kMore = 0x80000000u;
inline constexpr std::uint32_t kValueMask = 0x0FFFFFFFu;
inline constexpr std::uint32_t kTagMask = 0x70000000u;

// Tags of code words.
inline constexpr std::uint32_t kTagPsu = 0;      // anonymous variable "_"
inline constexpr std::uint32_t kTagLVal = 1;     // local variable, number in bits 15-0
inline constexpr std::uint32_t kTagGVal = 3;     // global variable, number in bits 15-0
inline constexpr std::uint32_t kTagInt = 4;      // 28-bit unsigned integer
inline constexpr std::uint32_t kTagAtom = 5;     // atom handle
inline constexpr std::uint32_t kTagStruct = 6;   // functor handle; next word: end word; then args
inline constexpr std::uint32_t kTagTokenEnd = 7; // unread tail of the vorn token list
// Tags of the first word of a variable cell (two words; word 1 is the base of a STRLINK).
inline constexpr std::uint32_t kTagStrLink = 1;
inline constexpr std::uint32_t kTagUndef = 2;
inline constexpr std::uint32_t kTagVrLink = 3;
// Cells bound to constants carry kTagInt or kTagAtom.

inline constexpr std::uint32_t kWordUndef = 0x20000000u;

inline constexpr std::uint32_t tag_of(std::uint32_t w) { return (w >> 28) & 7u; }
inline constexpr std::uint32_t value_of(std::uint32_t w) { return w & kValueMask; }
inline constexpr std::uint32_t make_word(std::uint32_t tag, std::uint32_t value) {
  return (tag << 28) | (value & kValueMask);
}
inline constexpr std::uint32_t var_number(std::uint32_t w) { return w & 0xFFFFu; }
// The position after the code element at `pos`, whose word is `w`: a structure written in the
// code is stepped over by its end word.
inline std::uint32_t element_after(const std::uint32_t* m, std::uint32_t pos, std::uint32_t w) {
  return (tag_of(w) == kTagStruct ? m[pos + 1] : pos) + 1;
}

// Size of the predicate directory and of the atom hash table, in words.
inline constexpr std::uint32_t kDirectoryWords = 4096;
inline constexpr std::uint32_t kAtomBuckets = 1024;

extern std::uint32_t* mem;

// Area registers, set by init_mem from the memory model.
extern std::uint32_t GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, DATABASE_POSIT, MEM_SIZE,
    ATOM_AREA_SIZE, VORN_AREA_SIZE;
// Position registers.
extern std::uint32_t db_append_posit, db_append_start_posit, atom_append_posit,
    max_bltin_pred_id;
// 0 never allocated, 1 allocated, 2 released.
extern int INIT_MEM_CHK;
extern int prolog_stack_has_been_initialized;

inline std::uint32_t prg_mem_read(std::uint32_t i) { return mem[i]; }
inline void mem_set(std::uint32_t i, std::uint32_t w) { mem[i] = w; }
inline void* mem_adrs(std::uint32_t i) { return mem + i; }

struct MemoryModel {
  std::uint32_t goal_stk_btm, glbal_stk_btm, trail_stk_btm, database_posit, mem_size,
      vorn_area_size, atom_area_size;
  const char* option;  // the vornread option name, or nullptr
};
// The models by number, named after their vornread options; model 8 has no option and shares
// the image of model m. The numbers index kMemoryModels and name the images.
enum MemoryModelNumber : int {
  kModelM = 0,
  kModelL = 1,
  kModelN = 2,  // vornread's default
  kModelS = 3,
  kModelSS = 4,
  kModelSSS = 5,
  kModelLL = 6,
  kModelLLL = 7,
  kModel8 = 8,
};
inline constexpr int kModelCount = 9;
extern const MemoryModel kMemoryModels[kModelCount];
inline std::uint32_t model_total_words(const MemoryModel& m) {
  return m.mem_size + m.atom_area_size + m.vorn_area_size;
}
// Model number of an option name (m, l, n, s, ss, sss, ll, lll), or -1.
int memory_model_by_name(const char* name);

// What differs between the programs that embed the engine: the allocation report and what an
// unknown model or a failed allocation does.
struct InitMemPolicy {
  const char* labels[kModelCount];
  bool report_on_stdout;        // else standard error
  const char* unknown_model;    // message for a model above 8 (written as is)
  bool exit_on_unknown_model;   // else init_mem returns 1
  const char* insufficient;     // message of a failed allocation in mode 2
};
// The vornread form (the default) and the synthesizers' form.
extern const InitMemPolicy kDefaultInitMemPolicy;
extern const InitMemPolicy kSynthesizerInitMemPolicy;
void set_init_mem_policy(const InitMemPolicy& policy);

// Sets up the engine memory for a model; 0 when the memory is (or already was) allocated.
int init_mem(int model, int mode);
// Frees the array (INIT_MEM_CHK becomes 2); the next init_mem allocates afresh.
void release_mem();
// State kept outside the engine memory that refers into it (atom values, positions in its
// areas) must go when the memory does: a hook registered here runs whenever the memory is
// allocated, released, or refilled from an image.
void on_memory_change(void (*hook)());
void memory_changed();
// Model currently laid out, or -1.
int current_memory_model();

// The areas a run can fill.
enum class MemoryArea { kLocalStack, kGlobalStack, kTrail, kClauses, kAtoms, kVornTokens };
// Words of an area in a model.
std::uint32_t area_words(const MemoryModel& m, MemoryArea area);
// After the message of a full area: one line naming the area, the model in use and the
// smallest model whose area of that kind is larger (or that none is), on `out`.
void report_area_full(MemoryArea area, std::FILE* out = stdout);

// Sets the area registers of a model without allocating (the caller guarantees that the array
// was allocated for that model).
void set_model_registers(int model);

// Hooks for 16-byte aligned blocks outside the word array; they live in the low arena so that
// their handles fit 28 bits. Freed blocks are kept for reuse by blocks of the same size class.
void* prg_mem_alloc(std::size_t bytes);
void prg_mem_free(void* block);

// Handles: byte offset from the arena base >> 4. An unaligned address prints the warning and
// loses its low bits.
std::uint32_t PTR_TO_PRGWORD(const void* p, std::uint32_t tag_bits = 0);
void* PRGWORD_TO_PTR(std::uint32_t handle);
// Word index of a record in the word array named by a handle, and the reverse.
// Arena byte offset of word 0 (what the engine treats as the array's address).
extern std::uint32_t mem_base_offset;
inline std::uint32_t mem_arena_offset() { return mem_base_offset; }
inline std::uint32_t handle_to_index(std::uint32_t handle) {
  return ((handle & kValueMask) * 16u - mem_base_offset) / 4u;
}
inline std::uint32_t index_to_handle(std::uint32_t index) {
  return (mem_base_offset + index * 4u) >> 4;
}

}  // namespace velquor::prolog
