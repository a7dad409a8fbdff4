/*
 * Hands out memory in 8-byte units from the runtime arena, and separately checks processor time
 * against a limit. A request is met from the list of its exact size, then by splitting a bigger
 * block, and only then by growing the arena. Blocks in use carry no header, so the caller must
 * give mem_free2 the size it asked for. The state is global and has no locking.
 */
#include "synth/twolevel/pool.h"

#include <csignal>
#include <cstring>
#include <ctime>

#include "runtime/arena.h"

namespace velquor::twolevel {
namespace {

constexpr int kClasses = 32;
constexpr std::size_t kUnit = 8;

// Free blocks hold the next free block of their list (an arena offset, 0 for none) in their
// first word and their size in bytes in their second.
struct Pool {
  bool initialized = false;
  char* base = nullptr;
  char* top = nullptr;
  std::size_t used = 0;
  // lists[k] holds free blocks of exactly (k + 1) * 8 bytes, so 8 to 256; larger ones share one
  // list.
  std::uint32_t lists[kClasses] = {};
  std::uint32_t large = 0;
  PoolHandler memory_handler = nullptr;
  PoolHandler timer_handler = nullptr;
};
Pool g_pool;

char* arena_base_ptr() { return static_cast<char*>(runtime::arena_base()); }
std::uint32_t offset_of(void* p) {
  return static_cast<std::uint32_t>(static_cast<char*>(p) - arena_base_ptr());
}
char* block_at(std::uint32_t off) { return off ? arena_base_ptr() + off : nullptr; }
std::uint32_t next_of(char* b) {
  std::uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}
void set_next(char* b, std::uint32_t v) { std::memcpy(b, &v, 4); }
std::uint32_t size_of(char* b) {
  std::uint32_t v;
  std::memcpy(&v, b + 4, 4);
  return v;
}
void set_size(char* b, std::uint32_t v) { std::memcpy(b + 4, &v, 4); }

void init() {
  if (!g_pool.initialized) mem_init2();
}

}  // namespace

void* mem_init2() {
  if (!g_pool.initialized) {
    g_pool = Pool{};
    g_pool.initialized = true;
    g_pool.base = static_cast<char*>(runtime::arena_break());
    g_pool.top = g_pool.base;
  }
  return g_pool.base;
}

// Starts over from the arena's present break: the free lists, the use count and both handlers are
// dropped.
void mem_reset2() {
  g_pool.initialized = false;
  mem_init2();
}

void* mem_alloc2(std::size_t size) {
  init();
  std::size_t n = (size + kUnit - 1) / kUnit;
  if (n == 0) n = 1;  // an empty request still gets a block of its own
  if (n <= kClasses) {
    const std::size_t k = n - 1;
    if (g_pool.lists[k] != 0) {
      char* b = block_at(g_pool.lists[k]);
      g_pool.lists[k] = next_of(b);
      g_pool.used += n * kUnit;
      return b;
    }
    // The largest class is tried first. For 20 bytes (n = 3) and a free 256-byte block, the caller
    // gets 24 bytes and 232 go to lists[28]; used rises by 256 and mem_free2 takes 232 off again.
    for (std::size_t c = kClasses; c-- > n;) {
      if (g_pool.lists[c] == 0) continue;
      char* b = block_at(g_pool.lists[c]);
      g_pool.lists[c] = next_of(b);
      g_pool.used += (c + 1) * kUnit;
      mem_free2(b + n * kUnit, (c + 1 - n) * kUnit);
      return b;
    }
  }
  const std::size_t want = n * kUnit;
  std::uint32_t* link = &g_pool.large;
  // link points at the word that holds b's offset, either g_pool.large or the first word of the
  // block before, so the head needs no special case when unlinking.
  for (char* b = block_at(*link); b != nullptr; link = reinterpret_cast<std::uint32_t*>(b), b = block_at(*link)) {
    const std::size_t have = size_of(b);
    if (have < want) continue;
    std::memcpy(link, b, 4);  // unlink: the predecessor takes b's next
    g_pool.used += want;
    if (have > want) {
      // Counted as used first, because mem_free2 subtracts the same amount.
      g_pool.used += have - want;
      mem_free2(b + want, have - want);
    }
    return b;
  }
  const std::size_t brk = reinterpret_cast<std::uintptr_t>(runtime::arena_break());
  // Pads the break to a multiple of 8 so that new blocks start aligned; a remainder of 5 takes 3
  // bytes.
  if (brk % kUnit != 0 && runtime::arena_sbrk(static_cast<std::ptrdiff_t>(kUnit - brk % kUnit)) == nullptr) {
    std::raise(SIGUSR1);
    return nullptr;
  }
  void* p = runtime::arena_sbrk(static_cast<std::ptrdiff_t>(want));
  if (p == nullptr) {
    std::raise(SIGUSR1);
    return nullptr;
  }
  g_pool.top = static_cast<char*>(p) + want;
  g_pool.used += want;
  return p;
}

int mem_free2(void* block, std::size_t size) {
  init();
  char* b = static_cast<char*>(block);
  // Null and addresses outside the pool are ignored; the result is 0 either way.
  if (b == nullptr || b < g_pool.base || b >= g_pool.top) return 0;
  const std::size_t rounded = (size + kUnit - 1) / kUnit * kUnit;
  if (rounded == 0) return 0;
  set_size(b, static_cast<std::uint32_t>(rounded));
  g_pool.used -= rounded;
  if (rounded <= kClasses * kUnit) {
    const std::size_t k = rounded / kUnit - 1;
    set_next(b, g_pool.lists[k]);
    g_pool.lists[k] = offset_of(b);
  } else {
    set_next(b, g_pool.large);
    g_pool.large = offset_of(b);
  }
  return 0;
}

std::size_t mem_inq_area2() {
  init();
  // Includes free blocks and padding, unlike the used count.
  return static_cast<std::size_t>(g_pool.top - g_pool.base);
}
void* mem_inq_base2() {
  init();
  return g_pool.base;
}
std::size_t mem_inq_used2() {
  init();
  return g_pool.used;
}

PoolHandler mem_set_memory_handler(PoolHandler fn) {
  init();
  PoolHandler old = g_pool.memory_handler;
  g_pool.memory_handler = fn;
  return old;
}
PoolHandler mem_set_timer_handler(PoolHandler fn) {
  init();
  PoolHandler old = g_pool.timer_handler;
  g_pool.timer_handler = fn;
  return old;
}

namespace {
struct PcTimer {
  int inhibit = 0;
  long limit = 0;
  std::clock_t start = 0;
};
PcTimer g_pctimer;
}  // namespace

void pctimer_init(long limit) {
  g_pctimer.inhibit = 0;
  g_pctimer.start = std::clock();
  g_pctimer.limit = limit;
}
int pctimer_poll() {
  if (g_pctimer.inhibit > 0) return 0;
  const long long elapsed = static_cast<long long>(std::clock() - g_pctimer.start);
  // Whole seconds are compared: with limit 2 the result is 0 at 1.9 seconds and -1 from 2.0.
  return elapsed / CLOCKS_PER_SEC >= g_pctimer.limit ? -1 : 0;
}
// Calls nest, so polls give 0 until each inhibit is matched by an allow. The clock runs on
// meanwhile, and the next poll may find the limit passed.
int pctimer_inhibit() { return g_pctimer.inhibit++; }
int pctimer_allow() { return --g_pctimer.inhibit; }

}  // namespace velquor::twolevel
