// The object library's allocator: blocks in size classes, never given back to the system.
//
// It is the runtime's block allocator, which keeps the same design (free lists by size class,
// a first-fit list of large blocks, a larger free block split with its tail filed by size)
// in 16-byte granules; this layer sets the object header and keeps the library's own count of
// bytes in use, in 8-byte units. It keeps no area or limit of its own: the base, area, limit and
// page-size queries return 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velquor::objlib {

// Empties the block allocator's free lists and sets the byte count to 0. Call it first thing:
// blocks handed out before it are never used again. The allocator starts itself on first use.
void mem_init();
// A block of `size` bytes with the object header set (type, reference 0, temporary 1); null for
// a size below 1 or when memory runs out.
void* mem_alloc(std::uint16_t type, std::size_t size);
// Gives back a block of the size it was allocated with; a size of 0 does nothing.
void mem_free(void* block, std::size_t size);

std::size_t mem_inq_used();
std::size_t mem_inq_area();
void* mem_inq_base();
std::size_t mem_inq_limit();
std::size_t mem_inq_pagesize();

}  // namespace velquor::objlib
