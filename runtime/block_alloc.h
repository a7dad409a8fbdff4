// The block allocator: small records carved from the low arena in 8 KB chunks, kept on free
// lists by size when given back.
//
// Blocks carry no header: a block is a run of whole 16-byte granules, 16-aligned, and whoever
// frees a block passes the size it was allocated with. Requests of up to 512 bytes are served
// in constant time from 32 class lists (class c holds blocks of (c + 1) * 16 bytes); larger ones
// come first fit from the large-block list or from a new chunk. Memory is never returned to the
// arena. When the arena cannot grow, SIGUSR1 is raised in this process (the program's handler
// reports the sizes and exits); if the handler returns, mem_alloc returns null.
//
// Single-threaded; never call it from a signal handler.
#pragma once

#include <cstddef>

namespace velquor::runtime {

// Layout of a free block, and of the nodes of a list given to mem_free_list: the link in the
// first word, the size in bytes in the second (read by mem_free_list with size 0).
struct mem_list_node {
  mem_list_node* next;
  std::size_t size;
};

// How the allocator takes memory from the arena when no free block fits a request.
enum class Growth {
  kChunks,  // whole 8 KB chunks; what the block does not use goes to the free lists
  kExact,   // the block and 16 bytes more, exactly; the block starts at the first 16-byte
            // boundary past the old break (1 to 16 bytes skipped), and nothing is left over
};
// Chooses the policy for every later growth (kChunks until set); the figures of mem_inq_area
// follow it.
void mem_set_growth(Growth growth);

// Empties every free list, sets used to 0 and base and top to the current arena break; returns
// that break. Called once at start-up; mem_alloc calls it itself when it was never called.
void* mem_init();

// A 16-aligned block of ceil(size / 16) * 16 bytes (size 0 counts as 1), or null when the arena
// is exhausted and the SIGUSR1 handler returned.
void* mem_alloc(std::size_t size);

// Gives back a block of `size` bytes (the size it was allocated with; 0 counts as 1). A null
// block is ignored; an address outside [base, top) is reported on standard error and kept off
// every list.
void mem_free(void* block, std::size_t size);

// Gives back a null-terminated list of blocks linked through their first word: with a size,
// each block has that size; with size 0, each block's second word holds its size.
void mem_free_list(void* list, std::size_t size);

// Bytes between base and the current break (0 before mem_init), base, and bytes handed out.
std::size_t mem_inq_area();
void* mem_inq_base();
std::size_t mem_inq_used();
// End of the highest chunk taken so far.
void* mem_inq_top();

}  // namespace velquor::runtime
