#include "netlist/utils/common/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "runtime/huge_pages.h"

namespace velquor::netutils {

void prepare_heap() {
#if defined(M_TOP_PAD) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kStep = std::size_t{1} << 30;  // address space only until touched
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kStep));
  mallopt(M_TOP_PAD, static_cast<int>(kStep));
  // Larger than what is left of the heap, smaller than the mapping threshold: the heap grows.
  void* probe = std::malloc(std::size_t{16} << 20);
  if (!probe) return;
  void* top = sbrk(0);
  const auto from = reinterpret_cast<std::uintptr_t>(probe);
  const auto to = reinterpret_cast<std::uintptr_t>(top);
  // Only when the probe came from the grown main heap (a replaced allocator may not use it).
  if (top != reinterpret_cast<void*>(-1) && to > from && to - from <= 2 * kStep)
    runtime::advise_huge_pages(probe, to - from);
  std::free(probe);
#endif
}

}  // namespace velquor::netutils
