#include "sim/model/memory.h"

#include "runtime/block_alloc.h"

namespace velquor::model {

namespace {

MemSegment* segment(std::uint32_t first, std::uint32_t last, VALUE* v) {
  auto* s = static_cast<MemSegment*>(runtime::mem_alloc(sizeof(MemSegment)));
  if (s == nullptr) return nullptr;
  s->next = nullptr;
  s->first = first;
  s->last = last;
  s->value = v;
  ++v->share;
  return s;
}

void release(VALUE* v) {
  if (--v->share <= 0) value_free(v);
}

void free_segments(MemSegment* s) {
  while (s != nullptr) {
    MemSegment* n = s->next;
    release(s->value);
    runtime::mem_free(s, sizeof(MemSegment));
    s = n;
  }
}

}  // namespace

void mem_init_contents(FACILITY* m) {
  free_segments(m->memory);
  m->memory = nullptr;
  if (m->length == 0) return;
  VALUE* v = value_set_unknown(value_alloc(m->width));
  v->share = 0;
  m->memory = segment(0, m->length - 1, v);
}

void mem_clear(FACILITY* m) { mem_init_contents(m); }

const VALUE* mem_read(const FACILITY* m, std::uint32_t address) {
  if (address >= m->length) return nullptr;
  for (const MemSegment* s = m->memory; s != nullptr; s = s->next)
    if (address >= s->first && address <= s->last) return s->value;
  return nullptr;
}

void mem_write(FACILITY* m, std::uint32_t address, const VALUE* value) {
  if (address >= m->length) return;
  for (MemSegment* s = m->memory; s != nullptr; s = s->next) {
    if (address < s->first || address > s->last) continue;
    VALUE* v = value_cpy(value, value_alloc(m->width));
    v->share = 0;
    if (s->first == s->last) {
      release(s->value);
      s->value = v;
      ++v->share;
      return;
    }
    // Split into [first, address-1], [address], [address+1, last], keeping the old value
    // shared by the outer parts.
    MemSegment* after = address < s->last ? segment(address + 1, s->last, s->value) : nullptr;
    MemSegment* mid = segment(address, address, v);
    if (address > s->first) {
      s->last = address - 1;
      mid->next = after != nullptr ? after : s->next;
      if (after != nullptr) after->next = s->next;
      s->next = mid;
    } else {
      // address == first: this segment becomes the single word.
      release(s->value);
      s->value = v;
      ++v->share;
      s->last = address;
      runtime::mem_free(mid, sizeof(MemSegment));
      --v->share;
      if (after != nullptr) {
        after->next = s->next;
        s->next = after;
      }
    }
    return;
  }
}

}  // namespace velquor::model
