// The heap of a batch converter that builds millions of small records.
#pragma once

namespace velquor::netutils {

// Grows the heap in large steps offered to the kernel as huge pages, and keeps large blocks in
// the heap so that freed memory is used again. On machines where faulting in fresh pages is
// dear, touching a new page for every few records costs more than building them. Call it once,
// first thing; it changes no result, and does nothing where the system does not allow it.
void prepare_heap();

}  // namespace velquor::netutils
