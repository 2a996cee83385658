#pragma once

// The keyed hash and probe of PerfectHashMap. The table generator places entries with exactly these
// functions, so a map it emits finds each of its keys with one hash, one probe and one key comparison.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/asset_table.hpp"

namespace orvelle::assets {

// The three 32-bit values a key hashes to: `bucket` picks the displacement pair, `first` and `second`
// are combined with that pair to give the entry's index.
struct KeyHash {
  std::uint32_t bucket;
  std::uint32_t first;
  std::uint32_t second;
};

namespace detail {

constexpr std::uint64_t mix64(std::uint64_t x) noexcept {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

}  // namespace detail

// Hashes the key's bytes under the map's hash key `seed`. Constant-evaluable, and independent of the host's byte order.
constexpr KeyHash key_hash(std::string_view key, std::uint64_t seed) noexcept {
  std::uint64_t state = detail::mix64(seed ^ (0x9E3779B97F4A7C15ULL * (key.size() + 1)));
  std::uint64_t word = 0;
  std::size_t filled = 0;
  for (const char c : key) {
    word |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * filled);
    if (++filled == 8) {
      state = detail::mix64(state ^ word) + 0x9E3779B97F4A7C15ULL;
      word = 0;
      filled = 0;
    }
  }
  const std::uint64_t a = detail::mix64(state ^ word ^ (std::uint64_t{filled} << 59));
  const std::uint64_t b = detail::mix64(a ^ seed ^ 0xD6E8FEB86659FD93ULL);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
}

// The index of the one entry that a key with hash `h` can be. Requires at least one displacement pair
// and one entry.
constexpr std::size_t entry_index(const KeyHash& h, std::span<const std::array<std::uint32_t, 2>> displacements,
                                  std::size_t entry_count) noexcept {
  const auto& [d1, d2] = displacements[h.bucket % displacements.size()];
  const std::uint64_t mixed = std::uint64_t{d2} + std::uint64_t{h.first} * d1 + h.second;
  return static_cast<std::size_t>(mixed % entry_count);
}

// The entry stored under exactly `key` (bytes and length compared), or null.
template <class V>
constexpr const typename PerfectHashMap<V>::Entry* find(const PerfectHashMap<V>& map, std::string_view key) noexcept {
  if (map.displacements.empty() || map.entries.empty()) {
    return nullptr;
  }
  const auto& entry = map.entries[entry_index(key_hash(key, map.hashKey), map.displacements, map.entries.size())];
  return entry.key == key ? &entry : nullptr;
}

}  // namespace orvelle::assets
