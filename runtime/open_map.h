// A map by open addressing with linear probing, for keys that are single words (handles,
// positions, interned-name pointers). Big designs and fact bases index an entry per record;
// a heap node per entry would make those indexes slow to build and to walk.
//
// The key K{} marks an empty slot and is never stored. `Hash` mixes a key into 64 bits; the
// top bits pick the slot, so a multiplicative mix is enough. The table is at most half full.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velquor::runtime {

template <class K, class V, class Hash>
class OpenMap {
 public:
  OpenMap() { rehash(8); }
  // Room for `n` entries without growing.
  void reserve(std::size_t n) {
    std::size_t capacity = 8;
    while (capacity < 2 * n) capacity *= 2;
    if (capacity > slots_.size()) rehash(capacity);
  }
  void clear() {
    if (size_ == 0) return;
    slots_.clear();
    rehash(8);
  }
  // Empties the map but keeps its room, for a map filled again and again to a like size.
  void clear_keeping_room() {
    if (size_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), Slot{});
    size_ = 0;
  }
  std::size_t size() const { return size_; }
  // The value stored for `key`, or V{}.
  V get(K key) const {
    for (std::size_t i = start(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == key) return s.value;
      if (s.key == K{}) return V{};
    }
  }
  bool find(K key, V& value) const {
    for (std::size_t i = start(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == key) {
        value = s.value;
        return true;
      }
      if (s.key == K{}) return false;
    }
  }
  // Adds the pair unless `key` is present; the value then stored for `key`.
  V insert(K key, V value) {
    Slot& s = slot(key);
    if (s.key != K{}) return s.value;
    s = Slot{key, value};
    grow_if_full();
    return value;
  }
  void set(K key, V value) {
    Slot& s = slot(key);
    const bool fresh = s.key == K{};
    s = Slot{key, value};
    if (fresh) grow_if_full();
  }

 private:
  struct Slot {
    K key{};
    V value{};
  };
  std::size_t start(K key) const { return static_cast<std::size_t>(Hash{}(key) >> shift_); }
  Slot& slot(K key) {
    for (std::size_t i = start(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key || s.key == K{}) return s;
    }
  }
  void grow_if_full() {
    if (2 * ++size_ > slots_.size()) rehash(slots_.size() * 2);
  }
  void rehash(std::size_t capacity) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
    size_ = 0;
    for (const Slot& s : old) {
      if (s.key != K{}) {
        slot(s.key) = s;
        ++size_;
      }
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 61;
  std::size_t size_ = 0;
};

// The Fibonacci mix of a word.
inline std::uint64_t fibonacci_mix(std::uint64_t word) { return word * 0x9E3779B97F4A7C15ull; }

}  // namespace velquor::runtime
