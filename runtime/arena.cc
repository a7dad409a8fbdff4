#include "runtime/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/huge_pages.h"

namespace velquor::runtime {
namespace {


struct Arena {
  char* base = nullptr;
  std::size_t brk = 0;        // bytes in use above base
  std::size_t committed = 0;  // bytes made accessible above base
  std::size_t limit = kArenaSpan;
};

Arena& arena() {
  static Arena a = [] {
    Arena r;
    // Reserved on a huge-page boundary and marked for huge pages: a big design touches its
    // records for the first time while it loads, and one fault per 2 MB instead of one per
    // page is most of the load time saved. Where huge pages are off the advice is ignored.
    const std::size_t span = kArenaSpan + kHugePage;
    void* p = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      static const char msg[] = "velquor: cannot reserve the memory arena\n";
      (void)!write(2, msg, sizeof msg - 1);
      std::_Exit(1);
    }
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(p, aligned - start);
    if (aligned + kArenaSpan < start + span)
      munmap(reinterpret_cast<void*>(aligned + kArenaSpan), start + span - aligned - kArenaSpan);
    r.base = reinterpret_cast<char*>(aligned);
    advise_huge_pages(r.base, kArenaSpan);
    r.brk = kGranule;  // granule 0 stays unused so that handle 0 means "none"
    return r;
  }();
  return a;
}

[[noreturn]] void bad(const char* what, std::uint64_t v) {
  std::fprintf(stderr, "velquor: %s %#llx\n", what, static_cast<unsigned long long>(v));
  std::abort();
}

constexpr std::size_t kCommitStep = kHugePage;

}  // namespace

void* arena_sbrk(std::ptrdiff_t delta) {
  Arena& a = arena();
  const std::size_t old = a.brk;
  if (delta < 0) {
    const std::size_t down = static_cast<std::size_t>(-delta);
    if (down > old - kGranule) return nullptr;
    a.brk = old - down;
    return a.base + old;
  }
  const std::size_t up = static_cast<std::size_t>(delta);
  if (up > a.limit || old > a.limit - up) return nullptr;
  const std::size_t want = old + up;
  if (want > a.committed) {
    std::size_t to = (want + kCommitStep - 1) / kCommitStep * kCommitStep;
    if (to > kArenaSpan) to = kArenaSpan;
    if (mprotect(a.base + a.committed, to - a.committed, PROT_READ | PROT_WRITE) != 0)
      return nullptr;
    a.committed = to;
  }
  a.brk = want;
  return a.base + old;
}

void* arena_break() { return arena().base + arena().brk; }
void* arena_base() { return arena().base; }

void arena_set_limit(std::size_t bytes) {
  arena().limit = (bytes == 0 || bytes > kArenaSpan) ? kArenaSpan : bytes;
}
std::size_t arena_limit() { return arena().limit; }

bool arena_contains(const void* p) {
  const Arena& a = arena();
  const char* c = static_cast<const char*>(p);
  return c >= a.base && c < a.base + a.brk;
}

std::uint32_t arena_handle(const void* p) {
  if (p == nullptr) return 0;
  const Arena& a = arena();
  const char* c = static_cast<const char*>(p);
  if (c < a.base || c >= a.base + kArenaSpan) bad("address outside the arena", reinterpret_cast<std::uintptr_t>(p));
  const std::uint64_t off = static_cast<std::uint64_t>(c - a.base);
  if (off % kGranule != 0) bad("unaligned arena address", reinterpret_cast<std::uintptr_t>(p));
  return static_cast<std::uint32_t>(off >> 4);
}

bool arena_handle_valid(std::uint32_t handle) {
  return handle <= kHandleMask && (static_cast<std::uint64_t>(handle) << 4) < arena().brk;
}

void* arena_pointer(std::uint32_t handle) {
  if (handle == 0) return nullptr;
  if (!arena_handle_valid(handle)) bad("handle outside the arena", handle);
  return arena().base + (static_cast<std::uint64_t>(handle) << 4);
}

}  // namespace velquor::runtime
