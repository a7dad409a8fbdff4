/*
 * Rounds a range inward to whole 2 MB pages and hints them to the kernel, ignoring the result.
 */
#include "runtime/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace velquor::runtime {

void advise_huge_pages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto from = reinterpret_cast<std::uintptr_t>(p);
  // For 4 MB starting at 3 MB, the bounds become 4 and 6 MB: one page.
  const std::uintptr_t start = (from + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (from + bytes) & ~(kHugePage - 1);
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace velquor::runtime
