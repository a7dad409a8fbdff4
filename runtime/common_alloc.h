// Allocation wrappers with fixed behaviour for zero sizes and null pointers, and 16-byte
// aligned blocks, over the C library's allocator.
//
// These blocks do not live in the low arena: records that are named by a 28-bit handle take
// their memory from the arena (runtime/arena.h) instead.
#pragma once

#include <cstddef>

namespace velquor::runtime {

// Null for size 0 (or when memory is exhausted).
void* velquor_malloc(std::size_t size);
// Zero-filled; null when count or size is 0, when count * size overflows, or when memory is
// exhausted.
void* velquor_calloc(std::size_t count, std::size_t size);
// A copy of string; null for a null string.
char* velquor_strdup(const char* string);
// Null is ignored.
void velquor_free(void* pointer);

// A block of `size` bytes at a multiple of 16; null when memory is exhausted.
void* velquor_ptr16B_malloc(std::size_t size);
// Releases a velquor_ptr16B_malloc block; null is ignored.
void velquor_ptr16B_free(void* pointer);

// Carving aligned records from a raw area: the raw area must be size + 16 bytes long; the
// aligned block lies 1 to 16 bytes above the raw address, and the byte just below it holds the
// raw address modulo 16, so that the raw address can be found again.
inline std::size_t velquor_ptr16B_gross_size_of(std::size_t size) { return size + 16; }
void* velquor_ptr16B_real_to_aligned(void* raw);
void* velquor_ptr16B_aligned_to_real(void* aligned);

}  // namespace velquor::runtime
