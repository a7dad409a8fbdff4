/*
 * Carves one array of 32-bit words out of the runtime arena and divides it, by a table of memory
 * models, into stacks, trail, clause area, atom area and token area. init_mem picks the model,
 * sets the boundary registers, clears the lookup tables and then runs the registered hooks;
 * release_mem undoes this, after which init_mem may run again. A second allocator hands out small
 * blocks from the same arena, so the two compete for its break. Pointers into the arena travel as
 * 32-bit handles, converted at the end.
 */
#include "prolog/memory.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/clause_store.h"
#include "runtime/arena.h"

namespace velquor::prolog {

namespace rt = velquor::runtime;

std::uint32_t* mem = nullptr;
// Word indexes into mem, not byte offsets; set_model_registers copies them from the chosen model.
std::uint32_t GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, DATABASE_POSIT, MEM_SIZE,
    ATOM_AREA_SIZE, VORN_AREA_SIZE;
std::uint32_t db_append_posit, db_append_start_posit, atom_append_posit, max_bltin_pred_id;
// 0 before the first init_mem, 1 while an array is live, 2 after release_mem. Only 1 makes
// init_mem return early.
int INIT_MEM_CHK = 0;
std::uint32_t mem_base_offset = 0;
int prolog_stack_has_been_initialized = 0;

// The first five numbers of a row are rising boundaries, not sizes, so moving one changes the
// areas on both sides of it. The row index is the model number and also picks the label in
// InitMemPolicy, so both lists must keep the same order. The last row has no option name and can't
// be chosen by name.
const MemoryModel kMemoryModels[kModelCount] = {
    {0x300000, 0x700000, 0x740000, 0x741000, 0x800000, 0x40000, 0x40000, "m"},
    {0x300000, 0xE00000, 0xE40000, 0xE41000, 0xF00000, 0x40000, 0xC0000, "l"},
    {0x110000, 0x540000, 0x550000, 0x551000, 0x660000, 0x1A0000, 0x20000, "n"},
    {0x40000, 0x140000, 0x150000, 0x150400, 0x160000, 0x40000, 0x20000, "s"},
    {0x20000, 0x70000, 0x74000, 0x74400, 0x84400, 0x30000, 0x18000, "ss"},
    {0xB000, 0x42000, 0x46000, 0x46400, 0x56000, 0x16000, 0x10000, "sss"},
    {0x300000, 0x1E00000, 0x1E40000, 0x1E41000, 0x1F00000, 0x400000, 0x200000, "ll"},
    {0x1000000, 0x2D40000, 0x2E40000, 0x2E41000, 0x2F00000, 0x800000, 0x400000, "lll"},
    {0x50000, 0x1A0000, 0x1D0000, 0x1D1000, 0x1F0000, 0x40000, 0x20000, nullptr},
};

const InitMemPolicy kDefaultInitMemPolicy = {
    {"(vornread) Memory M Size", "(vornread) Memory L Size", "(vornread) Memory N Size",
     "(vornread) Memory S Size", "(vornread) Memory SS Size", "(vornread) Memory SSS Size",
     "Memory LL size", "Memory LLL size", "Memory M size"},
    false,
    "(vornread)No memory model in init_mem\n",
    false,
    "% Insufficient memory \n",
};

// Unlike the default policy, this one reports on standard output and ends the process on an
// unknown model number, where the default lets init_mem return 1.
const InitMemPolicy kSynthesizerInitMemPolicy = {
    {"Memory M size", "Memory L size", "Memory N Size", "Memory S Size", "Memory SS size",
     "Memeory SSS size", "Memory LL size", "Memory LLL size", "Memory M size"},
    true,
    "% No memory model in init_mem\n",
    true,
    "% Insufficient memory \n",
};

namespace {

InitMemPolicy g_policy = kDefaultInitMemPolicy;
int g_model = -1;
std::size_t g_mem_bytes = 0;

// Released word arrays, kept for the next allocation of the same size: the arena never gives
// memory back below its break.
std::multimap<std::size_t, void*> g_spare_arrays;

// Rounds the size up to 16 (20 becomes 32), then moves the break to a multiple of 16 so that the
// block starts aligned. A break ending in 8 needs a pad of 8; the outer % 16 turns the 16 of an
// already aligned break into 0.
void* arena_take(std::size_t bytes) {
  bytes = (bytes + 15) & ~std::size_t{15};
  char* brk = static_cast<char*>(rt::arena_break());
  std::size_t pad = (16 - reinterpret_cast<std::uintptr_t>(brk) % 16) % 16;
  if (pad != 0 && rt::arena_sbrk(static_cast<std::ptrdiff_t>(pad)) == nullptr) return nullptr;
  return rt::arena_sbrk(static_cast<std::ptrdiff_t>(bytes));
}

// Small blocks come from per-class free lists (16-byte classes up to 512 bytes); larger ones
// from a list by exact size. A header granule in front of each block records its size.
constexpr std::size_t kSmallClasses = 32;
std::vector<void*> g_small_free[kSmallClasses];
std::multimap<std::size_t, void*> g_large_free;

}  // namespace

void set_init_mem_policy(const InitMemPolicy& policy) { g_policy = policy; }
int current_memory_model() { return INIT_MEM_CHK == 1 ? g_model : -1; }

int memory_model_by_name(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < kModelCount; ++i)
    if (kMemoryModels[i].option != nullptr && std::strcmp(kMemoryModels[i].option, name) == 0)
      return i;
  return -1;
}

