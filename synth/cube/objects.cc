/*
 * Stores list cells and strings as reference-counted blocks of 16-byte granules, cut from arena
 * chunks and recycled through free lists by size. A new object starts with count 0, and storing
 * its handle in a cell or holder raises the count. Letting go takes two steps in order: lower the
 * count, then call free_list, which frees only what is no longer referenced.
 */
#include "synth/cube/objects.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/arena.h"
#include "synth/cube/cube.h"

namespace velquor::cube {
namespace detail {
char* g_base = nullptr;
}

Counters g_counters;

namespace {

constexpr std::uint32_t kChunk = 1u << 20;

char* g_chunk = nullptr;
char* g_chunk_end = nullptr;
std::vector<Obj> g_free;  // free list heads by granule count; the next link sits at offset 4

[[noreturn]] void default_out_of_memory() {
  std::fputs("velquor: out of memory for cubes\n", stderr);
  std::exit(1);
}
OutOfMemoryFn g_oom = default_out_of_memory;

}  // namespace

OutOfMemoryFn set_out_of_memory_handler(OutOfMemoryFn fn) {
  OutOfMemoryFn old = g_oom;
  g_oom = fn ? fn : default_out_of_memory;
  return old;
}

// Sizes round up to whole granules: 20 bytes give (20 + 15) / 16 = 2, a 32-byte block. A reused
// block still holds old data, so the caller must set its fields.
Obj obj_alloc(std::uint32_t bytes) {
  const std::uint32_t granules = (bytes + 15) / 16;
  if (granules < g_free.size() && g_free[granules] != 0) {
    Obj o = g_free[granules];
    std::memcpy(&g_free[granules], detail::g_base + (std::uint64_t{o} << 4) + 4, sizeof(Obj));
    return o;
  }
  const std::size_t need = std::size_t{granules} * 16;
  if (g_chunk == nullptr || static_cast<std::size_t>(g_chunk_end - g_chunk) < need) {
    const std::size_t take = need > kChunk ? need : kChunk;
    // Another allocator of the process may have left the break off a granule.
    const std::size_t mis = reinterpret_cast<std::uintptr_t>(runtime::arena_break()) % 16;
    // A handle counts 16-byte steps from the base, so blocks must start on a granule. With a break
    // ending in 8, mis is 8 and 8 bytes are taken first.
    if (mis != 0 && runtime::arena_sbrk(static_cast<std::ptrdiff_t>(16 - mis)) == nullptr) {
      g_oom();
      std::abort();
    }
    void* p = runtime::arena_sbrk(static_cast<std::ptrdiff_t>(take));
    if (p == nullptr) {
      g_oom();
      std::abort();
    }
    if (detail::g_base == nullptr) detail::g_base = static_cast<char*>(runtime::arena_base());
    g_chunk = static_cast<char*>(p);
    g_chunk_end = g_chunk + take;
  }
  Obj o = runtime::arena_handle(g_chunk);
  g_chunk += need;
  return o;
}

void obj_release(Obj o, std::uint32_t bytes) {
  const std::uint32_t granules = (bytes + 15) / 16;
  if (granules >= g_free.size()) g_free.resize(granules + 1, 0);
  std::memcpy(detail::g_base + (std::uint64_t{o} << 4) + 4, &g_free[granules], sizeof(Obj));
  g_free[granules] = o;
}

Obj cons(Obj a, Obj d) {
  Obj c = obj_alloc(sizeof(ListCell));
  ListCell* p = cell(c);
  p->h = {kCell, 0};
  p->car = a;
  p->cdr = d;
  p->spare = 0;
  ref_up(a);
  ref_up(d);
  count_up(g_counters.cells, g_counters.cells_peak);
  return c;
}

// Returns the new last cell, not the head; passing that back as `list` spares the walk on the next
// append. The new cell gets count 1 for the predecessor's cdr, but stays at 0 when it starts a
// list.
Obj nconc(Obj list, Obj object) {
  Obj c = cons(object, 0);
  if (list == 0) return c;
  cell(c)->h.count = 1;
  Obj last = list;
  while (cdr(last) != 0) last = cdr(last);
  cell(last)->cdr = c;
  return c;
}

namespace {

void report_illegal() {
  std::fputs("!!!!!!!!!!!!!!!!! illegal reference count !!!!!!!!!!!!!!!!!!!!!!!!!!\n", stdout);
}

void free_cell_block(Obj c) {
  obj_release(c, sizeof(ListCell));
  count_down(g_counters.cells, g_counters.cells_peak);
}

}  // namespace

// Recurses into car but loops along cdr, so a long list does not deepen the stack. If a second
// cell is also held elsewhere (count 2), the first is freed, the second drops to 1 and the loop
// stops there.
int free_list(Obj object) {
  while (object != 0) {
    Header* h = hdr(object);
    if (h->count > 0) return 0;
    if (h->count < 0) report_illegal();
    if (h->type == kCell) {
      // Both links are read before the release, which overwrites offset 4, where car lies, with
      // the free-list link.
      Obj a = car(object);
      Obj d = cdr(object);
      if (a != 0) {
        ref_down(a);
        free_list(a);
      }
      free_cell_block(object);
      if (d == 0) return 0;
      ref_down(d);
      object = d;
      continue;
    }
    if (h->type == kString)
      string_free(object);
    else
      cube_free(object);
    return 0;
  }
  return 0;
}

int purge_one(Obj* link) {
  Obj c = *link;
  if (c == 0) return 0;
  *link = cdr(c);
  ListCell* p = cell(c);
  --p->h.count;
  if (p->h.count > 0) return 0;
  if (p->h.count < 0) report_illegal();
  Obj a = p->car;
  if (a != 0) {
    ref_down(a);
    free_list(a);
  }
  obj_release(c, sizeof(ListCell));
  --g_counters.cells;  // without the peak reset of a normal release
  return 0;
}

int list_inq_number() { return g_counters.cells; }
int list_inq_max() { return g_counters.cells_peak; }

Obj string_make(const char* text) {
  const std::size_t n = std::strlen(text);
  const std::uint16_t len = n > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(n);
  Obj s = obj_alloc(static_cast<std::uint32_t>(offsetof(StringObj, text) + len + 1));
  StringObj* p = at<StringObj>(s);
  p->h = {kString, 0};
  p->length = len;
  std::memcpy(p->text, text, len);
  p->text[len] = '\0';
  count_up(g_counters.strings, g_counters.strings_peak);
  return s;
}

// The size comes from the stored length, which must be read before obj_release writes its link
// over it.
void string_free(Obj s) {
  StringObj* p = at<StringObj>(s);
  obj_release(s, static_cast<std::uint32_t>(offsetof(StringObj, text) + p->length + 1));
  count_down(g_counters.strings, g_counters.strings_peak);
}

const char* string_text(Obj s) { return at<StringObj>(s)->text; }
int string_inq_number() { return g_counters.strings; }
int string_inq_max() { return g_counters.strings_peak; }

// `next` is raised before the old object is lowered, so storing the object already held takes its
// count from 1 to 2 and back instead of freeing it.
void replace(Obj* holder, Obj next) {
  ref_up(next);
  Obj old = *holder;
  *holder = next;
  if (old != 0) {
    ref_down(old);
    free_list(old);
  }
}

void clear(Obj* holder) { replace(holder, 0); }

Obj release_to_caller(Obj* holder) {
  Obj o = *holder;
  *holder = 0;
  ref_down(o);
  return o;
}

}  // namespace velquor::cube
