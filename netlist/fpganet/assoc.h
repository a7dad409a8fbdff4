// String-keyed maps that remember the order in which their keys arrived.
//
// The writer walks several maps by key order (the component classes in order of first use),
// so a map keeps its keys in insertion order; a hash index gives constant-time lookups on
// designs of any size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velquor::fpganet {

template <class T>
class AssocArray {
 public:
  bool contains(std::string_view key) const { return index_.find(std::string(key)) != index_.end(); }

  // The value of the key, or T{} when it is absent; never inserts.
  T lookup(std::string_view key) const {
    const auto it = index_.find(std::string(key));
    return it == index_.end() ? T{} : values_[it->second];
  }

  // Replaces the value of a present key (its place in keys() stays) or adds the key last.
  void set(std::string_view key, T value) { (*this)[key] = std::move(value); }

  // The value slot of the key, added with T{} when absent.
  T& operator[](std::string_view key) {
    auto [it, added] = index_.try_emplace(std::string(key), values_.size());
    if (added) {
      keys_.emplace_back(key);
      values_.emplace_back();
    }
    return values_[it->second];
  }

  // Keys in insertion order.
  const std::vector<std::string>& keys() const { return keys_; }
  std::size_t size() const { return keys_.size(); }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::string> keys_;
  std::vector<T> values_;
};

// A map over (row, column) pairs, keyed by the text "row:column".
template <class T>
class AssocMatrix {
 public:
  T& operator()(std::string_view row, std::string_view col) { return map_[key(row, col)]; }
  T lookup(std::string_view row, std::string_view col) const { return map_.lookup(key(row, col)); }

 private:
  static std::string key(std::string_view row, std::string_view col) {
    std::string k;
    k.reserve(row.size() + col.size() + 1);
    k.append(row).append(":").append(col);
    return k;
  }
  AssocArray<T> map_;
};

}  // namespace velquor::fpganet