// Sizes come from subtracting neighbouring boundaries: the global stack of "n" is 0x540000 -
// 0x110000 = 0x430000 words. The directory and the atom buckets sit at the front of their areas
// and are taken off, since they hold no clauses or atoms.
std::uint32_t area_words(const MemoryModel& m, MemoryArea area) {
  switch (area) {
    case MemoryArea::kLocalStack: return m.goal_stk_btm;
    case MemoryArea::kGlobalStack: return m.glbal_stk_btm - m.goal_stk_btm;
    case MemoryArea::kTrail: return m.trail_stk_btm - m.glbal_stk_btm;
    case MemoryArea::kClauses: return m.mem_size - m.trail_stk_btm - kDirectoryWords;
    case MemoryArea::kAtoms: return m.atom_area_size - kAtomBuckets;
    case MemoryArea::kVornTokens: return m.vorn_area_size;
  }
  return 0;
}

void report_area_full(MemoryArea area, std::FILE* out) {
  static const char* const kNames[] = {"local stack", "global stack", "trail", "clause area",
                                       "atom area", "vorn area"};
  const int model = current_memory_model();
  if (model < 0) return;
  const MemoryModel& now = kMemoryModels[model];
  const std::uint32_t have = area_words(now, area);
  // The smallest model (by its whole size) with more room in this area, and, where there is
  // one, no less room in the other areas a run fills as it goes (the clause area holds the
  // program, which is loaded whole before the run).
  auto at_least_as_large = [&](const MemoryModel& m) {
    for (int a = 0; a <= static_cast<int>(MemoryArea::kVornTokens); ++a) {
      const auto other = static_cast<MemoryArea>(a);
      if (other != MemoryArea::kClauses && area_words(m, other) < area_words(now, other))
        return false;
    }
    return true;
  };
  const MemoryModel* better = nullptr;
  // The first pass demands that no other run-time area shrinks; the second, reached only if that
  // finds nothing, drops the demand. For a full local stack in "n", the first pass rejects "m",
  // whose global stack has 0x400000 words against 0x430000, and settles on "ll".
  for (const bool strict : {true, false}) {
    for (const MemoryModel& m : kMemoryModels) {
      if (m.option == nullptr || area_words(m, area) <= have) continue;
      if (strict && !at_least_as_large(m)) continue;
      if (better == nullptr || model_total_words(m) < model_total_words(*better)) better = &m;
    }
    if (better != nullptr) break;
  }
  const char* name = now.option != nullptr ? now.option : "m";
  const char* what = kNames[static_cast<int>(area)];
  if (better != nullptr) {
    std::fprintf(out,
                 "The %s of memory model %s (%u words) is full: choose memory model %s, whose "
                 "%s has %u words.\n",
                 what, name, have, better->option, what, area_words(*better, area));
  } else {
    std::fprintf(out, "The %s of memory model %s (%u words) is full: no memory model has more.\n",
                 what, name, have);
  }
  std::fflush(out);
}

// Doesn't check the index or touch the array. init_mem calls it only once it has a block, so a
// failed allocation leaves the old registers in place.
void set_model_registers(int model) {
  const MemoryModel& m = kMemoryModels[model];
  GOAL_STK_BTM = m.goal_stk_btm;
  GLBAL_STK_BTM = m.glbal_stk_btm;
  TRAIL_STK_BTM = m.trail_stk_btm;
  DATABASE_POSIT = m.database_posit;
  MEM_SIZE = m.mem_size;
  VORN_AREA_SIZE = m.vorn_area_size;
  ATOM_AREA_SIZE = m.atom_area_size;
  g_model = model;
}

