#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvelle::assets {

enum class PolicyHashKind { Script, Style };

// One hash as it goes into a content-security policy's "script-src" or "style-src" directive.
struct PolicyHash {
  PolicyHashKind kind;
  std::string_view hash;
};

// A perfect-hash map over read-only data: the keyed hash of a key picks a displacement pair, which gives
// the index of the only entry the key can be; comparing that entry's key decides the hit.
template <class V>
struct PerfectHashMap {
  struct Entry {
    std::string_view key;
    V value;
  };
  std::uint64_t hashKey;
  std::span<const std::array<std::uint32_t, 2>> displacements;
  std::span<const Entry> entries;
};

using AssetBytes = std::span<const std::uint8_t>;
using AssetEntry = PerfectHashMap<AssetBytes>::Entry;

// The application's embedded web content. Every field refers to read-only data that lives as long as the
// process: the record owns no memory and copying it copies references, counts and hash keys.
struct AssetTable {
  // Asset key ("/index.html") to one Brotli stream.
  PerfectHashMap<AssetBytes> asset_map;
  // Hashes that apply to every HTML page.
  std::span<const PolicyHash> common_policy_hashes;
  // Asset key of an HTML page to the hashes of that page alone.
  PerfectHashMap<std::span<const PolicyHash>> page_policy_hashes;
};

}  // namespace orvelle::assets
