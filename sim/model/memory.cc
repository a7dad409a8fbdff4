/*
 * Reads and writes memory words through a sorted list of segments whose slots share VALUE records.
 * Writers first split uniform segments at the borders of the touched range, then look the segment
 * up again, since a split can put a new one in front of it, and replace a shared record before
 * changing it. Share counts must match the slots, as the last slot to let go frees the record.
 */
#include "sim/model/memory.h"

#include <algorithm>
#include <cstring>

#include "runtime/block_alloc.h"

namespace velquor::model {

namespace {

// MemSegment already contains one slot, so only count - 1 are added. mem_free gets its size from
// here too, so count must not change while a segment lives.
std::size_t segment_bytes(std::uint32_t count) {
  return sizeof(MemSegment) + sizeof(VALUE*) * (count > 0 ? count - 1 : 0);
}

MemSegment* segment(std::int32_t first, std::int32_t last, std::uint32_t count, VALUE* v) {
  auto* s = static_cast<MemSegment*>(runtime::mem_alloc(segment_bytes(count)));
  if (s == nullptr) return nullptr;
  s->next = nullptr;
  s->first = first;
  s->last = last;
  s->count = count;
  for (std::uint32_t i = 0; i < count; ++i) s->slots[i] = v;
  v->share = static_cast<std::int16_t>(v->share + static_cast<std::int16_t>(count));
  return s;
}

void drop(VALUE* v) {
  if (--v->share <= 0) value_free(v);
}

void free_segments(MemSegment* s) {
  while (s != nullptr) {
    MemSegment* n = s->next;
    for (std::uint32_t i = 0; i < s->count; ++i) drop(s->slots[i]);
    runtime::mem_free(s, segment_bytes(s->count));
    s = n;
  }
}

// Cuts the uniform segment s at address a (first < a <= last): s keeps [first, a - 1], the
// new segment [a, last] after it shares the VALUE. Returns the new segment.
MemSegment* cut(MemSegment* s, std::int32_t a) {
  // Cutting [0, 99] at 40 leaves [0, 39] and [40, 99]. s is changed only once the new segment
  // exists, so a failed allocation leaves the list whole.
  MemSegment* rest = segment(a, s->last, 1, s->slots[0]);
  if (rest == nullptr) return s;
  s->last = a - 1;
  rest->next = s->next;
  s->next = rest;
  return rest;
}

// Returns the link itself rather than the segment, so that a caller can put another segment in its
// place.
MemSegment** link_of(FACILITY* m, std::int32_t address) {
  MemSegment** at = &m->memory;
  while (*at != nullptr && (*at)->last < address) at = &(*at)->next;
  return at;
}

// The slot's VALUE, made the slot's own when other slots share it.
VALUE* own(VALUE*& slot, int width) {
  if (slot->share > 1) {
    --slot->share;
    // The fresh record does not receive the old word, so callers merge from the slot before
    // calling this and overwrite the result in full.
    slot = value_alloc(width);
    slot->share = 1;
  }
  return slot;
}

}  // namespace

void mem_init_contents(FACILITY* m) {
  free_segments(m->memory);
  m->memory = nullptr;
  if (m->length == 0) return;
  VALUE* v = value_set_unknown(value_alloc(m->width));
  // segment adds one per slot, which brings the count to 1.
  v->share = 0;
  m->memory = segment(0, static_cast<std::int32_t>(m->length - 1), 1, v);
}

const VALUE* mem_read(const FACILITY* m, std::uint32_t address) {
  if (address >= m->length) return nullptr;
  const auto a = static_cast<std::int32_t>(address);
  for (MemSegment* s = m->memory; s != nullptr; s = s->next)
    if (a >= s->first && a <= s->last) return s->slot(a);
  return nullptr;
}

std::uint32_t mem_read_skip(MemSegment** cursor, std::uint32_t address, VALUE* destination) {
  const auto a = static_cast<std::int32_t>(address);
  while (*cursor != nullptr && (*cursor)->last < a) *cursor = (*cursor)->next;
  MemSegment* s = *cursor;
  // Past the last segment the destination is left untouched.
  if (s == nullptr) return address + 1;
  value_cpy(s->slot(a), destination);
  // Reading address 0 of a uniform [0, 999] returns 1000.
  return s->uniform() ? static_cast<std::uint32_t>(s->last) + 1 : address + 1;
}

MemSegment* memval_split(MemSegment** position, std::uint32_t from, std::uint32_t to) {
  std::int32_t current = static_cast<std::int32_t>(from);
  const auto end = static_cast<std::int32_t>(to);
  MemSegment* last = nullptr;
  for (MemSegment* s = *position; s != nullptr && s->first <= end; s = s->next) {
    if (s->uniform() && s->first < s->last) {
      // With from 10 and to 20, [0, 99] is cut to [0, 9] and [10, 99], and the next line cuts the
      // latter to [10, 20] and [21, 99].
      if (s->first != current && current > s->first && current <= s->last) s = cut(s, current);
      if (s->last > end) cut(s, end + 1);
    }
    last = s;
    current = s->last + 1;
  }
  return last;
}

void mem_update(FACILITY* m, std::uint32_t address, VALUE* value) {
  if (address >= m->length) return;
  const auto a = static_cast<std::int32_t>(address);
  MemSegment** at = link_of(m, a);
  if (*at == nullptr) return;
  if ((*at)->uniform() && (*at)->first < (*at)->last) {
    memval_split(at, address, address);
    at = link_of(m, a);
  }
  VALUE*& slot = (*at)->slot(a);
  // Must come before own, which may swap the old word for a new record.
  value_merge(value, slot);
  value_cpy(value, own(slot, m->width));
}

void mem_clear(FACILITY* m, std::uint32_t from, std::uint32_t to, const VALUE* value) {
  if (from > to || from >= m->length) return;
  to = std::min<std::uint32_t>(to, m->length - 1);
  VALUE* work = value_alloc(value->width);
  memval_split(link_of(m, static_cast<std::int32_t>(from)), from, to);
  MemSegment** at = link_of(m, static_cast<std::int32_t>(from));  // the split may cut before it
  const auto lo = static_cast<std::int32_t>(from), hi = static_cast<std::int32_t>(to);
  for (MemSegment* s = *at; s != nullptr && s->first <= hi; s = s->next) {
    auto write = [&](VALUE*& slot) {
      // Merging changes work, so it is loaded afresh for each slot.
      value_cpy(value, work);
      value_merge(work, slot);
      value_cpy(work, own(slot, m->width));
    };
    if (s->uniform()) {
      write(s->slots[0]);
    } else {
      for (std::int32_t a = std::min(hi, s->last); a >= std::max(lo, s->first); --a)
        write(s->slots[a - s->first]);
    }
  }
  value_free(work);
}

void mem_allocate(FACILITY* m, std::uint32_t from, std::uint32_t to) {
  if (from > to || from >= m->length) return;
  to = std::min<std::uint32_t>(to, m->length - 1);
  std::int32_t current = static_cast<std::int32_t>(from);
  const auto end = static_cast<std::int32_t>(to);
  MemSegment** at = link_of(m, current);
  while (*at != nullptr && current <= end) {
    MemSegment* s = *at;
    if (s->uniform() && s->first < s->last) {
      if (s->first < current) {
        cut(s, current);
        at = &s->next;
        continue;
      }
      VALUE* v = s->slots[0];
      const std::int32_t upto = std::min(end, s->last);
      // For [0, 99] with range 10 to 12, the cut above leaves [10, 99]; this makes a three-slot
      // segment and the uniform rest becomes [13, 99].
      MemSegment* own = segment(s->first, upto, static_cast<std::uint32_t>(upto - s->first + 1), v);
      if (own == nullptr) return;
      if (s->last > end) {
        s->first = end + 1;  // the uniform rest keeps its slot
        own->next = s;
      } else {
        own->next = s->next;
        // The new slots are already counted, so this gives back only the slot of s and v survives.
        drop(v);
        runtime::mem_free(s, segment_bytes(1));
      }
      *at = own;
      s = own;
    }
    current = s->last + 1;
    at = &s->next;
  }
}

}  // namespace velquor::model