// With an array already live this returns 0 whatever model is asked for; changing models takes a
// release_mem first. Failure returns 1, except that mode 2 exits when memory runs out.
int init_mem(int model, int mode) {
  if (INIT_MEM_CHK == 1) return 0;
  if (model < 0 || model >= kModelCount) {
    std::fputs(g_policy.unknown_model, stderr);
    std::fflush(stderr);
    if (g_policy.exit_on_unknown_model) std::exit(1);
    return 1;
  }
  const MemoryModel& m = kMemoryModels[model];
  const std::size_t bytes = std::size_t{model_total_words(m)} * 4;
  void* block = nullptr;
  // Only a spare of exactly this byte size is reused, and it still holds the words of its earlier
  // run.
  auto spare = g_spare_arrays.find(bytes);
  if (spare != g_spare_arrays.end()) {
    block = spare->second;
    g_spare_arrays.erase(spare);
  } else {
    block = arena_take(bytes);
  }
  if (block == nullptr) {
    if (mode == 2) {
      std::fputs(g_policy.insufficient, stderr);
      std::exit(1);
    }
    return 1;
  }
  set_model_registers(model);
  mem = static_cast<std::uint32_t*>(block);
  mem_base_offset = static_cast<std::uint32_t>(static_cast<char*>(block) -
                                               static_cast<char*>(rt::arena_base()));
  g_mem_bytes = bytes;
  // The array's "address" is its place in the arena: that is what handles and images see.
  FILE* out = g_policy.report_on_stdout ? stdout : stderr;
  std::fprintf(out, "%s\nMem alloc start address %#" PRIx32 " end %#" PRIx32 "\n",
               g_policy.labels[model], mem_arena_offset(),
               static_cast<std::uint32_t>(mem_arena_offset() + bytes - 1));
  std::fflush(out);
  db_append_posit = db_append_start_posit = TRAIL_STK_BTM + kDirectoryWords;
  atom_append_posit = MEM_SIZE + kAtomBuckets;
  max_bltin_pred_id = 0;
  // Only the directory and the atom buckets are zeroed; the rest of a reused array keeps old
  // words, which the append positions set above treat as free.
  std::memset(mem + TRAIL_STK_BTM, 0, kDirectoryWords * 4);
  std::memset(mem + MEM_SIZE, 0, kAtomBuckets * 4);
  atoms_reset();
  clause_store_reset();
  // Set before memory_changed, so that hooks calling current_memory_model get the new model and
  // not -1.
  INIT_MEM_CHK = 1;
  prolog_stack_has_been_initialized = 0;
  memory_changed();
  return 0;
}

void release_mem() {
  if (INIT_MEM_CHK != 1) return;
  char* end = reinterpret_cast<char*>(mem) + g_mem_bytes;
  // The break can be lowered only when the array is the last thing in the arena. A block that
  // prg_mem_alloc has carved out since then lies above it, and the array goes to the spares
  // instead.
  if (end == rt::arena_break())
    rt::arena_sbrk(-static_cast<std::ptrdiff_t>(g_mem_bytes));
  else
    g_spare_arrays.emplace(g_mem_bytes, mem);
  mem = nullptr;
  atoms_reset();
  clause_store_reset();
  INIT_MEM_CHK = 2;
  memory_changed();
}

namespace {
std::vector<void (*)()>& memory_change_hooks() {
  // Built on first use, so hooks can be registered during static initialization of other files.
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

void on_memory_change(void (*hook)()) { memory_change_hooks().push_back(hook); }

void memory_changed() {
  // Hooks run in order of registration, after both init_mem and release_mem; mem is null in the
  // second case. A hook must not register another, as growing the vector would invalidate this
  // loop.
  for (void (*hook)() : memory_change_hooks()) hook();
}

void* prg_mem_alloc(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  const std::size_t rounded = (bytes + 15) & ~std::size_t{15};
  void* raw = nullptr;
  // 100 bytes round to 112 and give class 6; 512 gives 31, the last small class; 600 rounds to
  // 608, gives 37 and goes to the list of large blocks.
  const std::size_t cls = rounded / 16 - 1;
  if (cls < kSmallClasses && !g_small_free[cls].empty()) {
    raw = g_small_free[cls].back();
    g_small_free[cls].pop_back();
  } else if (cls >= kSmallClasses) {
    auto it = g_large_free.find(rounded);
    if (it != g_large_free.end()) {
      raw = it->second;
      g_large_free.erase(it);
    }
  }
  if (raw == nullptr) {
    // The header takes a full 16 bytes, though the size needs fewer, to keep the returned pointer
    // aligned. It is written once: a reused block has the same rounded size.
    raw = arena_take(rounded + 16);
    if (raw == nullptr) return nullptr;
    *static_cast<std::size_t*>(raw) = rounded;
  }
  return static_cast<char*>(raw) + 16;
}

// Takes only pointers from prg_mem_alloc, as the size is read from the 16 bytes in front. The
// block joins a free list and never lowers the break.
void prg_mem_free(void* block) {
  if (block == nullptr) return;
  char* raw = static_cast<char*>(block) - 16;
  const std::size_t rounded = *reinterpret_cast<std::size_t*>(raw);
  const std::size_t cls = rounded / 16 - 1;
  if (cls < kSmallClasses)
    g_small_free[cls].push_back(raw);
  else
    g_large_free.emplace(rounded, raw);
}

// tag_bits appears only in the message; the returned handle doesn't include it. A misaligned
// pointer is reported and rounded down, so its handle leads back to the lower address.
std::uint32_t PTR_TO_PRGWORD(const void* p, std::uint32_t tag_bits) {
  auto addr = reinterpret_cast<std::uintptr_t>(p);
  if (addr % 16 != 0) {
    std::fprintf(stderr, "PTR_TO_PRGWORD(%p, %" PRIu32 "): given pointer is not aligned!\n", p,
                 tag_bits);
    addr &= ~std::uintptr_t{15};
  }
  return rt::arena_handle(reinterpret_cast<const void*>(addr));
}

// Masks off the tag bits first, so a tagged word can be passed as it is.
void* PRGWORD_TO_PTR(std::uint32_t handle) { return rt::arena_pointer(handle & kValueMask); }

}  // namespace velquor::prolog
