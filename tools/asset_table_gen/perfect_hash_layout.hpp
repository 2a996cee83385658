#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle::tools {

// The hash key tried first; a layout that fails under it moves on to keys derived from it, so the same
// keys always give the same layout.
inline constexpr std::uint64_t kFirstHashKey = 0xE207DE9EB6020399ULL;

// Where a set of keys goes in a PerfectHashMap: its hash key, its displacement pairs, and for each entry
// position the index of the input key placed there.
struct PerfectHashLayout {
  std::uint64_t hash_key;
  std::vector<std::array<std::uint32_t, 2>> displacements;
  std::vector<std::size_t> key_at;
};

// Lays the keys out so that `assets::find` reaches each of them. No keys give no displacement pairs, so
// every lookup misses at once. Fails on a repeated key, or when no hash key of the tried ones serves.
std::expected<PerfectHashLayout, std::string> layout_perfect_hash(std::span<const std::string_view> keys);

}  // namespace orvelle::tools
