#include "netlist/utils/objlib/memory.h"

#include "netlist/utils/objlib/object.h"
#include "runtime/arena.h"
#include "runtime/block_alloc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace velquor::objlib {
namespace {

std::size_t used_bytes = 0;

std::size_t rounded(std::size_t size) { return (size + 7) & ~std::size_t{7}; }

// Objects hold the only pointers to some system-heap blocks (the side index of a large hash
// table); the leak checker must see the arena as memory that holds pointers.
void show_arena_to_leak_checker() {
#if defined(__SANITIZE_ADDRESS__)
  static bool shown = false;
  if (shown) return;
  shown = true;
  __lsan_register_root_region(runtime::arena_base(), runtime::kArenaSpan);
#endif
}

}  // namespace

void mem_init() {
  runtime::mem_init();
  used_bytes = 0;
  show_arena_to_leak_checker();
}

void* mem_alloc(std::uint16_t type, std::size_t size) {
  if (size < 1) return nullptr;
  show_arena_to_leak_checker();
  void* block = runtime::mem_alloc(size < sizeof(Object) ? sizeof(Object) : size);
  if (!block) return nullptr;
  used_bytes += rounded(size);
  auto* header = static_cast<Object*>(block);
  header->kind = type;
  header->refs = 0;
  header->temps = 1;
  return block;
}

void mem_free(void* block, std::size_t size) {
  if (!block || size == 0) return;
  runtime::mem_free(block, size < sizeof(Object) ? sizeof(Object) : size);
  used_bytes -= rounded(size);
}

std::size_t mem_inq_used() { return used_bytes; }
std::size_t mem_inq_area() { return 0; }
void* mem_inq_base() { return nullptr; }
std::size_t mem_inq_limit() { return 0; }
std::size_t mem_inq_pagesize() { return 0; }

}  // namespace velquor::objlib
