/*
 * Wrappers over the C library's allocator that settle what zero sizes and null pointers give, and
 * a pair of conversions that place a 16-byte aligned record inside a raw area and later recover
 * the raw address from it.
 */
#include "runtime/common_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velquor::runtime {

void* velquor_malloc(std::size_t size) { return size == 0 ? nullptr : std::malloc(size); }

void* velquor_calloc(std::size_t count, std::size_t size) {
  // A zero product is never handed out, and a product that overflows is refused.
  if (count == 0 || size == 0 || count > SIZE_MAX / size) return nullptr;
  return std::calloc(count, size);
}

char* velquor_strdup(const char* string) {
  if (string == nullptr) return nullptr;
  const std::size_t n = std::strlen(string) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, string, n);
  return copy;
}

void velquor_free(void* pointer) {
  if (pointer != nullptr) std::free(pointer);
}

void* velquor_ptr16B_malloc(std::size_t size) {
  void* p = nullptr;
  // A zero size asks for 16 bytes, so here, unlike in velquor_malloc, null means failure only.
  if (posix_memalign(&p, 16, size == 0 ? 16 : size) != 0) return nullptr;
  return p;
}

void velquor_ptr16B_free(void* pointer) { velquor_free(pointer); }

void* velquor_ptr16B_real_to_aligned(void* raw) {
  const auto r = reinterpret_cast<std::uintptr_t>(raw);
  // Raw 0x1003 gives 0x1010 with 3 stored at 0x100F; raw 0x1000 also gives 0x1010, with 0 stored.
  auto* aligned = reinterpret_cast<unsigned char*>((r & ~std::uintptr_t{15}) + 16);
  aligned[-1] = static_cast<unsigned char>(r & 15);
  return aligned;
}

void* velquor_ptr16B_aligned_to_real(void* aligned) {
  const auto a = reinterpret_cast<std::uintptr_t>(aligned);
  const unsigned low = static_cast<unsigned char*>(aligned)[-1] & 15u;
  // For 0x1010 with 3 below it: 0x1000, then 0x1003.
  return reinterpret_cast<void*>(((a - 16) & ~std::uintptr_t{15}) | low);
}

}  // namespace velquor::runtime
