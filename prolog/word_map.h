// A map between nonzero 32-bit words (clause positions, functor handles, first-argument keys),
// open addressing with linear probing: the clause store and the first-argument index hold an
// entry per clause, and a fact base of many thousand clauses is linked and asked without a
// heap node per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velquor::prolog {

class WordMap {
 public:
  WordMap() { rehash(8); }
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
  // The value stored for `key`, or 0.
  std::uint32_t get(std::uint32_t key) const {
    for (std::uint32_t i = hash(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == key) return s.value;
      if (s.key == 0) return 0;
    }
  }
  bool find(std::uint32_t key, std::uint32_t& value) const {
    for (std::uint32_t i = hash(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == key) {
        value = s.value;
        return true;
      }
      if (s.key == 0) return false;
    }
  }
  // Adds the pair unless `key` is present; the value then stored for `key`.
  std::uint32_t insert(std::uint32_t key, std::uint32_t value) {
    Slot& s = slot(key);
    if (s.key != 0) return s.value;
    s = Slot{key, value};
    grow_if_full();
    return value;
  }
  void set(std::uint32_t key, std::uint32_t value) {
    Slot& s = slot(key);
    const bool fresh = s.key == 0;
    s = Slot{key, value};
    if (fresh) grow_if_full();
  }

 private:
  struct Slot {
    std::uint32_t key = 0, value = 0;
  };
  // Fibonacci hashing: the top bits of the product.
  std::uint32_t hash(std::uint32_t key) const { return key * 2654435769u >> shift_; }
  Slot& slot(std::uint32_t key) {
    for (std::uint32_t i = hash(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key || s.key == 0) return s;
    }
  }
  void grow_if_full() {
    if (2 * ++size_ > slots_.size()) rehash(slots_.size() * 2);
  }
  void rehash(std::size_t capacity) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = static_cast<std::uint32_t>(capacity - 1);
    shift_ = 32;
    for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
    size_ = 0;
    for (const Slot& s : old) {
      if (s.key != 0) {
        slot(s.key) = s;
        ++size_;
      }
    }
  }
  std::vector<Slot> slots_;
  std::uint32_t mask_ = 0;
  int shift_ = 29;
  std::size_t size_ = 0;
};

}  // namespace velquor::prolog
