// The low arena: one process-wide address-space reservation whose base never moves.
//
// Records that are named by a 28-bit handle (atoms, name strings, search tables, facility
// records, cover cells) live here. A handle is the byte offset from the base shifted right by
// four, so the arena holds at most 4 GiB. Memory is taken from the arena like a process break:
// arena_sbrk() moves the break and commits the pages it covers. The first granule is never
// handed out, so handle 0 always means "none".
#pragma once

#include <cstddef>
#include <cstdint>

namespace velquor::runtime {

inline constexpr std::size_t kGranule = 16;
inline constexpr std::uint64_t kArenaSpan = std::uint64_t{1} << 32;  // 2^28 granules
inline constexpr std::uint32_t kHandleMask = (1u << 28) - 1;

// Moves the break by `delta` bytes (may be negative) and returns the old break, or nullptr when
// the move would pass the limit or the reservation (the break is then unchanged).
void* arena_sbrk(std::ptrdiff_t delta);
// The current break.
void* arena_break();
// Lowest address of the arena.
void* arena_base();
// Caps the arena at `bytes` above its base (0 restores the full span). Used by tests to make
// exhaustion reachable; a limit below the current break only stops further growth.
void arena_set_limit(std::size_t bytes);
std::size_t arena_limit();

// True when p lies in [base, break).
bool arena_contains(const void* p);

// Handle of a 16-aligned address inside the arena; nullptr gives 0. An address outside the
// arena or off a granule boundary is a programming error and ends the process.
std::uint32_t arena_handle(const void* p);
// Address of a handle; 0 gives nullptr. A handle beyond the break ends the process: use
// arena_handle_valid() first for handles that come from outside (files, Prolog words).
void* arena_pointer(std::uint32_t handle);
bool arena_handle_valid(std::uint32_t handle);

template <typename T>
T* arena_ptr(std::uint32_t handle) {
  return static_cast<T*>(arena_pointer(handle));
}

}  // namespace velquor::runtime
