#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvelle::platform {

// Orders texts by their bytes taken as unsigned values; a key that is a prefix of another comes first.
struct ByteOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

// A map from text to V in byte order, looked up by exact, case-sensitive equality.
template <class V>
class OrderedMap {
 public:
  using Storage = std::map<std::string, V, ByteOrder>;
  using const_iterator = typename Storage::const_iterator;
  using value_type = typename Storage::value_type;

  // Places the entry in key order. When the key is already present the map keeps its existing key text,
  // drops the new one, takes the new value and hands the old value back.
  std::optional<V> insert(std::string key, V value) {
    auto [it, inserted] = entries_.try_emplace(std::move(key), std::move(value));
    if (inserted) return std::nullopt;
    // try_emplace leaves `value` untouched when the key exists.
    std::optional<V> previous{std::move(it->second)};
    it->second = std::move(value);
    return previous;
  }

  const V* find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  // The stored key text of an entry, to tell which copy of a key the map kept.
  const std::string* find_key(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->first;
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

 private:
  Storage entries_;
};

}  // namespace orvelle::platform
