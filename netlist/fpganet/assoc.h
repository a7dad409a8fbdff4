// String-keyed maps that remember the order in which their keys arrived.
//
// The writer walks several maps by key order (the component classes in order of first use),
// so a map keeps its keys and values in insertion order in two vectors. An open-addressing
// index over them (linear probing, power-of-two size, at most half full) finds a key with one
// or two cache misses, which matters on designs of 10^5 instances and more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::fpganet {

template <class T>
class AssocArray {
 public:
  bool contains(std::string_view key) const { return find(key) != kAbsent; }

  // The value of the key, or T{} when it is absent; never inserts.
  T lookup(std::string_view key) const {
    const std::uint32_t i = find(key);
    return i == kAbsent ? T{} : values_[i];
  }

  // Replaces the value of a present key (its place in keys() stays) or adds the key last.
  void set(std::string_view key, T value) { (*this)[key] = std::move(value); }

  // The value slot of the key, added with T{} when absent.
  T& operator[](std::string_view key) {
    if (2 * (keys_.size() + 1) > slots_.size()) grow();
    const std::size_t h = hash(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
      Slot& slot = slots_[s];
      if (slot.index == kAbsent) {
        slot = Slot{h, static_cast<std::uint32_t>(keys_.size())};
        keys_.emplace_back(key);
        values_.emplace_back();
        return values_.back();
      }
      if (slot.hash == h && keys_[slot.index] == key) return values_[slot.index];
    }
  }

  // Makes room for `count` keys in all, so that filling a map of known size never rehashes.
  void reserve(std::size_t count) {
    keys_.reserve(count);
    values_.reserve(count);
    std::size_t size = slots_.empty() ? 16 : slots_.size();
    while (2 * count > size) size *= 2;
    if (size > slots_.size()) rehash(size);
  }

  // Keys in insertion order.
  const std::vector<std::string>& keys() const { return keys_; }
  std::size_t size() const { return keys_.size(); }

 private:
  static constexpr std::uint32_t kAbsent = UINT32_MAX;
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t index = kAbsent;
  };

  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  std::uint32_t find(std::string_view key) const {
    if (slots_.empty()) return kAbsent;
    const std::size_t h = hash(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
      const Slot& slot = slots_[s];
      if (slot.index == kAbsent) return kAbsent;
      if (slot.hash == h && keys_[slot.index] == key) return slot.index;
    }
  }

  void grow() { rehash(slots_.empty() ? 16 : 2 * slots_.size()); }

  void rehash(std::size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.index == kAbsent) continue;
      std::size_t s = slot.hash & mask;
      while (slots_[s].index != kAbsent) s = (s + 1) & mask;
      slots_[s] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::string> keys_;
  std::vector<T> values_;
};

// A map over (row, column) pairs, keyed by the text "row:column".
template <class T>
class AssocMatrix {
 public:
  T& operator()(std::string_view row, std::string_view col) { return map_[key(row, col)]; }
  T lookup(std::string_view row, std::string_view col) const { return map_.lookup(key(row, col)); }
  void reserve(std::size_t count) { map_.reserve(count); }

 private:
  std::string_view key(std::string_view row, std::string_view col) const {
    // One buffer for every key built: no allocation per lookup once it has grown.
    buffer_.assign(row).append(":").append(col);
    return buffer_;
  }
  AssocArray<T> map_;
  mutable std::string buffer_;
};

}  // namespace velquor::fpganet
