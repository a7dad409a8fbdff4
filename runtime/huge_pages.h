// Huge pages for memory that is filled with millions of small records: where faulting in fresh
// pages is dear, one fault per 2 MB costs far less than one per 4 KB.
#pragma once

#include <cstddef>

namespace velquor::runtime {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Offers the whole 2 MB pages inside [p, p + bytes) to the kernel as huge pages. Nothing
// changes where the system does not allow it; no content changes ever.
void advise_huge_pages(void* p, std::size_t bytes);

}  // namespace velquor::runtime
