#include "runtime/block_alloc.h"

#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include "runtime/arena.h"

namespace velquor::runtime {
namespace {

constexpr std::size_t kClasses = 32;
constexpr std::size_t kSmallMax = kClasses * kGranule;  // 512
constexpr std::uintptr_t kChunk = 8192;

struct Allocator {
  bool ready = false;
  mem_list_node* classes[kClasses] = {};
  // Bit c set while class list c is not empty: finds the largest class with a free block
  // without walking the 32 heads.
  std::uint32_t nonempty = 0;
  mem_list_node* large = nullptr;
  char* base = nullptr;
  char* top = nullptr;
  std::size_t used = 0;
  Growth growth = Growth::kChunks;
};

Allocator& state() {
  static Allocator a;
  return a;
}

std::size_t granules(std::size_t size) {
  return size == 0 ? 1 : size / kGranule + (size % kGranule != 0 ? 1 : 0);
}

bool legal(const Allocator& a, const void* p) {
  const char* c = static_cast<const char*>(p);
  return c >= a.base && c < a.top;
}

void report_illegal(const Allocator& a, const void* p) {
  std::fprintf(stderr, "Free illegal address %p-%p:%p\n", static_cast<void*>(a.base),
               static_cast<void*>(a.top), p);
}

void push_class(Allocator& a, std::size_t cls, void* block) {
  auto* node = static_cast<mem_list_node*>(block);
  node->next = a.classes[cls];
  a.classes[cls] = node;
  a.nonempty |= std::uint32_t{1} << cls;
}

void push_large(Allocator& a, void* block, std::size_t bytes) {
  auto* node = static_cast<mem_list_node*>(block);
  node->size = bytes;
  node->next = a.large;
  a.large = node;
}

// Puts a block of `bytes` (a multiple of 16) on the list that holds its size.
void file_block(Allocator& a, void* block, std::size_t bytes) {
  if (bytes <= kSmallMax)
    push_class(a, bytes / kGranule - 1, block);
  else
    push_large(a, block, bytes);
}

// First block of a class list; a head outside the allocator's range is reported and dropped,
// never handed out.
mem_list_node* pop_class(Allocator& a, std::size_t cls) {
  for (;;) {
    mem_list_node* node = a.classes[cls];
    if (node == nullptr) return nullptr;
    if (!legal(a, node)) {
      report_illegal(a, node);
      // Its link cannot be trusted either: the rest of the list is abandoned with it.
      a.classes[cls] = nullptr;
      a.nonempty &= ~(std::uint32_t{1} << cls);
      return nullptr;
    }
    a.classes[cls] = node->next;
    if (node->next == nullptr) a.nonempty &= ~(std::uint32_t{1} << cls);
    return node;
  }
}

void* out_of_memory() {
  std::raise(SIGUSR1);
  return nullptr;
}

void* alloc_large(Allocator& a, std::size_t bytes) {
  mem_list_node* block = nullptr;
  std::size_t have = 0;
  for (mem_list_node** link = &a.large; *link != nullptr; link = &(*link)->next) {
    if ((*link)->size >= bytes) {
      block = *link;
      have = block->size;
      *link = block->next;
      break;
    }
  }
  if (block == nullptr && a.growth == Growth::kExact) {
    char* old = static_cast<char*>(arena_sbrk(static_cast<std::ptrdiff_t>(bytes + kGranule)));
    if (old == nullptr) return out_of_memory();
    const auto at = (reinterpret_cast<std::uintptr_t>(old) + kGranule) & ~(kGranule - 1);
    block = reinterpret_cast<mem_list_node*>(at);
    have = bytes;
    char* end = old + bytes + kGranule;
    if (end > a.top) a.top = end;
    if (reinterpret_cast<char*>(block) < a.base) a.base = reinterpret_cast<char*>(block);
  }
  if (block == nullptr) {
    // Each chunk starts 16 bytes past an 8 KB boundary of the break and takes whole 8 KB
    // steps, so a chunk taken right after another starts where it ended: only a break that
    // someone else moved meanwhile is skipped, and no page is left half used between chunks.
    const auto brk = reinterpret_cast<std::uintptr_t>(arena_break());
    const std::uintptr_t skip = (kChunk + kGranule - brk % kChunk) % kChunk;
    if (skip != 0 && arena_sbrk(static_cast<std::ptrdiff_t>(skip)) == nullptr) return out_of_memory();
    const std::size_t chunk = (bytes + kChunk - 1) / kChunk * kChunk;
    char* old = static_cast<char*>(arena_sbrk(static_cast<std::ptrdiff_t>(chunk)));
    if (old == nullptr) return out_of_memory();
    block = reinterpret_cast<mem_list_node*>(old);
    have = chunk;
    char* end = old + chunk;
    if (end > a.top) a.top = end;
    if (reinterpret_cast<char*>(block) < a.base) a.base = reinterpret_cast<char*>(block);
  }
  if (have > bytes) file_block(a, reinterpret_cast<char*>(block) + bytes, have - bytes);
  a.used += bytes;
  return block;
}

}  // namespace

void mem_set_growth(Growth growth) { state().growth = growth; }

void* mem_init() {
  Allocator& a = state();
  for (auto& head : a.classes) head = nullptr;
  a.nonempty = 0;
  a.large = nullptr;
  a.used = 0;
  a.base = a.top = static_cast<char*>(arena_break());
  a.ready = true;
  return a.base;
}

void* mem_alloc(std::size_t size) {
  Allocator& a = state();
  if (!a.ready) mem_init();
  // More than the whole arena can never be had: exhaustion, without arithmetic that wraps.
  if (size > kArenaSpan) return out_of_memory();
  const std::size_t n = granules(size);
  if (n <= kClasses) {
    if (mem_list_node* node = pop_class(a, n - 1)) {
      a.used += n * kGranule;
      return node;
    }
  }
  if (n < kClasses) {
    // The largest class that holds a block; its tail goes back to the list of its size.
    std::uint32_t bigger = a.nonempty & ~((std::uint32_t{1} << n) - 1);
    while (bigger != 0) {
      const std::size_t k = 31 - static_cast<std::size_t>(std::countl_zero(bigger));
      if (mem_list_node* node = pop_class(a, k)) {
        push_class(a, k - n, reinterpret_cast<char*>(node) + n * kGranule);
        a.used += n * kGranule;
        return node;
      }
      bigger = a.nonempty & ~((std::uint32_t{1} << n) - 1);
    }
  }
  return alloc_large(a, n * kGranule);
}

void mem_free(void* block, std::size_t size) {
  if (block == nullptr) return;
  Allocator& a = state();
  if (!legal(a, block)) {
    report_illegal(a, block);
    return;
  }
  const std::size_t bytes = granules(size) * kGranule;
  a.used -= bytes;
  file_block(a, block, bytes);
}

void mem_free_list(void* list, std::size_t size) {
  Allocator& a = state();
  // Collect the legal blocks in list order, then splice them in front of their list.
  const std::size_t fixed = size == 0 ? 0 : granules(size) * kGranule;
  mem_list_node* first = nullptr;
  mem_list_node* last = nullptr;
  for (auto* node = static_cast<mem_list_node*>(list); node != nullptr;) {
    mem_list_node* next = node->next;
    if (!legal(a, node)) {
      report_illegal(a, node);
    } else {
      const std::size_t bytes =
          fixed != 0 ? fixed : (node->size + kGranule - 1) / kGranule * kGranule;
      a.used -= bytes;
      if (fixed == 0 || bytes > kSmallMax) node->size = bytes;
      if (last == nullptr) first = node; else last->next = node;
      last = node;
    }
    node = next;
  }
  if (first == nullptr) return;
  if (fixed != 0 && fixed <= kSmallMax) {
    const std::size_t cls = fixed / kGranule - 1;
    last->next = a.classes[cls];
    a.classes[cls] = first;
    a.nonempty |= std::uint32_t{1} << cls;
  } else {
    last->next = a.large;
    a.large = first;
  }
}

std::size_t mem_inq_area() {
  const Allocator& a = state();
  if (!a.ready) return 0;
  return static_cast<std::size_t>(static_cast<char*>(arena_break()) - a.base);
}

void* mem_inq_base() { return state().base; }
std::size_t mem_inq_used() { return state().used; }
void* mem_inq_top() { return state().top; }

}  // namespace velquor::runtime
